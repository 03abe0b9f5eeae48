#include "foundation/voxels/readers/bossdb/BossDBReader.h"

#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/readers/bossdb/BossDBSettings.h"
#include "foundation/voxels/readers/bossdb/detail/BossDBCutout.h"
#include "foundation/voxels/readers/bossdb/detail/BossDBHttp.h"
#include "foundation/voxels/readers/bossdb/detail/BossDBJson.h"
#include "foundation/voxels/readers/common/CombineChannels.h"
#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"

#include <json/value.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <initializer_list>
#include <optional>
#include <thread>

using namespace BossDBDetail;

namespace
{
// Three halvings shrink a box 512-fold; a service still refusing it will not stop.
constexpr int kMaxSplits = 3;

const Json::Value& Deref(const std::shared_ptr<const Json::Value>& value)
{
    return value ? *value : Json::Value::nullSingleton();
}

// The endpoint followed by each component and "/"; names are already encoded.
std::string ApiUrl(const BossDBSettings& settings, std::initializer_list<std::string> components)
{
    std::string url = settings.apiEndpoint;
    for (const std::string& component : components)
    {
        url += '/';
        url += component;
    }
    url += '/';
    return url;
}

std::optional<ProjectIO::DataType> ParseDataType(const std::string& datatype)
{
    if (datatype == "uint8")
        return ProjectIO::UINT8;
    if (datatype == "uint16")
        return ProjectIO::UINT16;
    if (datatype == "uint32")
        return ProjectIO::UINT32;
    return std::nullopt;
}

std::string ChannelDataType(const std::shared_ptr<const Json::Value>& description)
{
    return AsString(Member(Deref(description), "datatype"));
}

std::string Range(int64_t start, int64_t stop)
{
    return std::to_string(start) + ":" + std::to_string(stop);
}
} // namespace

BossDBReader::BossDBReader() = default;
BossDBReader::BossDBReader(const BossDBReader& other) = default;
BossDBReader& BossDBReader::operator=(const BossDBReader& other) = default;
BossDBReader::~BossDBReader() = default;

BossDBReader::JsonPtr BossDBReader::GetJsonRequest(const std::string& url) const
{
    const HttpAnswer answer = HttpGet(url, std::string(), BossDBSettings::Get());
    if (answer.outcome == HttpAnswer::FAILED)
    {
        VE_LOG_WARNING("%s", FailureText(answer).c_str());
    }
    if (answer.outcome != HttpAnswer::SUCCEEDED)
        return nullptr;
    Json::Value value = BodyJson(answer);
    if (value.isNull())
        return nullptr;
    return std::make_shared<const Json::Value>(std::move(value));
}

std::vector<std::string> BossDBReader::GetCollections()
{
    const BossDBSettings settings = BossDBSettings::Get();
    return StringElements(Deref(GetJsonRequest(ApiUrl(settings, {"collection"}))), "collections");
}

std::vector<std::string> BossDBReader::GetCollectionExperiments(const std::string& collection)
{
    const BossDBSettings settings = BossDBSettings::Get();
    const std::string url =
        ApiUrl(settings, {"collection", PathComponent(collection), "experiment"});
    return StringElements(Deref(GetJsonRequest(url)), "experiments");
}

std::vector<std::string>
BossDBReader::GetCollectionExperimentsChannels(const std::string& collection,
                                               const std::string& experiment)
{
    const BossDBSettings settings = BossDBSettings::Get();
    const std::string url = ApiUrl(settings, {"collection", PathComponent(collection), "experiment",
                                              PathComponent(experiment)});
    return StringElements(Deref(GetJsonRequest(url)), "channels");
}

int BossDBReader::GetChannelBitDepth(const std::string& collection, const std::string& experiment,
                                     const std::string& channel)
{
    const BossDBSettings settings = BossDBSettings::Get();
    const std::string url =
        ApiUrl(settings, {"collection", PathComponent(collection), "experiment",
                          PathComponent(experiment), "channel", PathComponent(channel)});
    std::string datatype = AsString(Member(Deref(GetJsonRequest(url)), "datatype"));
    for (char& c : datatype)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (datatype == "uint8")
        return 8;
    if (datatype == "uint16")
        return 16;
    if (datatype == "uint32")
        return 32;
    if (datatype == "uint64")
        return 64;
    return 0;
}

void BossDBReader::OpenExperiment(const std::string& collection, const std::string& experiment,
                                  const std::string& channel, glm::ivec3 offset, glm::ivec3 size)
{
    const BossDBSettings settings = BossDBSettings::Get();
    m_collection = collection;
    m_experiment = experiment;
    m_channel = channel;

    // The box's far corner must stay an int: reads add offsets to it.
    bool boxValid = true;
    for (int a = 0; a < 3; ++a)
        boxValid = boxValid && offset[a] >= 0 && size[a] > 0 &&
                   int64_t(offset[a]) + int64_t(size[a]) <= INT_MAX;
    if (boxValid)
    {
        m_offset = offset;
        m_size = size;
    }
    else
    {
        VE_LOG_ERROR("Invalid BossDB box: offset (%d, %d, %d), size (%d, %d, %d)", offset.x,
                     offset.y, offset.z, size.x, size.y, size.z);
        m_offset = glm::ivec3(0, 0, 0);
        m_size = glm::ivec3(0, 0, 0);
    }

    // A reader opened again describes the new experiment only.
    m_channelNames.clear();
    m_channelDescriptions.clear();
    m_dataTypeKnown = false;

    const std::string experimentUrl = ApiUrl(settings, {"collection", PathComponent(collection),
                                                        "experiment", PathComponent(experiment)});
    m_experimentDescription = GetJsonRequest(experimentUrl);
    const std::string frameName = AsString(Member(Deref(m_experimentDescription), "coord_frame"));

    m_coordinateFrameDescription =
        GetJsonRequest(ApiUrl(settings, {"coord", PathComponent(frameName)}));
    const Json::Value& frame = Deref(m_coordinateFrameDescription);
    m_voxelUnit = AsString(Member(frame, "voxel_unit"));

    const std::vector<std::string> channels =
        StringElements(Deref(GetJsonRequest(experimentUrl + "channel/")), "channels");
    if (channels.empty())
    {
        VE_LOG_WARNING("Experiment has no channels");
    }
    for (const std::string& name : channels)
    {
        JsonPtr description = GetJsonRequest(experimentUrl + "channel/" + PathComponent(name));
        if (ChannelDataType(description) == "uint64")
            continue;
        m_channelNames.push_back(name);
        m_channelDescriptions.push_back(std::move(description));
    }

    // The voxel type is the opened channel's (the first channel's when it is not
    // among those kept): it is the one read unless channels are chosen.
    if (!m_channelDescriptions.empty())
    {
        const auto opened = std::find(m_channelNames.begin(), m_channelNames.end(), channel);
        const size_t source =
            opened == m_channelNames.end() ? 0 : size_t(opened - m_channelNames.begin());
        const std::string datatype = ChannelDataType(m_channelDescriptions[source]);
        if (const std::optional<ProjectIO::DataType> type = ParseDataType(datatype))
        {
            m_dataType = *type;
            m_dataTypeKnown = true;
        }
        else
        {
            VE_LOG_WARNING("BossDB channel \"%s\" has the datatype \"%s\", which cannot be read",
                           m_channelNames[source].c_str(), datatype.c_str());
        }
    }

    if (m_voxelUnit == "nanometers")
        m_voxelUnit = "nm";
    else if (m_voxelUnit == "micrometers")
        m_voxelUnit = "\xC2\xB5m";
    else if (m_voxelUnit == "millimeters")
        m_voxelUnit = "mm";
    else if (m_voxelUnit == "centimeters")
        m_voxelUnit = "cm";

    if (m_coordinateFrameDescription)
    {
        glm::ivec3 total(0, 0, 0);
        bool valid = true;
        static const char* const kStart[3] = {"x_start", "y_start", "z_start"};
        static const char* const kStop[3] = {"x_stop", "y_stop", "z_stop"};
        for (int a = 0; a < 3; ++a)
        {
            const Json::Value& start = Member(frame, kStart[a]);
            const Json::Value& stop = Member(frame, kStop[a]);
            const std::optional<int64_t> first = start.isNull() ? 0 : AsInteger(start);
            const std::optional<int64_t> last = stop.isNull() ? 0 : AsInteger(stop);
            int64_t extent = 0;
            if (!first || !last || __builtin_sub_overflow(*last, *first, &extent) || extent < 0 ||
                extent > INT_MAX)
            {
                valid = false;
                break;
            }
            total[a] = int(extent);
        }
        if (valid)
        {
            m_totalSize = total;
        }
        else
        {
            VE_LOG_WARNING(
                "BossDB coordinate frame \"%s\" has an invalid extent; its size is not used",
                frameName.c_str());
        }
    }

    m_channelCount = 1;
}

glm::vec3 BossDBReader::GetVoxelDimensions()
{
    glm::vec3 dimensions(1.0f, 1.0f, 1.0f);
    const Json::Value& frame = Deref(m_coordinateFrameDescription);
    static const char* const kNames[3] = {"x_voxel_size", "y_voxel_size", "z_voxel_size"};
    for (int a = 0; a < 3; ++a)
    {
        // Whole numbers, as the service's sizes have always been taken; a size that is
        // no number, or none above 0, keeps the default.
        const std::optional<int64_t> value = AsInteger(Member(frame, kNames[a]));
        if (value && *value > 0)
            dimensions[a] = static_cast<float>(*value);
    }
    return dimensions;
}

ProjectIO::Channels BossDBReader::GetChannelsCount() const
{
    return ProjectIO::Channels(std::min(m_channelCount, int32_t(4)));
}

void BossDBReader::SetIncludedChannels(const std::vector<int>& channels)
{
    m_includedChannels = channels;
    m_channelCount = static_cast<int32_t>(std::min<size_t>(channels.size(), INT_MAX));
}

std::vector<int> BossDBReader::ChannelsToRead() const
{
    if (m_channelNames.empty())
    {
        VE_LOG_ERROR("No BossDB experiment with readable channels is open");
        return {};
    }
    if (!m_dataTypeKnown)
    {
        VE_LOG_ERROR("The voxel type of BossDB experiment \"%s\" is unknown", m_experiment.c_str());
        return {};
    }
    if (m_channelCount < 1 || m_channelCount > 4)
    {
        VE_LOG_WARNING("A BossDB read delivers 1 to 4 channels, not %d", m_channelCount);
        return {};
    }

    std::vector<int> indices;
    if (!m_includedChannels.empty())
    {
        const size_t count = std::min(m_includedChannels.size(), size_t(m_channelCount));
        indices.assign(m_includedChannels.begin(), m_includedChannels.begin() + count);
    }
    else
    {
        const auto opened = std::find(m_channelNames.begin(), m_channelNames.end(), m_channel);
        if (opened == m_channelNames.end())
        {
            VE_LOG_ERROR("BossDB channel \"%s\" is not a readable channel of experiment \"%s\"",
                         m_channel.c_str(), m_experiment.c_str());
            return {};
        }
        indices.assign(size_t(m_channelCount), int(opened - m_channelNames.begin()));
    }

    for (const int index : indices)
    {
        if (index < 0 || size_t(index) >= m_channelNames.size())
        {
            VE_LOG_ERROR("BossDB channel index %d is out of range: the experiment has %d channels",
                         index, int(m_channelNames.size()));
            return {};
        }
        if (ParseDataType(ChannelDataType(m_channelDescriptions[size_t(index)])) != m_dataType)
        {
            VE_LOG_ERROR("BossDB channel \"%s\" does not have the reader's voxel type",
                         m_channelNames[size_t(index)].c_str());
            return {};
        }
    }
    return indices;
}

Raster BossDBReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame)
{
    VEASSERT(glm::all(glm::lessThanEqual(m_offset + m_size, m_totalSize)), "Invalid dimensions.");

    if (size.x <= 0 || size.y <= 0 || size.z <= 0 || frame < 0)
    {
        VE_LOG_ERROR("Invalid BossDB read: size (%d, %d, %d), frame %d", size.x, size.y, size.z,
                     frame);
        return Raster();
    }
    if (glm::any(glm::lessThanEqual(m_size, glm::ivec3(0))))
    {
        VE_LOG_ERROR("No BossDB box is open");
        return Raster();
    }
    const std::vector<int> channels = ChannelsToRead();
    if (channels.empty())
        return Raster();
    const Raster::DataType type =
        ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel);
    if (CutoutBytes(type, size) == 0)
    {
        VE_LOG_ERROR("A BossDB read of (%d, %d, %d) voxels is too large", size.x, size.y, size.z);
        return Raster();
    }

    // The service is addressed in coordinate-frame voxels. Only the part inside the
    // open box is fetched: the rest is not this volume's and reads as 0.
    glm::ivec3 first(0, 0, 0);
    glm::ivec3 extent(0, 0, 0);
    bool inside = true;
    for (int a = 0; a < 3; ++a)
    {
        const int64_t start = int64_t(offset[a]) + m_offset[a];
        const int64_t low = std::max<int64_t>(start, m_offset[a]);
        const int64_t high = std::min<int64_t>(start + size[a], int64_t(m_offset[a]) + m_size[a]);
        inside = inside && high > low;
        first[a] = inside ? int(low) : 0;
        extent[a] = inside ? int(high - low) : 0;
    }

    std::vector<Raster> rasters;
    for (const int index : channels)
    {
        if (!inside)
        {
            rasters.push_back(Raster::ConstructEmpty(type, size));
            continue;
        }
        Raster fetched = GetRasterFromRequest(first, extent, frame, index, type);
        if (!fetched.Valid())
            return Raster();
        if (extent == size)
        {
            rasters.push_back(std::move(fetched));
            continue;
        }
        Raster whole = Raster::ConstructEmpty(type, size);
        whole.Place(fetched, first - (offset + m_offset));
        rasters.push_back(std::move(whole));
    }

    return ReaderCommon::CombineChannels(rasters);
}

Raster BossDBReader::GetRasterFromRequest(glm::ivec3 offset, glm::ivec3 size, int frame, int index,
                                          Raster::DataType type, int splits) const
{
    const BossDBSettings settings = BossDBSettings::Get();
    const size_t channel = size_t(index);
    const int64_t resolution =
        AsInteger(Member(Deref(m_channelDescriptions[channel]), "base_resolution")).value_or(0);
    const std::string url = ApiUrl(
        settings,
        {"cutout", PathComponent(m_collection), PathComponent(m_experiment),
         PathComponent(m_channelNames[channel]), std::to_string(resolution),
         Range(offset.x, int64_t(offset.x) + size.x), Range(offset.y, int64_t(offset.y) + size.y),
         Range(offset.z, int64_t(offset.z) + size.z), Range(frame, int64_t(frame) + 1)});

    const int attempts = std::max(settings.cutoutAttempts, 1);
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        const HttpAnswer answer = HttpGet(url, "application/blosc", settings);
        if (answer.outcome == HttpAnswer::SUCCEEDED)
        {
            const char* body = nullptr;
            size_t bytes = 0;
            answer.response->GetBody(body, bytes);
            Ve::Result<Raster> decoded = DecodeCutout(body, bytes, type, size);
            if (decoded)
                return std::move(decoded).Value();
            VE_LOG_WARNING("Unusable BossDB cut-out: %s", decoded.Reason().c_str());
        }
        else if (answer.outcome == HttpAnswer::FAILED)
        {
            const std::optional<int64_t> code = AsInteger(Member(BodyJson(answer), "code"));
            if (code.value_or(answer.response->GetResponseCode()) == 2000)
                return GetRasterChunksFromRequest(offset, size, frame, index, type, splits);
            VE_LOG_WARNING("%s", FailureText(answer).c_str());
        }
        if (attempt < attempts)
        {
            VE_LOG_WARNING("BossDB request failed; retrying...");
            std::this_thread::sleep_for(settings.retryPause);
        }
    }
    VE_LOG_ERROR("BossDB cut-out failed %d times, giving up: %s", attempts, url.c_str());
    return Raster();
}

Raster BossDBReader::GetRasterChunksFromRequest(glm::ivec3 offset, glm::ivec3 size, int frame,
                                                int index, Raster::DataType type, int splits) const
{
    if (splits >= kMaxSplits || glm::all(glm::lessThanEqual(size, glm::ivec3(1))))
    {
        VE_LOG_ERROR(
            "The BossDB service refuses a cut-out of (%d, %d, %d) voxels even after %d splits",
            size.x, size.y, size.z, splits);
        return Raster();
    }
    // Fetched here, on the reading thread, not in a completion handler: the
    // octants need the HTTP service's workers themselves.
    Raster result = Raster::ConstructEmpty(type, size);
    const glm::ivec3 half = size / 2;
    for (int i = 0; i < 2; ++i)
    {
        for (int j = 0; j < 2; ++j)
        {
            for (int k = 0; k < 2; ++k)
            {
                const glm::ivec3 bits(i, j, k);
                const glm::ivec3 corner = bits * half;
                // The upper half takes the odd voxel, so no layer is left out.
                const glm::ivec3 part = half + bits * (size - 2 * half);
                if (glm::any(glm::equal(part, glm::ivec3(0))))
                    continue;
                const Raster octant =
                    GetRasterFromRequest(offset + corner, part, frame, index, type, splits + 1);
                if (!octant.Valid())
                    return Raster();
                result.Place(octant, corner);
            }
        }
    }
    return result;
}
