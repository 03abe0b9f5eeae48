#pragma once
#include "foundation/voxels/raster/Raster.h"
#include "online/http/TestHttpServer.h"

#include <cstdint>
#include <functional>
#include <glm/vec3.hpp>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace BossDBTest
{
// The voxel of channel `channel` at (x, y, z) of the coordinate frame, before it is
// narrowed to the channel's width: every position and channel differs.
uint32_t VoxelValue(const std::string& channel, int x, int y, int z);

// `raw` compressed into one blosc buffer (shuffled by elements of typeSize bytes).
std::string Blosc(const std::string& raw, size_t typeSize);

// The voxels of a box of a channel as a cut-out carries them, rows packed.
std::string BoxBytes(const std::string& channel, int bytesPerVoxel, glm::ivec3 offset,
                     glm::ivec3 size);

// The voxel at (x, y, z) of a raster's first channel, widened.
uint32_t RasterVoxel(const Raster& raster, int x, int y, int z, int channel = 0);

// A cut-out request's path, taken apart.
struct Cutout
{
    std::string collection;
    std::string experiment;
    std::string channel;
    std::string resolution;
    glm::ivec3 offset;
    glm::ivec3 size;
    int frameStart = 0;
    int frameStop = 0;
};
// From a target such as "/v1/cutout/C/X/H/0/10:74/20:84/30:46/0:1/".
std::optional<Cutout> ParseCutout(const std::string& target);

// The BossDB API on the loopback interface: JSON answers set by path (below
// "/v1") and cut-outs computed from VoxelValue for every channel added, compressed
// with blosc. A hook may take any request first.
class FakeBossDB
{
public:
    // True when it answered the request itself.
    using Hook = std::function<bool(const HttpTest::ReceivedRequest&, HttpTest::Exchange&)>;

    FakeBossDB();

    // "http://127.0.0.1:<port>/v1"
    std::string Endpoint() const;

    // The answer to GET "/v1" + path, with "Content-Type: application/json".
    void SetJson(const std::string& path, const std::string& body, int status = 200);
    // Experiment "exp" of collection "col" with coordinate frame "frame" (as given),
    // its channel list and one answer per channel; cut-outs of channels of uint8,
    // uint16 and uint32 voxels are served.
    struct Channel
    {
        std::string name;
        std::string datatype;
        int baseResolution = 0;
    };
    void Publish(const std::vector<Channel>& channels, const std::string& frameJson);
    void SetHook(Hook hook);

    std::vector<HttpTest::ReceivedRequest> Requests() const;
    // Targets of the cut-out requests, in arrival order.
    std::vector<std::string> CutoutTargets() const;

private:
    void Handle(const HttpTest::ReceivedRequest& request, HttpTest::Exchange& exchange);

    mutable std::mutex m_mutex;
    std::map<std::string, std::pair<int, std::string>> m_json;
    std::map<std::string, int> m_channelBytes;
    Hook m_hook;
    // Last: it stops, and its handler threads end, before the rest goes.
    HttpTest::TestHttpServer m_server;
};

// The coordinate frame "frame": x 0..200, y 0..150, z 0..60, voxels 4 x 4 x 40 nm.
std::string DefaultFrameJson();
} // namespace BossDBTest
