#pragma once
// Header-only: closed (watertight) triangle meshes made in code, for collision tests and
// benchmarks. Positions are three floats per vertex, indices three per triangle; every
// edge is shared by exactly two triangles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace VeTest
{
struct TriangleMesh
{
    std::vector<float> positions;
    std::vector<int32_t> indices;

    int32_t AddVertex(const glm::vec3& p)
    {
        positions.insert(positions.end(), {p.x, p.y, p.z});
        return int32_t(positions.size() / 3 - 1);
    }
    glm::vec3 Vertex(int32_t i) const
    {
        return {positions[3 * size_t(i)], positions[3 * size_t(i) + 1],
                positions[3 * size_t(i) + 2]};
    }
    size_t TriangleCount() const { return indices.size() / 3; }
};

// An icosahedron subdivided n times onto the sphere: 20 x 4^n triangles.
inline TriangleMesh Icosphere(int subdivisions, float radius)
{
    TriangleMesh mesh;
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    const glm::vec3 corners[12] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                                   {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                                   {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (const glm::vec3& c : corners)
        mesh.AddVertex(glm::normalize(c) * radius);
    std::vector<int32_t> faces = {0, 11, 5, 0, 5,  1,  0,  1,  7,  0,  7, 10, 0, 10, 11,
                                  1, 5,  9, 5, 11, 4,  11, 10, 2,  10, 7, 6,  7, 1,  8,
                                  3, 9,  4, 3, 4,  2,  3,  2,  6,  3,  6, 8,  3, 8,  9,
                                  4, 9,  5, 2, 4,  11, 6,  2,  10, 8,  6, 7,  9, 8,  1};
    for (int level = 0; level < subdivisions; ++level)
    {
        std::map<std::pair<int32_t, int32_t>, int32_t> middles;
        auto middle = [&](int32_t a, int32_t b)
        {
            const auto key = std::minmax(a, b);
            const auto found = middles.find(key);
            if (found != middles.end())
                return found->second;
            const int32_t m =
                mesh.AddVertex(glm::normalize(mesh.Vertex(a) + mesh.Vertex(b)) * radius);
            middles[key] = m;
            return m;
        };
        std::vector<int32_t> next;
        next.reserve(faces.size() * 4);
        for (size_t i = 0; i < faces.size(); i += 3)
        {
            const int32_t a = faces[i], b = faces[i + 1], c = faces[i + 2];
            const int32_t ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        faces.swap(next);
    }
    mesh.indices = std::move(faces);
    return mesh;
}

// A torus around z: ring radius R, tube radius r, u x v quads split in two.
inline TriangleMesh Torus(float R, float r, int u, int v)
{
    TriangleMesh mesh;
    const float pi = 3.14159265358979f;
    for (int i = 0; i < u; ++i)
    {
        const float a = 2.0f * pi * float(i) / float(u);
        for (int j = 0; j < v; ++j)
        {
            const float b = 2.0f * pi * float(j) / float(v);
            mesh.AddVertex({(R + r * std::cos(b)) * std::cos(a),
                            (R + r * std::cos(b)) * std::sin(a), r * std::sin(b)});
        }
    }
    for (int i = 0; i < u; ++i)
    {
        for (int j = 0; j < v; ++j)
        {
            const int32_t p = i * v + j;
            const int32_t q = ((i + 1) % u) * v + j;
            const int32_t p1 = i * v + (j + 1) % v;
            const int32_t q1 = ((i + 1) % u) * v + (j + 1) % v;
            mesh.indices.insert(mesh.indices.end(), {p, q, q1, p, q1, p1});
        }
    }
    return mesh;
}

// The boundary of a set of unit voxels: every face between a filled and an empty voxel.
// Filled(x, y, z) over [0, n)^3 decides; the surface is closed by construction.
template <typename Filled> TriangleMesh VoxelSurface(int n, Filled filled)
{
    TriangleMesh mesh;
    std::map<std::tuple<int, int, int>, int32_t> corners;
    auto corner = [&](int x, int y, int z)
    {
        const auto key = std::make_tuple(x, y, z);
        const auto found = corners.find(key);
        if (found != corners.end())
            return found->second;
        return corners[key] = mesh.AddVertex(glm::vec3(float(x), float(y), float(z)));
    };
    auto inside = [&](int x, int y, int z)
    { return x >= 0 && y >= 0 && z >= 0 && x < n && y < n && z < n && filled(x, y, z); };
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y)
            for (int z = 0; z < n; ++z)
            {
                if (!inside(x, y, z))
                    continue;
                for (int axis = 0; axis < 3; ++axis)
                {
                    for (int side : {0, 1})
                    {
                        int d[3] = {0, 0, 0};
                        d[axis] = side ? 1 : -1;
                        if (inside(x + d[0], y + d[1], z + d[2]))
                            continue;
                        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
                        int base[3] = {x, y, z};
                        base[axis] += side;
                        int32_t q[4];
                        const int offsets[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
                        for (int k = 0; k < 4; ++k)
                        {
                            int c[3] = {base[0], base[1], base[2]};
                            c[u] += offsets[k][0];
                            c[v] += offsets[k][1];
                            q[k] = corner(c[0], c[1], c[2]);
                        }
                        mesh.indices.insert(mesh.indices.end(),
                                            {q[0], q[1], q[2], q[0], q[2], q[3]});
                    }
                }
            }
    return mesh;
}

// The empty voxels of CubeWithHoles: a tunnel along x (voxels y 2-3, z 2), one along z
// (x 1, y 4) and a closed cavity (x 3-4, y 3-4, z 4).
inline bool CubeWithHolesEmpty(int x, int y, int z)
{
    const bool tunnelX = y >= 2 && y < 4 && z == 2;
    const bool tunnelZ = x == 1 && y == 4;
    const bool cavity = x >= 3 && x < 5 && y >= 3 && y < 5 && z == 4;
    return tunnelX || tunnelZ || cavity;
}

// A 6 x 6 x 6 voxel cube with two tunnels through it and a cavity inside: closed, of
// genus 2, with an inner shell.
inline TriangleMesh CubeWithHoles()
{
    return VoxelSurface(6, [](int x, int y, int z) { return !CubeWithHolesEmpty(x, y, z); });
}
} // namespace VeTest
