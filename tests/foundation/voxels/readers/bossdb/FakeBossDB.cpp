#include "FakeBossDB.h"

#include <blosc.h>

#include <cstring>
#include <stdexcept>

namespace BossDBTest
{
uint32_t VoxelValue(const std::string& channel, int x, int y, int z)
{
    uint32_t salt = 0;
    for (const char c : channel)
        salt = salt * 31u + static_cast<unsigned char>(c);
    return uint32_t(x) + 251u * uint32_t(y) + 65537u * uint32_t(z) + 7u * (salt % 1000u);
}

std::string Blosc(const std::string& raw, size_t typeSize)
{
    std::string compressed(raw.size() + BLOSC_MAX_OVERHEAD, '\0');
    const int n = blosc_compress_ctx(5, BLOSC_SHUFFLE, typeSize, raw.size(), raw.data(),
                                     compressed.data(), compressed.size(), "blosclz", 0, 1);
    if (n <= 0)
        throw std::runtime_error("blosc compression failed");
    compressed.resize(size_t(n));
    return compressed;
}

std::string BoxBytes(const std::string& channel, int bytesPerVoxel, glm::ivec3 offset,
                     glm::ivec3 size)
{
    std::string bytes;
    bytes.reserve(size_t(size.x) * size.y * size.z * bytesPerVoxel);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const uint32_t v = VoxelValue(channel, offset.x + x, offset.y + y, offset.z + z);
                for (int b = 0; b < bytesPerVoxel; ++b)
                    bytes.push_back(char((v >> (8 * b)) & 0xFF));
            }
    return bytes;
}

uint32_t RasterVoxel(const Raster& raster, int x, int y, int z, int channel)
{
    const Raster::DataType type = raster.GetDataType();
    const int channels = int(type) / 3 + 1;
    const int width = int(Raster::GetBytesPerVoxel(type)) / channels;
    const uint8_t* voxel =
        raster.GetScanLinePtr(y, z, true) + size_t(x) * channels * width + size_t(channel) * width;
    uint32_t value = 0;
    for (int b = 0; b < width; ++b)
        value |= uint32_t(voxel[b]) << (8 * b);
    return value;
}

namespace
{
bool ParseRange(const std::string& text, int& start, int& stop)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    try
    {
        start = std::stoi(text.substr(0, colon));
        stop = std::stoi(text.substr(colon + 1));
    }
    catch (const std::exception&)
    {
        return false;
    }
    return true;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin < text.size())
    {
        const size_t end = text.find('/', begin);
        if (end == std::string::npos)
        {
            parts.push_back(text.substr(begin));
            break;
        }
        parts.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}
} // namespace

std::optional<Cutout> ParseCutout(const std::string& target)
{
    const std::string prefix = "/v1/cutout/";
    if (target.rfind(prefix, 0) != 0)
        return std::nullopt;
    const std::vector<std::string> parts = Split(target.substr(prefix.size()));
    if (parts.size() != 8)
        return std::nullopt;
    Cutout cutout;
    cutout.collection = parts[0];
    cutout.experiment = parts[1];
    cutout.channel = parts[2];
    cutout.resolution = parts[3];
    for (int a = 0; a < 3; ++a)
    {
        int start = 0;
        int stop = 0;
        if (!ParseRange(parts[size_t(4 + a)], start, stop))
            return std::nullopt;
        cutout.offset[a] = start;
        cutout.size[a] = stop - start;
    }
    if (!ParseRange(parts[7], cutout.frameStart, cutout.frameStop))
        return std::nullopt;
    return cutout;
}

FakeBossDB::FakeBossDB()
    : m_server([this](const HttpTest::ReceivedRequest& request, HttpTest::Exchange& exchange)
               { Handle(request, exchange); })
{
}

std::string FakeBossDB::Endpoint() const
{
    return m_server.Url("/v1");
}

void FakeBossDB::SetJson(const std::string& path, const std::string& body, int status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_json[path] = {status, body};
}

void FakeBossDB::Publish(const std::vector<Channel>& channels, const std::string& frameJson)
{
    std::string names;
    for (const Channel& channel : channels)
        names += (names.empty() ? "\"" : ", \"") + channel.name + "\"";
    SetJson("/collection/col/experiment/exp/",
            R"({"name": "exp", "coord_frame": "frame", "channels": [)" + names + "]}");
    SetJson("/coord/frame/", frameJson);
    SetJson("/collection/col/experiment/exp/channel/", R"({"channels": [)" + names + "]}");
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Channel& channel : channels)
    {
        m_json["/collection/col/experiment/exp/channel/" + channel.name] = {
            200, R"({"name": ")" + channel.name + R"(", "datatype": ")" + channel.datatype +
                     R"(", "base_resolution": )" + std::to_string(channel.baseResolution) + "}"};
        const int bytes = channel.datatype == "uint8"    ? 1
                          : channel.datatype == "uint16" ? 2
                          : channel.datatype == "uint32" ? 4
                                                         : 0;
        if (bytes != 0)
            m_channelBytes[channel.name] = bytes;
    }
}

void FakeBossDB::SetHook(Hook hook)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hook = std::move(hook);
}

std::vector<HttpTest::ReceivedRequest> FakeBossDB::Requests() const
{
    return m_server.Requests();
}

std::vector<std::string> FakeBossDB::CutoutTargets() const
{
    std::vector<std::string> targets;
    for (const HttpTest::ReceivedRequest& request : m_server.Requests())
        if (request.target.rfind("/v1/cutout/", 0) == 0)
            targets.push_back(request.target);
    return targets;
}

void FakeBossDB::Handle(const HttpTest::ReceivedRequest& request, HttpTest::Exchange& exchange)
{
    Hook hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        hook = m_hook;
    }
    if (hook && hook(request, exchange))
        return;

    const std::vector<std::pair<std::string, std::string>> jsonType = {
        {"Content-Type", "application/json"}};
    if (const std::optional<Cutout> cutout = ParseCutout(request.target))
    {
        int bytes = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_channelBytes.find(cutout->channel);
            bytes = found == m_channelBytes.end() ? 0 : found->second;
        }
        if (bytes == 0 || cutout->size.x <= 0 || cutout->size.y <= 0 || cutout->size.z <= 0)
        {
            exchange.Respond(404, R"({"code": 4004, "message": "No such cut-out"})", jsonType);
            return;
        }
        const std::string raw = BoxBytes(cutout->channel, bytes, cutout->offset, cutout->size);
        exchange.Respond(200, Blosc(raw, size_t(bytes)), {{"Content-Type", "application/blosc"}});
        return;
    }

    const std::string path =
        request.target.rfind("/v1", 0) == 0 ? request.target.substr(3) : request.target;
    std::pair<int, std::string> answer = {404, R"({"message": "Not found here"})"};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_json.find(path);
        if (found != m_json.end())
            answer = found->second;
    }
    exchange.Respond(answer.first, answer.second, jsonType);
}

std::string DefaultFrameJson()
{
    return R"({"name": "frame", "x_start": 0, "x_stop": 200, "y_start": 0, "y_stop": 150,
               "z_start": 0, "z_stop": 60, "x_voxel_size": 4, "y_voxel_size": 4,
               "z_voxel_size": 40, "voxel_unit": "nanometers"})";
}
} // namespace BossDBTest
