#include "foundation/marchingcubes/MarchingCubes.h"
#include "foundation/marchingcubes/QuadricSimplifier.h"

#include "logging/Print.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

namespace MarchingCubes
{
namespace
{
// The rasters' key-ordered vertices merged into one key order. Each raster's keys are
// already ascending, so this is a k-way merge; a raster's run is copied for as long as its
// keys stay below every other raster's next key, which makes rasters that share only a
// face cost little more than a copy. Equal keys (shared edges) become one vertex. Returns,
// per raster, the merged index of each of its vertices.
std::vector<std::vector<uint64_t>> MergeVertices(const std::vector<BlockResult>& runs,
                                                 MarchingCubesMesh& mesh)
{
    std::vector<std::vector<uint64_t>> ids(runs.size());
    size_t total = 0;
    for (size_t r = 0; r < runs.size(); ++r)
    {
        ids[r].resize(runs[r].GetKeys().size());
        total += runs[r].GetKeys().size();
    }
    mesh.vertices.reserve(total);
    using Head = std::pair<uint64_t, size_t>; // next key, raster
    std::vector<Head> heap;
    std::vector<size_t> cursor(runs.size(), 0);
    for (size_t r = 0; r < runs.size(); ++r)
    {
        if (!runs[r].GetKeys().empty())
        {
            heap.emplace_back(runs[r].GetKeys()[0], r);
        }
    }
    std::make_heap(heap.begin(), heap.end(), std::greater<>());
    bool haveLast = false;
    uint64_t lastKey = 0;
    uint64_t lastId = 0;
    while (!heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        const size_t r = heap.back().second;
        heap.pop_back();
        const uint64_t bound =
            heap.empty() ? std::numeric_limits<uint64_t>::max() : heap.front().first;
        const std::vector<uint64_t>& keys = runs[r].GetKeys();
        const std::vector<glm::vec3>& positions = runs[r].GetPositions();
        uint64_t* out = ids[r].data();
        size_t at = cursor[r];
        do
        {
            const uint64_t key = keys[at];
            if (!haveLast || key != lastKey)
            {
                lastId = mesh.vertices.size();
                lastKey = key;
                haveLast = true;
                const glm::vec3& p = positions[at];
                mesh.vertices.push_back(MarchingCubesVertex{p.x, p.y, p.z, 0});
            }
            out[at] = lastId;
            ++at;
        } while (at < keys.size() && keys[at] < bound);
        cursor[r] = at;
        if (at < keys.size())
        {
            heap.emplace_back(keys[at], r);
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
        }
    }
    mesh.vertexCount = mesh.vertices.size();
    return ids;
}

MarchingCubesMeshPtr MergeSlot(const PartialMeshCollector& collector, uint32_t slot)
{
    auto mesh = std::make_shared<MarchingCubesMesh>();
    const std::vector<BlockResult>& runs = collector.GetResults(slot);
    if (runs.empty())
    {
        return mesh;
    }
    const std::vector<std::vector<uint64_t>> ids = MergeVertices(runs, *mesh);
    size_t indices = 0;
    for (const BlockResult& run : runs)
    {
        indices += run.GetTriangles().size();
    }
    mesh->indices.resize(indices);
    uint64_t* out = mesh->indices.data();
    for (size_t r = 0; r < runs.size(); ++r)
    {
        const uint64_t* map = ids[r].data();
        for (const uint32_t local : runs[r].GetTriangles())
        {
            *out++ = map[local];
        }
    }
    mesh->triangleCount = indices / 3;
    return mesh;
}

uint64_t FindRoot(std::vector<uint64_t>& parent, uint64_t i)
{
    while (parent[i] != i)
    {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}
} // namespace

void FindComponents(MarchingCubesMesh& mesh)
{
    const uint64_t n = mesh.vertices.size();
    std::vector<uint64_t> parent(n), size(n, 1);
    for (uint64_t i = 0; i < n; ++i)
    {
        parent[i] = i;
    }
    auto unite = [&](uint64_t u, uint64_t v)
    {
        const uint64_t ru = FindRoot(parent, u);
        const uint64_t rv = FindRoot(parent, v);
        if (ru != rv)
        {
            parent[rv] = ru;
            size[ru] += size[rv];
        }
    };
    const uint64_t triangles = std::min<uint64_t>(mesh.triangleCount, mesh.indices.size() / 3);
    auto valid = [&](uint64_t t)
    {
        const uint64_t* v = &mesh.indices[t * 3];
        return v[0] < n && v[1] < n && v[2] < n;
    };
    for (uint64_t t = 0; t < triangles; ++t)
    {
        if (!valid(t))
        {
            continue;
        }
        const uint64_t* v = &mesh.indices[t * 3];
        unite(v[0], v[1]);
        unite(v[1], v[2]);
        unite(v[2], v[0]);
    }
    // Roots in the order their first vertex appears: a fixed order for the split meshes.
    constexpr uint64_t none = ~uint64_t(0);
    std::vector<uint64_t> slotOfRoot(n, none);
    std::vector<uint64_t> roots, triangleCounts;
    for (uint64_t i = 0; i < n; ++i)
    {
        const uint64_t r = FindRoot(parent, i);
        if (slotOfRoot[r] == none)
        {
            slotOfRoot[r] = roots.size();
            roots.push_back(r);
            triangleCounts.push_back(0);
        }
    }
    mesh.triangleComponents.assign(triangles, none);
    for (uint64_t t = 0; t < triangles; ++t)
    {
        if (!valid(t))
        {
            continue;
        }
        const uint64_t r = FindRoot(parent, mesh.indices[t * 3]);
        mesh.triangleComponents[t] = r;
        ++triangleCounts[slotOfRoot[r]];
    }
    mesh.componentCount = 0;
    mesh.componentRoots.clear();
    mesh.componentVertexCounts.clear();
    mesh.componentTriangleCounts.clear();
    for (size_t c = 0; c < roots.size(); ++c)
    {
        if (size[roots[c]] > 99 && triangleCounts[c] > 99)
        {
            mesh.componentRoots.push_back(roots[c]);
            mesh.componentVertexCounts.push_back(size[roots[c]]);
            mesh.componentTriangleCounts.push_back(triangleCounts[c]);
            ++mesh.componentCount;
        }
    }
}

MarchingCubesMeshPtr MergeLabelMesh(const PartialMeshCollector& collector, bool components,
                                    uint32_t slot)
{
    MarchingCubesMeshPtr mesh = MergeSlot(collector, slot);
    if (components)
    {
        FindComponents(*mesh);
    }
    return mesh;
}

MarchingCubesMeshPtr MergeLabelMeshSimplified(const PartialMeshCollector& collector,
                                              bool components, uint32_t slot)
{
    MarchingCubesMeshPtr mesh = MergeSlot(collector, slot);
    constexpr uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
    if (mesh->vertexCount > limit || mesh->triangleCount > limit)
    {
        VE_LOG_ERROR("A mesh of %llu vertices and %llu triangles is too large to simplify; it is "
                     "kept as it is.",
                     (unsigned long long)mesh->vertexCount,
                     (unsigned long long)mesh->triangleCount);
    }
    else if (mesh->triangleCount > 0)
    {
        QuadricSimplifier simplifier;
        simplifier.SetMesh(*mesh);
        simplifier.Simplify(int(mesh->triangleCount / 3), 7.0, false);
        simplifier.GetMesh(*mesh);
    }
    if (components)
    {
        FindComponents(*mesh);
    }
    return mesh;
}
} // namespace MarchingCubes
