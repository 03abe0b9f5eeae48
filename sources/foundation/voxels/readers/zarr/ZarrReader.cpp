#include "foundation/voxels/readers/zarr/ZarrReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/common/ChannelSelection.h"
#include "foundation/voxels/readers/common/VolumeBox.h"
#include "foundation/voxels/readers/zarr/detail/ZarrStore.h"
#include "logging/Print.h"

#include <utility>

using namespace ZarrDetail;

ZarrReader::ZarrReader() = default;

ZarrReader::~ZarrReader() = default;

void ZarrReader::OpenFile(const std::string& path)
{
    std::shared_ptr<const Store> opened;
    if (Ve::Result<Store> read = OpenStore(path); read)
    {
        opened = std::make_shared<const Store>(std::move(read).Value());
    }
    else
    {
        VE_LOG_ERROR("Failed to open Zarr store %s: %s", path.c_str(), read.Reason().c_str());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_store = opened;
    ChooseChannels();
}

Raster ZarrReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    return ReadBlock(offset, size, frame, 0);
}

Raster ZarrReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int resolutionLayer)
{
    std::shared_ptr<const Store> store;
    std::vector<int> channels;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        store = m_store;
        channels = m_channels;
    }
    if (!store || channels.empty())
    {
        return Raster(); // nothing open: the failure was logged then
    }
    if (!ReaderCommon::AcceptBoxRequest("Zarr", "store", size, frame, resolutionLayer,
                                        store->frames, int(store->levels.size())))
    {
        return Raster();
    }

    const ArrayMeta& level = store->levels[size_t(resolutionLayer)];
    Raster raster = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(DataTypeOfElement(level.element),
                                                  ProjectIO::Channels(channels.size())),
        size);
    if (!raster.Valid())
    {
        return raster;
    }

    // The part of the box inside the level's image; the rest stays 0.
    glm::ivec3 lo, count;
    if (!ReaderCommon::ClipBox(offset, size, store->levelSizes[size_t(resolutionLayer)], lo, count))
    {
        return raster;
    }

    std::vector<std::string> errors;
    ReadBox(level, store->axes, frame, channels, lo, count, lo - offset, raster, errors);
    for (const std::string& error : errors)
    {
        VE_LOG_ERROR("Failed to read Zarr array %s (level %d, frame %d): %s",
                     level.folder.string().c_str(), resolutionLayer, frame, error.c_str());
    }
    return raster;
}

glm::ivec3 ZarrReader::GetSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_store ? m_store->levelSizes.front() : glm::ivec3(0, 0, 0);
}

int ZarrReader::GetFrameCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_store ? m_store->frames : 0;
}

glm::vec3 ZarrReader::GetVoxelDimensions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_store ? m_store->voxelSize : glm::vec3(1.0f, 1.0f, 1.0f);
}

ProjectIO::DataType ZarrReader::GetDataType() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_store ? DataTypeOfElement(m_store->levels.front().element) : ProjectIO::UINT8;
}

ProjectIO::Channels ZarrReader::GetChannelsCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ProjectIO::Channels(m_channels.size());
}

bool ZarrReader::HasSupportOfArbitraryReads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_store != nullptr;
}

int ZarrReader::GetResolutionLayersCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_store ? int(m_store->levels.size()) : 1;
}

std::vector<std::string> ZarrReader::GetChannelNames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> names;
    if (m_store)
    {
        const std::vector<std::string>& known = m_store->channelNames;
        for (int c : m_channels)
        {
            const bool named = size_t(c) < known.size() && !known[size_t(c)].empty();
            names.push_back(named ? known[size_t(c)] : "Channel " + std::to_string(c + 1));
        }
    }
    return names;
}

std::vector<int> ZarrReader::GetIncludedChannels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_channels;
}

void ZarrReader::SetIncludedChannels(const std::vector<int>& channels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_includedChannels = channels;
    ChooseChannels();
}

std::string ZarrReader::GetVoxelUnit() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_store ? m_store->voxelUnit : std::string();
}

void ZarrReader::ChooseChannels()
{
    m_channels.clear();
    if (!m_store)
    {
        return;
    }
    const int available = m_store->channels;
    const ReaderCommon::ChannelSelection chosen =
        ReaderCommon::SelectChannels(m_includedChannels, available);
    for (int c : chosen.missing)
    {
        VE_LOG_WARNING("Zarr channel %d does not exist (the store has %d): left out.", c,
                       available);
    }
    if (chosen.cut)
    {
        VE_LOG_WARNING("More than %d Zarr channels chosen: only the first %d are delivered.",
                       int(ReaderCommon::kMaxDeliveredChannels),
                       int(ReaderCommon::kMaxDeliveredChannels));
    }
    if (chosen.defaulted && size_t(available) > ReaderCommon::kMaxDeliveredChannels)
    {
        VE_LOG_WARNING("The Zarr store has %d channels: the first %d are read (others can be "
                       "chosen).",
                       available, int(ReaderCommon::kMaxDeliveredChannels));
    }
    m_channels = chosen.channels;
}
