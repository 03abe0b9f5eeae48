#include "foundation/voxels/readers/olympus/OlympusReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "logging/Print.h"
#include "platform/OlympusLibrary.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace
{
// Beyond these a value is a damaged file or a confused library, not an image.
constexpr int64_t kMaxPlaneSide = int64_t(1) << 20;
constexpr size_t kMaxChannels = 4096;
constexpr size_t kMaxAxes = 64;

// The library's file with the library itself, which must outlive it (members go
// in reverse order: the file first), and the lock that makes calls on it take turns.
struct FileAccess
{
    std::shared_ptr<Platform::OlympusLibrary> library;
    std::unique_ptr<Platform::OlympusImageFile> file;
    std::mutex mutex;
};

bool ToDataType(Platform::OlympusSampleType type, ProjectIO::DataType& out)
{
    switch (type)
    {
    case Platform::OlympusSampleType::UInt8:
        out = ProjectIO::UINT8;
        return true;
    case Platform::OlympusSampleType::UInt16:
        out = ProjectIO::UINT16;
        return true;
    case Platform::OlympusSampleType::UInt32:
        out = ProjectIO::UINT32;
        return true;
    case Platform::OlympusSampleType::Float32:
        out = ProjectIO::FLOAT;
        return true;
    }
    return false;
}
// The vendor library may fail without saying why.
std::string ReasonOf(const Ve::Status& failure)
{
    return failure.Reason().empty() ? "the library gave no reason" : failure.Reason();
}
} // namespace

struct OlympusReader::State
{
    std::shared_ptr<FileAccess> file; // null when nothing is open
    std::string path;
    Platform::OlympusLayout layout;
    int zAxis = -1;
    int timeAxis = -1;
    glm::ivec3 size = glm::ivec3(0, 0, 0);
    int frames = 0;
    ProjectIO::DataType dataType = ProjectIO::UINT8;
    size_t sampleBytes = 0;
    // The file's channel behind each delivered channel.
    std::vector<int> channels;
};

OlympusReader::OlympusReader() : m_state(std::make_shared<State>()) {}

OlympusReader::OlympusReader(const OlympusReader& other) : IReader()
{
    std::lock_guard<std::mutex> lock(other.m_mutex);
    m_includedChannels = other.m_includedChannels;
    m_state = other.m_state;
}

OlympusReader& OlympusReader::operator=(const OlympusReader& other)
{
    if (this != &other)
    {
        std::scoped_lock lock(m_mutex, other.m_mutex);
        m_includedChannels = other.m_includedChannels;
        m_state = other.m_state;
    }
    return *this;
}

OlympusReader::~OlympusReader() = default;

std::shared_ptr<const OlympusReader::State> OlympusReader::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void OlympusReader::OpenFile(const std::string path)
{
    auto state = std::make_shared<State>();
    state->path = path;
    const auto fail = [&](const std::string& why)
    {
        VE_LOG_ERROR("Failed to open Olympus file %s: %s", path.c_str(), why.c_str());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = std::make_shared<State>();
    };

    auto file = std::make_shared<FileAccess>();
    file->library = Platform::GetOlympusLibrary();
    Ve::Result<std::unique_ptr<Platform::OlympusImageFile>> opened = file->library->Open(path);
    if (opened)
    {
        file->file = std::move(opened).Value();
    }
    if (!file->file)
    {
        return fail(ReasonOf(opened.GetStatus()));
    }
    Ve::Result<Platform::OlympusLayout> layoutRead = file->file->GetLayout();
    if (!layoutRead)
    {
        return fail("the layout cannot be read: " + ReasonOf(layoutRead.GetStatus()));
    }
    Platform::OlympusLayout& layout = state->layout;
    layout = std::move(layoutRead).Value();
    if (layout.width < 1 || layout.height < 1 || layout.width > kMaxPlaneSide ||
        layout.height > kMaxPlaneSide)
    {
        return fail("implausible image size " + std::to_string(layout.width) + " x " +
                    std::to_string(layout.height));
    }
    if (!ToDataType(layout.sampleType, state->dataType))
    {
        return fail("unsupported sample type " + std::to_string(int(layout.sampleType)));
    }
    state->sampleBytes = Platform::OlympusSampleBytes(layout.sampleType);
    if (layout.channelNames.empty() || layout.channelNames.size() > kMaxChannels)
    {
        return fail("implausible channel count " + std::to_string(layout.channelNames.size()));
    }
    if (layout.axes.size() > kMaxAxes)
    {
        return fail("implausible axis count " + std::to_string(layout.axes.size()));
    }
    int64_t depth = 1, frames = 1;
    for (size_t i = 0; i < layout.axes.size(); ++i)
    {
        const Platform::OlympusAxis& axis = layout.axes[i];
        if (axis.size < 1 || axis.size > INT_MAX)
        {
            return fail("axis " + std::to_string(i) + " (\"" + axis.name + "\") has " +
                        std::to_string(axis.size) + " entries");
        }
        if (axis.kind == Platform::OlympusAxisKind::ZStack && state->zAxis < 0)
        {
            state->zAxis = int(i);
            depth = axis.size;
        }
        else if (axis.kind == Platform::OlympusAxisKind::TimeLapse && state->timeAxis < 0)
        {
            state->timeAxis = int(i);
            frames = axis.size;
        }
    }
    state->size = glm::ivec3(int(layout.width), int(layout.height), int(depth));
    state->frames = int(frames);
    state->file = std::move(file);

    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = std::move(state);
    ChooseChannelsLocked();
}

void OlympusReader::ChooseChannelsLocked()
{
    auto state = std::make_shared<State>(*m_state);
    state->channels.clear();
    if (!state->file)
    {
        m_state = std::move(state);
        return;
    }
    const int count = int(state->layout.channelNames.size());
    for (int index : m_includedChannels)
    {
        if (index < 0 || index >= count)
        {
            VE_LOG_WARNING("Olympus file %s has no channel %d; it is left out.",
                           state->path.c_str(), index);
        }
        else if (state->channels.size() == 4)
        {
            VE_LOG_WARNING("At most four channels are read; channel %d of %s is left out.", index,
                           state->path.c_str());
        }
        else
        {
            state->channels.push_back(index);
        }
    }
    if (state->channels.empty())
    {
        for (int c = 0; c < count && c < 4; ++c)
        {
            state->channels.push_back(c);
        }
    }
    m_state = std::move(state);
}

glm::ivec3 OlympusReader::GetSize() const
{
    return Snapshot()->size;
}

int OlympusReader::GetFrameCount() const
{
    return Snapshot()->frames;
}

ProjectIO::DataType OlympusReader::GetDataType() const
{
    return Snapshot()->dataType;
}

ProjectIO::Channels OlympusReader::GetChannelsCount() const
{
    return ProjectIO::Channels(Snapshot()->channels.size());
}

std::vector<std::string> OlympusReader::GetChannelNames()
{
    const auto state = Snapshot();
    std::vector<std::string> names;
    for (int c : state->channels)
    {
        const std::string& name = state->layout.channelNames[size_t(c)];
        names.push_back(name.empty() ? "Channel " + std::to_string(c + 1) : name);
    }
    return names;
}

std::vector<int> OlympusReader::GetIncludedChannels() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_includedChannels;
}

void OlympusReader::SetIncludedChannels(const std::vector<int>& channels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_includedChannels = channels;
    ChooseChannelsLocked();
}

Raster OlympusReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    const auto state = Snapshot();
    if (!state->file)
    {
        return Raster(); // nothing open; the failure was logged then
    }
    if (size.x < 0 || size.y < 0 || size.z < 0)
    {
        VE_LOG_ERROR("Cannot read a box of %d x %d x %d voxels from Olympus file %s.", size.x,
                     size.y, size.z, state->path.c_str());
        return Raster();
    }
    if (frame < 0 || frame >= state->frames)
    {
        VE_LOG_ERROR("Olympus frame %d does not exist: %s has %d frames.", frame,
                     state->path.c_str(), state->frames);
        return Raster();
    }

    const int channels = int(state->channels.size());
    const size_t sampleBytes = state->sampleBytes;
    // The part of the box inside the image; the rest stays zero.
    const int64_t x0 = std::max<int64_t>(0, offset.x);
    const int64_t y0 = std::max<int64_t>(0, offset.y);
    const int64_t z0 = std::max<int64_t>(0, offset.z);
    const int64_t x1 = std::min<int64_t>(state->size.x, int64_t(offset.x) + size.x);
    const int64_t y1 = std::min<int64_t>(state->size.y, int64_t(offset.y) + size.y);
    const int64_t z1 = std::min<int64_t>(state->size.z, int64_t(offset.z) + size.z);

    Raster block;
    std::vector<uint8_t> buffer;
    try
    {
        block = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(
                                           state->dataType, ProjectIO::Channels(channels)),
                                       size);
        if (x0 < x1 && y0 < y1 && z0 < z1)
        {
            buffer.resize(size_t(x1 - x0) * size_t(y1 - y0) * sampleBytes);
        }
    }
    catch (const std::bad_alloc&)
    {
        // Reads run on conversion workers, where an exception would end the process.
        VE_LOG_ERROR("Not enough memory to read a box of %d x %d x %d voxels from Olympus file %s.",
                     size.x, size.y, size.z, state->path.c_str());
        return Raster();
    }
    if (buffer.empty())
    {
        return block;
    }

    const int64_t width = x1 - x0;
    std::vector<int64_t> indices(state->layout.axes.size(), 0);
    if (state->timeAxis >= 0)
    {
        indices[size_t(state->timeAxis)] = frame;
    }
    int failures = 0;
    std::string firstError;
    for (int64_t z = z0; z < z1; ++z)
    {
        if (state->zAxis >= 0)
        {
            indices[size_t(state->zAxis)] = z;
        }
        for (int ci = 0; ci < channels; ++ci)
        {
            Ve::Status read;
            {
                std::lock_guard<std::mutex> lock(state->file->mutex);
                read = state->file->file->ReadRect(state->channels[size_t(ci)], indices, x0, y0,
                                                   width, y1 - y0, buffer.data(), buffer.size());
            }
            if (!read)
            {
                if (failures++ == 0)
                {
                    firstError = ReasonOf(read);
                }
                continue;
            }
            for (int64_t y = y0; y < y1; ++y)
            {
                const uint8_t* source =
                    buffer.data() + size_t(y - y0) * size_t(width) * sampleBytes;
                uint8_t* target =
                    block.GetScanLinePtr(int(y - offset.y), int(z - offset.z), true) +
                    (size_t(x0 - offset.x) * size_t(channels) + size_t(ci)) * sampleBytes;
                if (channels == 1)
                {
                    std::memcpy(target, source, size_t(width) * sampleBytes);
                    continue;
                }
                for (int64_t x = 0; x < width; ++x)
                {
                    std::memcpy(target + size_t(x) * size_t(channels) * sampleBytes,
                                source + size_t(x) * sampleBytes, sampleBytes);
                }
            }
        }
    }
    if (failures > 0)
    {
        VE_LOG_ERROR("Failed to read %d of %d planes of frame %d from Olympus file %s: %s",
                     failures, int((z1 - z0) * channels), frame, state->path.c_str(),
                     firstError.c_str());
    }
    return block;
}
