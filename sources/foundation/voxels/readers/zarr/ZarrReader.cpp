#include "foundation/voxels/readers/zarr/ZarrReader.h"

#include "foundation/voxels/readers/zarr/ZarrStore.h"
#include "logging/Print.h"
#include "projectfileio/RasterTypeMapping.h"

#include <algorithm>
#include <stdexcept>

using namespace ZarrDetail;

namespace
{
constexpr size_t kMaxDeliveredChannels = 4;
} // namespace

ZarrReader::ZarrReader() = default;

ZarrReader::~ZarrReader() = default;

void ZarrReader::OpenFile(const std::string& path)
{
    std::shared_ptr<const Store> opened;
    try
    {
        opened = std::make_shared<const Store>(OpenStore(path));
    }
    catch (const std::exception& e)
    {
        Print(2, "Failed to open Zarr store %s: %s", path.c_str(), e.what());
        VE_PRINT_LOCATION();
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
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
    {
        Print(2, "Zarr read of %d x %d x %d voxels refused: the size must be positive.", size.x,
              size.y, size.z);
        VE_PRINT_LOCATION();
        return Raster();
    }
    if (frame < 0 || frame >= store->frames || resolutionLayer < 0 ||
        resolutionLayer >= int(store->levels.size()))
    {
        Print(2,
              "Zarr read of frame %d at level %d refused: the store has %d frames and %d levels.",
              frame, resolutionLayer, store->frames, int(store->levels.size()));
        VE_PRINT_LOCATION();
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
    const glm::ivec3 levelSize = store->levelSizes[size_t(resolutionLayer)];
    glm::ivec3 lo, count;
    for (int a = 0; a < 3; ++a)
    {
        const int64_t begin = std::max<int64_t>(offset[a], 0);
        const int64_t end = std::min<int64_t>(int64_t(offset[a]) + int64_t(size[a]), levelSize[a]);
        if (end <= begin)
        {
            return raster;
        }
        lo[a] = int(begin);
        count[a] = int(end - begin);
    }

    std::vector<std::string> errors;
    ReadBox(level, store->axes, frame, channels, lo, count, lo - offset, raster, errors);
    for (const std::string& error : errors)
    {
        Print(2, "Failed to read Zarr array %s (level %d, frame %d): %s",
              level.folder.string().c_str(), resolutionLayer, frame, error.c_str());
        VE_PRINT_LOCATION();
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
    for (int c : m_includedChannels)
    {
        if (c < 0 || c >= available)
        {
            Print(1, "Zarr channel %d does not exist (the store has %d): left out.", c, available);
            VE_PRINT_LOCATION();
            continue;
        }
        if (m_channels.size() == kMaxDeliveredChannels)
        {
            Print(1, "More than %d Zarr channels chosen: only the first %d are delivered.",
                  int(kMaxDeliveredChannels), int(kMaxDeliveredChannels));
            VE_PRINT_LOCATION();
            break;
        }
        m_channels.push_back(c);
    }
    if (m_channels.empty())
    {
        for (int c = 0; c < available && m_channels.size() < kMaxDeliveredChannels; ++c)
        {
            m_channels.push_back(c);
        }
    }
}
