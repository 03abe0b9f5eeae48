#pragma once
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <mutex>
#include <png.h>
#include <string>
#include <vector>

namespace DVIDTest
{
// The HTTP service as the application starts it, with short network time-outs (once
// per test program).
inline void StartHttpService()
{
    static std::once_flag started;
    std::call_once(started,
                   []
                   {
                       WebUtils::ConnectionSettings connection;
                       connection.m_connectTimeout = 2;
                       connection.m_timeout = 5;
                       WebUtils::Service::GetInstance().Init(2, connection);
                   });
}

// The known volume the fake server samples: every voxel differs from its neighbours.
inline uint8_t Voxel(int x, int y, int z)
{
    return uint8_t((x + 3 * y + 7 * z) & 0xFF);
}

// How the fake server answers the arbitrary-plane requests.
enum class Mode
{
    Serve,
    Fail,      // 500
    Malformed, // 200 with bytes that are no PNG
    Slow,      // the plane, after a pause
    Oversized, // a PNG three times the plane's size in each direction
};

inline std::string EncodePng(const std::vector<uint8_t>& pixels, int width, int height)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(width);
    image.height = uint32_t(height);
    image.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), width, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), width, nullptr);
    bytes.resize(size);
    return bytes;
}

inline glm::dvec3 ParsePoint(const std::string& text)
{
    glm::dvec3 p(0.0);
    std::sscanf(text.c_str(), "%lf_%lf_%lf", &p.x, &p.y, &p.z);
    return p;
}

inline std::vector<std::string> Split(const std::string& path, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true)
    {
        const size_t end = path.find(separator, start);
        parts.push_back(path.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// DVID's node API on 127.0.0.1 for one repository and instance: "info" with the voxel
// size, and "arb" planes of Voxel() in real-world coordinates (voxel times voxel size),
// nearest voxel, top right and bottom left naming the last pixel of the first row and
// column.
class FakeDVID
{
public:
    FakeDVID(std::string uuid, std::string instance, glm::dvec3 voxelSize)
        : m_uuid(std::move(uuid)), m_instance(std::move(instance)), m_voxelSize(voxelSize),
          m_server([this](const HttpTest::ReceivedRequest& r, HttpTest::Exchange& e)
                   { Serve(r, e); })
    {
    }

    // "127.0.0.1:<port>", as a user types it.
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_server.Port()); }
    std::vector<HttpTest::ReceivedRequest> Requests() const { return m_server.Requests(); }
    // The arbitrary-plane requests served or refused so far.
    int PlaneRequests() const { return m_planes.load(); }
    void SetMode(Mode mode) { m_mode = mode; }
    void SetPause(std::chrono::milliseconds pause) { m_pause = pause; }
    void Stop() { m_server.Stop(); }

private:
    void Serve(const HttpTest::ReceivedRequest& request, HttpTest::Exchange& exchange)
    {
        const std::string path = request.target.substr(0, request.target.find('?'));
        const std::string node = "/api/node/" + m_uuid + "/" + m_instance + "/";
        if (path.rfind(node, 0) != 0)
        {
            exchange.Respond(404, "no such node");
            return;
        }
        const std::vector<std::string> parts = Split(path.substr(node.size()), '/');
        if (parts.size() == 1 && parts[0] == "info")
        {
            char body[256];
            std::snprintf(
                body, sizeof(body),
                R"({"Base": {"TypeName": "uint8blk"}, "Extended": {"VoxelSize": [%g, %g, %g], "VoxelUnits": ["nanometers", "nanometers", "nanometers"]}})",
                m_voxelSize.x, m_voxelSize.y, m_voxelSize.z);
            exchange.Respond(200, body, {{"Content-Type", "application/json"}});
            return;
        }
        if (parts.size() != 6 || parts[0] != "arb" || parts[5] != "png")
        {
            exchange.Respond(400, "bad request");
            return;
        }
        ++m_planes;
        const Mode mode = m_mode.load();
        if (mode == Mode::Slow && !exchange.Sleep(m_pause.load()))
            return;
        if (mode == Mode::Fail)
        {
            exchange.Respond(500, "datastore not available");
            return;
        }
        if (mode == Mode::Malformed)
        {
            exchange.Respond(200, "\x89PNG but not really", {{"Content-Type", "image/png"}});
            return;
        }
        const glm::dvec3 topLeft = ParsePoint(parts[1]);
        const glm::dvec3 topRight = ParsePoint(parts[2]);
        const glm::dvec3 bottomLeft = ParsePoint(parts[3]);
        const double res = std::atof(parts[4].c_str());
        const int width = int(std::lround(glm::length(topRight - topLeft) / res)) + 1;
        const int height = int(std::lround(glm::length(bottomLeft - topLeft) / res)) + 1;
        const glm::dvec3 dx = width > 1 ? (topRight - topLeft) / double(width - 1) : glm::dvec3(0);
        const glm::dvec3 dy =
            height > 1 ? (bottomLeft - topLeft) / double(height - 1) : glm::dvec3(0);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        for (int j = 0; j < height; ++j)
        {
            for (int i = 0; i < width; ++i)
            {
                const glm::dvec3 p = (topLeft + double(i) * dx + double(j) * dy) / m_voxelSize;
                pixels[size_t(j) * size_t(width) + size_t(i)] =
                    Voxel(int(std::lround(p.x)), int(std::lround(p.y)), int(std::lround(p.z)));
            }
        }
        if (mode == Mode::Oversized)
        {
            const std::vector<uint8_t> big(size_t(width) * size_t(height) * 9, 7);
            exchange.Respond(200, EncodePng(big, width * 3, height * 3),
                             {{"Content-Type", "image/png"}});
            return;
        }
        exchange.Respond(200, EncodePng(pixels, width, height), {{"Content-Type", "image/png"}});
    }

    std::string m_uuid;
    std::string m_instance;
    glm::dvec3 m_voxelSize;
    std::atomic<Mode> m_mode{Mode::Serve};
    std::atomic<std::chrono::milliseconds> m_pause{std::chrono::milliseconds(0)};
    std::atomic<int> m_planes{0};
    HttpTest::TestHttpServer m_server;
};

// The plane a fetch should give: pixel (i, j) at centre + (i - w/2) u + (j - h/2) v.
inline std::vector<uint8_t> ExpectedPlane(int width, int height, const glm::ivec3& center,
                                          const glm::dvec3& u, const glm::dvec3& v)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (int j = 0; j < height; ++j)
    {
        for (int i = 0; i < width; ++i)
        {
            const glm::dvec3 p =
                glm::dvec3(center) + double(i - width / 2) * u + double(j - height / 2) * v;
            pixels[size_t(j) * size_t(width) + size_t(i)] =
                Voxel(int(std::lround(p.x)), int(std::lround(p.y)), int(std::lround(p.z)));
        }
    }
    return pixels;
}
} // namespace DVIDTest
