#include "foundation/voxels/readers/nd2/Nd2Reader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "jsontext/JsonText.h"
#include "logging/Print.h"
#include "platform/Nd2Library.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <json/json.h>
#include <new>

namespace
{
// Beyond these a value is a damaged or hostile file, not an image.
constexpr uint64_t kMaxPlaneSide = uint64_t(1) << 20;
constexpr uint64_t kMaxComponents = 1024;
constexpr uint32_t kMaxLoops = 64;

// The attribute and metadata texts come from the library as JSON; anything that
// does not parse into an object is treated as absent.
bool ParseObject(const std::string& text, Json::Value& out)
{
    if (text.empty())
    {
        return false;
    }
    std::string errors;
    return JsonText::Parse(text, out, errors) && out.isObject();
}

// A whole number in [1, max] under `key`.
bool Count(const Json::Value& object, const char* key, uint64_t max, uint64_t& value)
{
    const Json::Value& v = object[key];
    if (!v.isUInt64())
    {
        return false;
    }
    value = v.asUInt64();
    return value >= 1 && value <= max;
}

glm::vec3 VoxelSize(const std::string& metadata)
{
    glm::vec3 size(1.0f, 1.0f, 1.0f);
    Json::Value root;
    if (!ParseObject(metadata, root))
    {
        return size;
    }
    const Json::Value& channels = root["channels"];
    if (!channels.isArray() || channels.empty() || !channels[0].isObject())
    {
        return size;
    }
    const Json::Value& volume = channels[0]["volume"];
    if (!volume.isObject())
    {
        return size;
    }
    const Json::Value& calibration = volume["axesCalibration"];
    if (!calibration.isArray())
    {
        return size;
    }
    for (Json::ArrayIndex i = 0; i < 3 && i < calibration.size(); ++i)
    {
        // Zero, negative or missing calibrations mean "not calibrated".
        if (calibration[i].isNumeric())
        {
            const double v = calibration[i].asDouble();
            if (std::isfinite(v) && v > 0.0 && v < 1e30)
            {
                size[int(i)] = float(v);
            }
        }
    }
    return size;
}
} // namespace

Nd2Reader::Nd2Reader() = default;

Nd2Reader::~Nd2Reader()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
}

void Nd2Reader::CloseLocked()
{
    if (m_file && m_library)
    {
        m_library->Lim_FileClose(m_file);
    }
    m_file = nullptr;
    m_library.reset();
    m_layout = Layout();
}

void Nd2Reader::OpenFile(std::string path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
    m_path = path;
    m_library = Platform::GetNd2Library();
    Ve::Result<Platform::Nd2FileHandle> opened = m_library->Lim_FileOpenForReadUtf8(path);
    m_file = opened.ValueOr(nullptr);
    if (!m_file)
    {
        VE_LOG_ERROR("Failed to open ND2 file %s: %s", path.c_str(),
                     opened.Reason().empty() ? "the library gave no reason"
                                             : opened.Reason().c_str());
        m_library.reset();
        return;
    }
    if (const Ve::Status layoutRead = ReadLayoutLocked(); !layoutRead)
    {
        // Left open, a file that cannot be read would pass for a usable one.
        VE_LOG_ERROR("Failed to read ND2 file %s: %s", path.c_str(), layoutRead.Reason().c_str());
        CloseLocked();
        return;
    }
    if (m_layout.components > 4)
    {
        VE_LOG_WARNING("ND2 file %s has %u channels; only the first four are read.", path.c_str(),
                       m_layout.components);
    }
}

Ve::Status Nd2Reader::ReadLayoutLocked()
{
    Layout layout;
    Json::Value attributes;
    if (!ParseObject(m_library->Lim_FileGetAttributes(m_file), attributes))
    {
        return Ve::Status::Error("the library gave no readable attributes");
    }
    uint64_t width = 0, height = 0, components = 0, bits = 0;
    if (!Count(attributes, "widthPx", kMaxPlaneSide, width) ||
        !Count(attributes, "heightPx", kMaxPlaneSide, height))
    {
        return Ve::Status::Error("no plausible \"widthPx\" and \"heightPx\" in the attributes");
    }
    if (!Count(attributes, "componentCount", kMaxComponents, components))
    {
        return Ve::Status::Error("no plausible \"componentCount\" in the attributes");
    }
    Count(attributes, "bitsPerComponentInMemory", 64, bits);
    const Json::Value& pixelType = attributes["pixelDataType"];
    const bool isFloat = pixelType.isString() && pixelType.asString() == "float";
    if (isFloat && bits == 32)
    {
        layout.dataType = ProjectIO::FLOAT;
    }
    else if (!isFloat && (bits == 8 || bits == 16 || bits == 32))
    {
        layout.dataType =
            bits == 8 ? ProjectIO::UINT8 : (bits == 16 ? ProjectIO::UINT16 : ProjectIO::UINT32);
    }
    else
    {
        return Ve::Status::Error("unsupported samples of " + std::to_string(bits) + " bits" +
                                 (isFloat ? " (float)" : ""));
    }

    const uint32_t loops = m_library->Lim_FileGetCoordSize(m_file);
    if (loops > kMaxLoops)
    {
        return Ve::Status::Error("implausible number of coordinate loops (" +
                                 std::to_string(loops) + ")");
    }
    int64_t depth = 1, frames = 1;
    bool haveTime = false, haveZ = false;
    for (uint32_t i = 0; i < loops; ++i)
    {
        std::string type;
        const uint32_t count = m_library->Lim_FileGetCoordInfo(m_file, i, type);
        if (count == 0 || count > uint32_t(INT_MAX))
        {
            return Ve::Status::Error("coordinate loop " + std::to_string(i) + " (\"" + type +
                                     "\") has " + std::to_string(count) + " entries");
        }
        char role = '-';
        if (type == "TimeLoop" && !haveTime)
        {
            role = 't';
            haveTime = true;
            frames = count;
        }
        else if (type == "ZStackLoop" && !haveZ)
        {
            role = 'z';
            haveZ = true;
            depth = count;
        }
        layout.loopRoles.push_back(role);
    }

    layout.size = glm::ivec3(int(width), int(height), int(depth));
    layout.frames = int(frames);
    layout.components = uint32_t(components);
    layout.bitsPerComponent = uint32_t(bits);
    layout.channels = int(components < 4 ? components : 4);
    layout.voxelSize = VoxelSize(m_library->Lim_FileGetMetadata(m_file));
    m_layout = layout;
    return Ve::Status::Ok();
}

bool Nd2Reader::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_file != nullptr;
}

glm::ivec3 Nd2Reader::GetSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layout.size;
}

int Nd2Reader::GetFrameCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layout.frames;
}

glm::vec3 Nd2Reader::GetVoxelDimensions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layout.voxelSize;
}

ProjectIO::DataType Nd2Reader::GetDataType() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_layout.dataType;
}

ProjectIO::Channels Nd2Reader::GetChannelsCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return ProjectIO::Channels(m_layout.channels);
}

Raster Nd2Reader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_file)
    {
        return Raster(); // nothing open; the failure was logged then
    }
    const glm::ivec3 stack = m_layout.size;
    const int frames = m_layout.frames;
    const bool wholePlanes = offset.x == 0 && offset.y == 0 && size.x == stack.x &&
                             size.y == stack.y && offset.z >= 0 && size.z >= 1 &&
                             int64_t(offset.z) + size.z <= stack.z;
    if (!wholePlanes)
    {
        lock.unlock();
        VE_LOG_ERROR("Reading arbitrary block from nd2 not supported");
        return Raster();
    }
    if (frame < 0 || frame >= frames)
    {
        lock.unlock();
        VE_LOG_ERROR("ND2 frame %d does not exist: the file has %d frames.", frame, frames);
        return Raster();
    }

    Raster planes;
    try
    {
        planes =
            Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(
                                       m_layout.dataType, ProjectIO::Channels(m_layout.channels)),
                                   size);
    }
    catch (const std::bad_alloc&)
    {
        // Reads run on conversion workers, where an exception would end the process.
        VE_LOG_ERROR("Not enough memory to read %d planes of %d x %d voxels from ND2 file %s.",
                     size.z, size.x, size.y, m_path.c_str());
        return Raster();
    }
    for (int z = 0; z < size.z; ++z)
    {
        ReadPlaneLocked(offset.z + z, frame, planes, z);
    }
    return planes;
}

bool Nd2Reader::ReadPlaneLocked(int z, int frame, Raster& target, int targetZ)
{
    std::vector<uint32_t> coords;
    coords.reserve(m_layout.loopRoles.size());
    for (char role : m_layout.loopRoles)
    {
        coords.push_back(role == 't' ? uint32_t(frame) : (role == 'z' ? uint32_t(z) : 0u));
    }
    uint32_t seqIndex = 0;
    Platform::Nd2Picture picture;
    if (!m_library->Lim_FileGetSeqIndexFromCoords(m_file, coords, seqIndex))
    {
        VE_LOG_ERROR("Failed to read plane %d of frame %d from ND2 file %s: no image at these "
                     "coordinates.",
                     z, frame, m_path.c_str());
        return false;
    }
    if (!m_library->Lim_FileGetImageData(m_file, seqIndex, picture))
    {
        VE_LOG_ERROR("Failed to read plane %d of frame %d from ND2 file %s: the library could not "
                     "read image %u.",
                     z, frame, m_path.c_str(), seqIndex);
        return false;
    }

    // The picture must be what the attributes promised and hold every byte its rows
    // claim, or the copy below would read past it.
    const uint64_t sampleBytes = m_layout.bitsPerComponent / 8;
    const uint64_t width = uint64_t(m_layout.size.x);
    const uint64_t height = uint64_t(m_layout.size.y);
    const uint64_t rowBytes = width * m_layout.components * sampleBytes;
    const uint64_t available = picture.data.size();
    const bool fits = picture.width == width && picture.height == height &&
                      picture.components == m_layout.components &&
                      picture.bitsPerComponent == m_layout.bitsPerComponent &&
                      picture.widthBytes >= rowBytes && available >= rowBytes &&
                      (height == 1 || (available - rowBytes) / picture.widthBytes >= height - 1);
    if (!fits)
    {
        VE_LOG_ERROR(
            "Failed to read plane %d of frame %d from ND2 file %s: the library returned "
            "%u x %u pixels of %u samples of %u bits in %llu bytes (rows %llu bytes apart).",
            z, frame, m_path.c_str(), picture.width, picture.height, picture.components,
            picture.bitsPerComponent, (unsigned long long)available,
            (unsigned long long)picture.widthBytes);
        return false;
    }

    const uint64_t delivered = uint64_t(m_layout.channels) * sampleBytes;
    const uint64_t pixelBytes = uint64_t(m_layout.components) * sampleBytes;
    for (uint64_t y = 0; y < height; ++y)
    {
        const uint8_t* source = picture.data.data() + y * picture.widthBytes;
        uint8_t* row = target.GetScanLinePtr(int(y), targetZ, true);
        if (delivered == pixelBytes)
        {
            std::memcpy(row, source, rowBytes);
            continue;
        }
        for (uint64_t x = 0; x < width; ++x)
        {
            std::memcpy(row + x * delivered, source + x * pixelBytes, delivered);
        }
    }
    return true;
}
