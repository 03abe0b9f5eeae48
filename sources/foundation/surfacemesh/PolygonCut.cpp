#include "foundation/surfacemesh/detail/PolygonCut.h"

#include <cmath>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

namespace
{
// Ear clipping takes time of the square of the corners: larger polygons are cut as fans.
constexpr size_t kLargestClippedPolygon = 1024;

std::vector<std::array<uint32_t, 3>> Fan(size_t n)
{
    std::vector<std::array<uint32_t, 3>> out;
    for (size_t k = 1; k + 1 < n; ++k)
        out.push_back({0, uint32_t(k), uint32_t(k + 1)});
    return out;
}

float Cross(const glm::vec2& a, const glm::vec2& b, const glm::vec2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool Inside(const glm::vec2& p, const glm::vec2& a, const glm::vec2& b, const glm::vec2& c)
{
    return Cross(a, b, p) > 0.0f && Cross(b, c, p) > 0.0f && Cross(c, a, p) > 0.0f;
}
} // namespace

std::vector<std::array<uint32_t, 3>> MeshImport::CutPolygon(const std::vector<glm::vec3>& corners)
{
    const size_t n = corners.size();
    if (n < 3)
        return {};
    if (n == 3 || n > kLargestClippedPolygon)
        return Fan(n);
    glm::vec3 normal(0.0f);
    for (size_t i = 0; i < n; ++i)
        normal += glm::cross(corners[i], corners[(i + 1) % n]);
    const glm::vec3 magnitude = glm::abs(normal);
    if (magnitude.x + magnitude.y + magnitude.z == 0.0f)
        return Fan(n);
    // Drop the normal's largest axis; a negative component mirrors the plane, which the
    // orientation below undoes.
    const int drop = magnitude.x >= magnitude.y && magnitude.x >= magnitude.z ? 0
                     : magnitude.y >= magnitude.z                             ? 1
                                                                              : 2;
    const int u = (drop + 1) % 3, v = (drop + 2) % 3;
    const float orientation = normal[drop] > 0.0f ? 1.0f : -1.0f;
    std::vector<glm::vec2> flat(n);
    for (size_t i = 0; i < n; ++i)
        flat[i] = {corners[i][u], orientation * corners[i][v]};

    std::vector<uint32_t> left(n);
    for (size_t i = 0; i < n; ++i)
        left[i] = uint32_t(i);
    std::vector<std::array<uint32_t, 3>> out;
    while (left.size() > 3)
    {
        bool clipped = false;
        const size_t m = left.size();
        for (size_t i = 0; i < m && !clipped; ++i)
        {
            const uint32_t a = left[(i + m - 1) % m], b = left[i], c = left[(i + 1) % m];
            if (Cross(flat[a], flat[b], flat[c]) <= 0.0f)
                continue;
            bool ear = true;
            for (uint32_t other : left)
                if (other != a && other != b && other != c && flat[other] != flat[a] &&
                    flat[other] != flat[b] && flat[other] != flat[c] &&
                    Inside(flat[other], flat[a], flat[b], flat[c]))
                {
                    ear = false;
                    break;
                }
            if (!ear)
                continue;
            out.push_back({a, b, c});
            left.erase(left.begin() + std::ptrdiff_t(i));
            clipped = true;
        }
        // No ear left (a polygon that crosses itself): the rest as a fan.
        if (!clipped)
        {
            for (size_t k = 1; k + 1 < left.size(); ++k)
                out.push_back({left[0], left[k], left[k + 1]});
            return out;
        }
    }
    out.push_back({left[0], left[1], left[2]});
    return out;
}
