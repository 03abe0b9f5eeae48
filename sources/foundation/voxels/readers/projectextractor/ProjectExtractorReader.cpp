#include "foundation/voxels/readers/projectextractor/ProjectExtractorReader.h"

#include "foundation/voxels/projectblocks/ProjectBlocks.h"
#include "foundation/voxels/readers/common/ChannelSelection.h"
#include "foundation/voxels/readers/common/CombineChannels.h"
#include "logging/Print.h"

ProjectExtractorReader::ProjectExtractorReader(ProjectIO::Project project)
    : m_project(std::move(project))
{
    ChooseChannels();
}

Raster ProjectExtractorReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
    {
        VE_LOG_ERROR("Project read of %d x %d x %d voxels refused: the size must be positive.",
                     size.x, size.y, size.z);
        return Raster();
    }
    const int frames = m_project.GetFrameCount();
    if (frame < 0 || frame >= frames)
    {
        VE_LOG_ERROR("Project read of frame %d refused: the project has %d frames.", frame, frames);
        return Raster();
    }
    std::vector<int> channels;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        channels = m_channels;
    }
    Raster box = GetCustomBlock(m_project, frame, m_project.GetPyramidHeight(), glm::vec3(offset),
                                glm::vec3(size), true);
    bool all = int(channels.size()) == int(m_project.GetChannelCount());
    for (size_t i = 0; i < channels.size() && all; ++i)
    {
        all = channels[i] == int(i);
    }
    if (all || !box.Valid())
    {
        return box;
    }
    std::vector<Raster> parts;
    for (int c : channels)
    {
        parts.push_back(box.ExtractChannel(c));
    }
    return ReaderCommon::CombineChannels(parts);
}

glm::ivec3 ProjectExtractorReader::GetSize() const
{
    const glm::ivec3 image = m_project.GetUnpaddedImageDimensions();
    if (image.x > 0 && image.y > 0 && image.z > 0)
    {
        return image;
    }
    return m_project.GetProjectDimensionsInUnitVoxels();
}

int ProjectExtractorReader::GetFrameCount() const
{
    return m_project.GetFrameCount();
}

ProjectIO::DataType ProjectExtractorReader::GetDataType() const
{
    return m_project.GetDataType();
}

ProjectIO::Channels ProjectExtractorReader::GetChannelsCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ProjectIO::Channels(m_channels.size());
}

std::vector<int> ProjectExtractorReader::GetIncludedChannels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_includedChannels;
}

void ProjectExtractorReader::SetIncludedChannels(const std::vector<int>& channels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_includedChannels = channels;
    ChooseChannels();
}

void ProjectExtractorReader::ChooseChannels()
{
    const int available = int(m_project.GetChannelCount());
    const ReaderCommon::ChannelSelection chosen =
        ReaderCommon::SelectChannels(m_includedChannels, available);
    for (int c : chosen.missing)
    {
        VE_LOG_WARNING("The project has no channel %d (it has %d): left out.", c, available);
    }
    if (chosen.cut)
    {
        VE_LOG_WARNING("More than %d project channels chosen: only the first %d are read.",
                       int(ReaderCommon::kMaxDeliveredChannels),
                       int(ReaderCommon::kMaxDeliveredChannels));
    }
    m_channels = chosen.channels;
}
