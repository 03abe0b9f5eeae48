#pragma once
// Properties of triangle meshes that the surface tests check: closedness, topology,
// enclosed volume, orientation and distances, computed independently of the code under test.
#include "foundation/marchingcubes/MarchingCubesMesh.h"
#include "foundation/voxels/raster/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <glm/glm.hpp>
#include <map>
#include <utility>
#include <vector>

namespace MeshTest
{
inline glm::dvec3 At(const MarchingCubesMesh& m, uint64_t i)
{
    return {m.vertices[i].x, m.vertices[i].y, m.vertices[i].z};
}

struct Topology
{
    bool closedManifold = false; // every edge in exactly two triangles
    bool oriented = false;       // every directed edge once (consistent winding)
    int64_t euler = 0;           // V - E + F over the vertices that triangles use
    uint64_t edges = 0;
};

inline Topology Analyse(const MarchingCubesMesh& m)
{
    std::map<std::pair<uint64_t, uint64_t>, int> undirected, directed;
    std::vector<bool> used(m.vertices.size(), false);
    for (uint64_t t = 0; t < m.triangleCount; ++t)
    {
        for (int c = 0; c < 3; ++c)
        {
            const uint64_t a = m.indices[t * 3 + c], b = m.indices[t * 3 + (c + 1) % 3];
            used[a] = true;
            ++undirected[std::minmax(a, b)];
            ++directed[{a, b}];
        }
    }
    Topology r;
    r.edges = undirected.size();
    r.closedManifold =
        !undirected.empty() && std::all_of(undirected.begin(), undirected.end(),
                                           [](const auto& e) { return e.second == 2; });
    r.oriented =
        std::all_of(directed.begin(), directed.end(), [](const auto& e) { return e.second == 1; });
    const int64_t v = std::count(used.begin(), used.end(), true);
    r.euler = v - int64_t(r.edges) + int64_t(m.triangleCount);
    return r;
}

// Positive when the triangles wind counter-clockwise seen from outside.
inline double SignedVolume(const MarchingCubesMesh& m)
{
    double volume = 0;
    for (uint64_t t = 0; t < m.triangleCount; ++t)
    {
        const glm::dvec3 a = At(m, m.indices[t * 3]), b = At(m, m.indices[t * 3 + 1]),
                         c = At(m, m.indices[t * 3 + 2]);
        volume += glm::dot(a, glm::cross(b, c)) / 6.0;
    }
    return volume;
}

inline double PointTriangleDistance(const glm::dvec3& p, const glm::dvec3& a, const glm::dvec3& b,
                                    const glm::dvec3& c)
{
    // Closest point on a triangle (Ericson, Real-Time Collision Detection, 5.1.5).
    const glm::dvec3 ab = b - a, ac = c - a, ap = p - a;
    const double d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return glm::length(p - a);
    const glm::dvec3 bp = p - b;
    const double d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return glm::length(p - b);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return glm::length(p - (a + ab * (d1 / (d1 - d3))));
    const glm::dvec3 cp = p - c;
    const double d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return glm::length(p - c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return glm::length(p - (a + ac * (d2 / (d2 - d6))));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return glm::length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    const double denom = 1.0 / (va + vb + vc);
    return glm::length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

// Largest distance from the vertices and triangle centres of `from` to the surface of `to`.
inline double OneSidedHausdorff(const MarchingCubesMesh& from, const MarchingCubesMesh& to)
{
    std::vector<glm::dvec3> samples;
    for (uint64_t i = 0; i < from.vertices.size(); ++i)
        samples.push_back(At(from, i));
    for (uint64_t t = 0; t < from.triangleCount; ++t)
        samples.push_back((At(from, from.indices[t * 3]) + At(from, from.indices[t * 3 + 1]) +
                           At(from, from.indices[t * 3 + 2])) /
                          3.0);
    double worst = 0;
    for (const glm::dvec3& p : samples)
    {
        double best = 1e300;
        for (uint64_t t = 0; t < to.triangleCount; ++t)
            best = std::min(best, PointTriangleDistance(p, At(to, to.indices[t * 3]),
                                                        At(to, to.indices[t * 3 + 1]),
                                                        At(to, to.indices[t * 3 + 2])));
        worst = std::max(worst, best);
    }
    return worst;
}

inline double Hausdorff(const MarchingCubesMesh& a, const MarchingCubesMesh& b)
{
    return std::max(OneSidedHausdorff(a, b), OneSidedHausdorff(b, a));
}

// An R8 raster of `size` whose voxel (x, y, z) is 255 where `inside` holds.
inline Raster BinaryRaster(const glm::ivec3& size, const std::function<bool(int, int, int)>& inside)
{
    Raster r = Raster::ConstructEmpty(Raster::R8, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
        {
            uint8_t* row = r.GetScanLinePtr(y, z, true);
            for (int x = 0; x < size.x; ++x)
                row[x] = inside(x, y, z) ? 255 : 0;
        }
    return r;
}

inline uint64_t CountInside(const Raster& r)
{
    uint64_t n = 0;
    const glm::ivec3 size = r.GetSize();
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
        {
            const uint8_t* row = r.GetScanLinePtr(y, z, true);
            for (int x = 0; x < size.x; ++x)
                n += row[x] != 0;
        }
    return n;
}
} // namespace MeshTest
