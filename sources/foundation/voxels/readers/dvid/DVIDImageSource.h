#pragma once
#include "common/VeApi.h"

#include <chrono>
#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <string>

// Where a DVID volume lives: the server, the repository version (UUID) and the data
// instance (an 8-bit image instance such as "grayscale").
struct VE_API DVIDConfig
{
    // "host:port" or a URL ("http://host:port"); a bare address is reached over http.
    std::string serverAddress;
    std::string uuid;
    std::string dataInstance;
    // Sent with every request ("u=" of DVID's query options).
    std::string userName = "anonymous";
    // A request that has not been answered within this time is given up.
    std::chrono::milliseconds requestTimeLimit{10000};
};

// The one image DVID is asked for: a resampled 8-bit plane of a data instance, through
// DVID's HTTP API over the engine's HTTP service:
//
//   GET <server>/api/node/<uuid>/<instance>/info              (once: the voxel size)
//   GET <server>/api/node/<uuid>/<instance>/arb/<top left>/<top right>/<bottom left>/<res>/png
//
// The arbitrary-plane request takes real-world coordinates ("x_y_z", voxel position
// times the instance's voxel size) of the top left, top right and bottom left pixels
// and the pixel size; DVID answers a PNG of the plane. Its size may differ by a pixel
// from the one asked for (DVID's rounding): the image is placed at the buffer's top
// left and the rest stays 0.
//
// Thread-safe: fetches may run on any thread; each is one blocking request.
class VE_API DVIDImageSource
{
public:
    explicit DVIDImageSource(DVIDConfig config);
    ~DVIDImageSource();
    DVIDImageSource(const DVIDImageSource&) = delete;
    DVIDImageSource& operator=(const DVIDImageSource&) = delete;

    const DVIDConfig& GetConfig() const { return m_config; }

    // Fills `buffer` (width x height bytes, rows of width bytes) with the plane through
    // `center` (voxel coordinates) whose pixels step by `columnAxis` along a row and by
    // `rowAxis` down a column; the centre pixel is (width / 2, height / 2). The axes
    // must be perpendicular (dot product within 0.0001) and of equal, non-zero length.
    // `zoom` 0 is full resolution (the only level asked of DVID); with `centerCut` only
    // the centre pixel matters, which this source does not use to shorten the request.
    // False, with the reason logged and the buffer left as it was, when the plane
    // cannot be had (arguments, server unreachable, slow, an error status, an answer
    // that is not an 8-bit PNG).
    bool RetrieveArbitraryImage(int width, int height, const glm::ivec3& center,
                                const glm::dvec3& columnAxis, const glm::dvec3& rowAxis,
                                uint8_t* buffer, int zoom, bool centerCut);

    // The instance's voxel size, (1, 1, 1) until the server told it.
    glm::dvec3 GetVoxelSize() const;

    // Gives up every request under way at once and every later one (their fetches
    // fail): for an owner that is going and must not wait for a slow server.
    void CancelAll();

private:
    struct State;
    DVIDConfig m_config;
    std::unique_ptr<State> m_state;
};
