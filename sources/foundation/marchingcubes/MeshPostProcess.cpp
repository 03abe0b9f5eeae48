#include "foundation/marchingcubes/MarchingCubes.h"

#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

namespace MarchingCubes
{
namespace
{
uint64_t TriangleCount(const MarchingCubesMesh& mesh)
{
    return std::min<uint64_t>(mesh.triangleCount, mesh.indices.size() / 3);
}

bool ValidTriangle(const MarchingCubesMesh& mesh, uint64_t t)
{
    const uint64_t n = mesh.vertices.size();
    const uint64_t* v = &mesh.indices[t * 3];
    return v[0] < n && v[1] < n && v[2] < n;
}

glm::vec3 Position(const MarchingCubesVertex& v)
{
    return glm::vec3(v.x, v.y, v.z);
}

void Widen(MarchingCubesMesh& mesh, const MarchingCubesVertex& v)
{
    const float p[3] = {v.x, v.y, v.z};
    for (int a = 0; a < 3; ++a)
    {
        mesh.boxMin[a] = std::min(mesh.boxMin[a], p[a]);
        mesh.boxMax[a] = std::max(mesh.boxMax[a], p[a]);
    }
}

// The neighbour set of every vertex as one flat, sorted list per vertex (offsets[i] to
// offsets[i + 1]).
void Neighbours(const MarchingCubesMesh& mesh, std::vector<uint64_t>& offsets,
                std::vector<uint64_t>& list)
{
    const uint64_t n = mesh.vertices.size();
    const uint64_t triangles = TriangleCount(mesh);
    offsets.assign(n + 1, 0);
    for (uint64_t t = 0; t < triangles; ++t)
    {
        if (ValidTriangle(mesh, t))
        {
            for (int c = 0; c < 3; ++c)
            {
                offsets[mesh.indices[t * 3 + uint64_t(c)] + 1] += 2;
            }
        }
    }
    for (uint64_t i = 0; i < n; ++i)
    {
        offsets[i + 1] += offsets[i];
    }
    list.resize(offsets[n]);
    std::vector<uint64_t> fill(offsets.begin(), offsets.end() - 1);
    for (uint64_t t = 0; t < triangles; ++t)
    {
        if (!ValidTriangle(mesh, t))
        {
            continue;
        }
        const uint64_t* v = &mesh.indices[t * 3];
        for (int c = 0; c < 3; ++c)
        {
            list[fill[v[c]]++] = v[(c + 1) % 3];
            list[fill[v[c]]++] = v[(c + 2) % 3];
        }
    }
    // Each set holds an index once.
    uint64_t write = 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        const auto begin = list.begin() + int64_t(offsets[i]);
        const auto end = list.begin() + int64_t(offsets[i + 1]);
        std::sort(begin, end);
        const auto last = std::unique(begin, end);
        offsets[i] = write;
        write = uint64_t(std::copy(begin, last, list.begin() + int64_t(write)) - list.begin());
    }
    offsets[n] = write;
    list.resize(write);
}
} // namespace

std::vector<MarchingCubesMeshPtr> SplitComponents(const MarchingCubesMesh& mesh)
{
    constexpr uint64_t none = ~uint64_t(0);
    const uint64_t n = mesh.vertices.size();
    std::vector<MarchingCubesMeshPtr> parts;
    std::vector<uint64_t> partOfRoot(n, none);
    for (size_t c = 0; c < mesh.componentRoots.size(); ++c)
    {
        auto part = std::make_shared<MarchingCubesMesh>();
        if (c < mesh.componentVertexCounts.size())
        {
            part->vertices.reserve(mesh.componentVertexCounts[c]);
        }
        if (c < mesh.componentTriangleCounts.size())
        {
            part->indices.reserve(mesh.componentTriangleCounts[c] * 3);
        }
        if (mesh.componentRoots[c] < n)
        {
            partOfRoot[mesh.componentRoots[c]] = c;
        }
        parts.push_back(std::move(part));
    }
    std::vector<uint64_t> newIndex(n, none);
    const uint64_t triangles =
        std::min<uint64_t>(TriangleCount(mesh), mesh.triangleComponents.size());
    for (uint64_t t = 0; t < triangles; ++t)
    {
        const uint64_t root = mesh.triangleComponents[t];
        if (root >= n || partOfRoot[root] == none || !ValidTriangle(mesh, t))
        {
            continue;
        }
        MarchingCubesMesh& part = *parts[partOfRoot[root]];
        for (int c = 0; c < 3; ++c)
        {
            const uint64_t v = mesh.indices[t * 3 + uint64_t(c)];
            if (newIndex[v] == none)
            {
                newIndex[v] = part.vertexCount++;
                part.vertices.push_back(mesh.vertices[v]);
                Widen(part, mesh.vertices[v]);
            }
            part.indices.push_back(newIndex[v]);
        }
        ++part.triangleCount;
    }
    return parts;
}

void SmoothMesh(MarchingCubesMesh& mesh, int iterations)
{
    if (iterations <= 0 || mesh.vertices.empty())
    {
        return;
    }
    std::vector<uint64_t> offsets, list;
    Neighbours(mesh, offsets, list);
    const uint64_t n = mesh.vertices.size();
    std::vector<glm::vec3> from(n), to(n);
    for (uint64_t i = 0; i < n; ++i)
    {
        from[i] = Position(mesh.vertices[i]);
    }
    for (int it = 0; it < iterations; ++it)
    {
        for (uint64_t i = 0; i < n; ++i)
        {
            glm::vec3 sum = from[i];
            for (uint64_t k = offsets[i]; k < offsets[i + 1]; ++k)
            {
                sum += from[list[k]];
            }
            to[i] = sum / float(offsets[i + 1] - offsets[i] + 1);
        }
        std::swap(from, to);
    }
    for (uint64_t i = 0; i < n; ++i)
    {
        mesh.vertices[i].x = from[i].x;
        mesh.vertices[i].y = from[i].y;
        mesh.vertices[i].z = from[i].z;
    }
}

void ComputePackedNormals(MarchingCubesMesh& mesh)
{
    const uint64_t n = mesh.vertices.size();
    std::vector<glm::vec3> sums(n, glm::vec3(0.0f));
    const uint64_t triangles = TriangleCount(mesh);
    for (uint64_t t = 0; t < triangles; ++t)
    {
        if (!ValidTriangle(mesh, t))
        {
            continue;
        }
        const uint64_t* v = &mesh.indices[t * 3];
        const glm::vec3 p0 = Position(mesh.vertices[v[0]]);
        const glm::vec3 p1 = Position(mesh.vertices[v[1]]);
        const glm::vec3 p2 = Position(mesh.vertices[v[2]]);
        const glm::vec3 normal = glm::cross(p0 - p2, p1 - p2);
        sums[v[0]] += normal;
        sums[v[1]] += normal;
        sums[v[2]] += normal;
    }
    for (uint64_t i = 0; i < n; ++i)
    {
        const float length = glm::length(sums[i]);
        uint32_t packed = 0;
        if (length > 0.0f && std::isfinite(length))
        {
            const glm::vec3 unit = sums[i] * (1.0f / length);
            for (int a = 0; a < 3; ++a)
            {
                const int c = std::clamp(int(std::floor(unit[a] * 127.0f)), -128, 127);
                packed |= uint32_t(uint8_t(int8_t(c))) << (8 * a);
            }
        }
        mesh.vertices[i].packedNormal = packed;
    }
}

void TransformMesh(MarchingCubesMesh& mesh, const glm::mat4& matrix, bool updateBox)
{
    for (MarchingCubesVertex& v : mesh.vertices)
    {
        const glm::vec4 p = matrix * glm::vec4(v.x, v.y, v.z, 1.0f);
        v.x = p.x;
        v.y = p.y;
        v.z = p.z;
        if (updateBox)
        {
            Widen(mesh, v);
        }
    }
}
} // namespace MarchingCubes
