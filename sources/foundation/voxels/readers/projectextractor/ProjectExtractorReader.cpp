#include "foundation/voxels/readers/projectextractor/ProjectExtractorReader.h"

#include "foundation/voxels/projectblocks/ProjectBlocks.h"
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
        Print(2, "Project read of %d x %d x %d voxels refused: the size must be positive.", size.x,
              size.y, size.z);
        VE_PRINT_LOCATION();
        return Raster();
    }
    const int frames = m_project.GetFrameCount();
    if (frame < 0 || frame >= frames)
    {
        Print(2, "Project read of frame %d refused: the project has %d frames.", frame, frames);
        VE_PRINT_LOCATION();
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
    switch (parts.size())
    {
    case 1:
        return parts[0];
    case 2:
        return Raster::Combine(parts[0], parts[1]);
    case 3:
        return Raster::Combine(parts[0], parts[1], parts[2]);
    case 4:
        return Raster::Combine(parts[0], parts[1], parts[2], parts[3]);
    default:
        return Raster();
    }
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
    m_channels.clear();
    const int available = int(m_project.GetChannelCount());
    for (int c : m_includedChannels)
    {
        if (c < 0 || c >= available)
        {
            Print(1, "The project has no channel %d (it has %d): left out.", c, available);
            VE_PRINT_LOCATION();
            continue;
        }
        if (m_channels.size() == kMaxChannels)
        {
            Print(1, "More than %d project channels chosen: only the first %d are read.",
                  int(kMaxChannels), int(kMaxChannels));
            VE_PRINT_LOCATION();
            break;
        }
        m_channels.push_back(c);
    }
    if (m_channels.empty())
    {
        for (int c = 0; c < available && m_channels.size() < kMaxChannels; ++c)
        {
            m_channels.push_back(c);
        }
    }
}
