#include "foundation/marchingcubes/MarchingCubes.h"
#include "foundation/marchingcubes/QuadricSimplifier.h"

#include "logging/Print.h"
#include "platform/LargeMemory.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace MarchingCubes
{
namespace
{
// Below this many vertices a slot is merged on the calling thread alone.
constexpr size_t k_parallelVertices = size_t(1) << 16;
// The key ranges merged independently hold about this many vertices each.
constexpr size_t k_rangeVertices = size_t(1) << 14;
// Triangle indices are remapped in chunks of at least this many.
constexpr size_t k_indexChunk = size_t(1) << 16;

unsigned WorkersFor(size_t vertices, unsigned threads)
{
    if (vertices < k_parallelVertices)
    {
        return 1;
    }
    return threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
}

// body(i) for every i below count, spread over up to `workers` threads, the caller's
// among them; returns when all have run. The merge runs as one job of the mesh manager,
// after every raster job has ended, so the threads it borrows would otherwise be idle.
template <class Body> void ForEachIndex(size_t count, unsigned workers, const Body& body)
{
    std::atomic<size_t> next{0};
    auto drain = [&]
    {
        for (size_t i = next++; i < count; i = next++)
        {
            body(i);
        }
    };
    std::vector<std::thread> helpers;
    const size_t wanted = std::min<size_t>(workers, count);
    for (size_t w = 1; w < wanted; ++w)
    {
        try
        {
            helpers.emplace_back(drain);
        }
        catch (const std::system_error&)
        {
            break; // fewer threads, the same result
        }
    }
    drain();
    for (std::thread& t : helpers)
    {
        t.join();
    }
}

// Sizes a large array whose every element is written next. Fresh pages cost a fault each,
// expensive on virtual machines, and many threads faulting at once contend in the kernel:
// one thread with huge pages is what serves them fastest.
template <class T> void SizeLarge(std::vector<T>& array, size_t count)
{
    array.reserve(count);
    Platform::AdviseHugePages(array.data(), count * sizeof(T));
    array.resize(count);
}

// The slot's rasters cut into ranges of keys that can be merged independently: range q
// holds, of every raster r, the keys from cuts[q * runs + r] up to cuts[(q + 1) * runs + r].
// Equal keys always fall into one range, so no vertex is shared across ranges.
struct KeyRanges
{
    size_t count = 1;
    std::vector<size_t> cuts;
};

KeyRanges CutKeyRanges(const std::vector<BlockResult>& runs, size_t totalKeys)
{
    const size_t wanted = std::clamp<size_t>(totalKeys / k_rangeVertices, 1, 256);
    // Splitters from evenly spaced samples of every raster, so that the ranges hold about
    // equal numbers of keys however the rasters interleave.
    std::vector<uint64_t> samples;
    constexpr size_t samplesPerRange = 16;
    for (const BlockResult& run : runs)
    {
        const std::vector<uint64_t>& keys = run.GetKeys();
        const size_t n = keys.empty() ? 0 : keys.size() * wanted * samplesPerRange / totalKeys + 1;
        for (size_t i = 0; i < n; ++i)
        {
            samples.push_back(keys[i * keys.size() / n]);
        }
    }
    std::sort(samples.begin(), samples.end());
    std::vector<uint64_t> splitters; // range q > 0 starts at key splitters[q - 1]
    for (size_t q = 1; q < wanted; ++q)
    {
        const uint64_t s = samples[q * samples.size() / wanted];
        if (splitters.empty() || s > splitters.back())
        {
            splitters.push_back(s);
        }
    }
    KeyRanges ranges;
    ranges.count = splitters.size() + 1;
    const size_t n = runs.size();
    ranges.cuts.assign((ranges.count + 1) * n, 0);
    for (size_t r = 0; r < n; ++r)
    {
        const std::vector<uint64_t>& keys = runs[r].GetKeys();
        for (size_t q = 1; q < ranges.count; ++q)
        {
            ranges.cuts[q * n + r] =
                size_t(std::lower_bound(keys.begin(), keys.end(), splitters[q - 1]) - keys.begin());
        }
        ranges.cuts[ranges.count * n + r] = keys.size();
    }
    return ranges;
}

// The keys of every raster between two cuts, merged into one ascending order:
// visit(raster, position, isNew) for each, isNew for the first of equal keys (a shared
// edge). Each raster's keys are already ascending, so this is a k-way merge; a raster's
// run is copied for as long as its keys stay below every other raster's next key, which
// makes rasters that share only a face cost little more than a copy.
template <class Visit>
void MergeKeyRange(const std::vector<BlockResult>& runs, const size_t* from, const size_t* to,
                   Visit&& visit)
{
    using Head = std::pair<uint64_t, size_t>; // next key, raster
    std::vector<Head> heap;
    std::vector<size_t> cursor(from, from + runs.size());
    for (size_t r = 0; r < runs.size(); ++r)
    {
        if (from[r] < to[r])
        {
            heap.emplace_back(runs[r].GetKeys()[from[r]], r);
        }
    }
    std::make_heap(heap.begin(), heap.end(), std::greater<>());
    bool haveLast = false;
    uint64_t lastKey = 0;
    while (!heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        const size_t r = heap.back().second;
        heap.pop_back();
        const uint64_t bound =
            heap.empty() ? std::numeric_limits<uint64_t>::max() : heap.front().first;
        const uint64_t* keys = runs[r].GetKeys().data();
        const size_t end = to[r];
        size_t at = cursor[r];
        do
        {
            const uint64_t key = keys[at];
            visit(r, at, !haveLast || key != lastKey);
            lastKey = key;
            haveLast = true;
            ++at;
        } while (at < end && keys[at] < bound);
        cursor[r] = at;
        if (at < end)
        {
            heap.emplace_back(keys[at], r);
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
        }
    }
}

// The slot's vertices in ascending key order, each key once, and its triangles in push
// order. Key ranges are merged independently (counted, then written at offsets from the
// counts), and the triangles are renumbered in chunks, so that a large slot spreads over
// the workers; the result does not depend on how many there are.
MarchingCubesMeshPtr MergeSlot(const PartialMeshCollector& collector, uint32_t slot,
                               unsigned threads)
{
    auto mesh = std::make_shared<MarchingCubesMesh>();
    const std::vector<BlockResult>& runs = collector.GetResults(slot);
    if (runs.empty())
    {
        return mesh;
    }
    const size_t n = runs.size();
    std::vector<size_t> keyStart(n + 1, 0), indexStart(n + 1, 0);
    for (size_t r = 0; r < n; ++r)
    {
        keyStart[r + 1] = keyStart[r] + runs[r].GetKeys().size();
        indexStart[r + 1] = indexStart[r] + runs[r].GetTriangles().size();
    }
    const size_t totalKeys = keyStart[n];
    const size_t totalIndices = indexStart[n];
    const unsigned workers = WorkersFor(totalKeys, threads);
    const KeyRanges ranges = CutKeyRanges(runs, std::max<size_t>(totalKeys, 1));
    auto rangeFrom = [&](size_t q) { return ranges.cuts.data() + q * n; };

    // The index array's size is known from the start: it is made while the vertices are
    // merged (joined on every way out; a failure is thrown here after the join).
    std::exception_ptr sizingFailure;
    std::jthread indexSizing;
    if (workers > 1)
    {
        try
        {
            indexSizing = std::jthread(
                [&]
                {
                    try
                    {
                        SizeLarge(mesh->indices, totalIndices);
                    }
                    catch (...)
                    {
                        sizingFailure = std::current_exception();
                    }
                });
        }
        catch (const std::system_error&)
        {
        }
    }
    if (!indexSizing.joinable())
    {
        SizeLarge(mesh->indices, totalIndices);
    }

    std::vector<uint64_t> rangeStart(ranges.count + 1, 0);
    ForEachIndex(ranges.count, workers,
                 [&](size_t q)
                 {
                     uint64_t unique = 0;
                     MergeKeyRange(runs, rangeFrom(q), rangeFrom(q + 1),
                                   [&](size_t, size_t, bool isNew) { unique += isNew; });
                     rangeStart[q + 1] = unique;
                 });
    for (size_t q = 0; q < ranges.count; ++q)
    {
        rangeStart[q + 1] += rangeStart[q];
    }
    SizeLarge(mesh->vertices, rangeStart[ranges.count]);
    mesh->vertexCount = mesh->vertices.size();

    // The merged index of every vertex of every raster, rasters one after the other.
    const std::unique_ptr<uint64_t[]> ids(new uint64_t[std::max<size_t>(totalKeys, 1)]);
    Platform::AdviseHugePages(ids.get(), totalKeys * sizeof(uint64_t));
    ForEachIndex(ranges.count, workers,
                 [&](size_t q)
                 {
                     uint64_t next = rangeStart[q];
                     MarchingCubesVertex* vertices = mesh->vertices.data();
                     uint64_t* id = ids.get();
                     MergeKeyRange(runs, rangeFrom(q), rangeFrom(q + 1),
                                   [&](size_t r, size_t at, bool isNew)
                                   {
                                       if (isNew)
                                       {
                                           const glm::vec3& p = runs[r].GetPositions()[at];
                                           vertices[next++] = MarchingCubesVertex{p.x, p.y, p.z, 0};
                                       }
                                       id[keyStart[r] + at] = next - 1;
                                   });
                 });

    if (indexSizing.joinable())
    {
        indexSizing.join();
    }
    if (sizingFailure)
    {
        std::rethrow_exception(sizingFailure);
    }
    const size_t chunk = std::max(k_indexChunk, totalIndices / (size_t(workers) * 8) + 1);
    ForEachIndex((totalIndices + chunk - 1) / chunk, workers,
                 [&](size_t c)
                 {
                     size_t at = c * chunk;
                     const size_t end = std::min(totalIndices, at + chunk);
                     size_t r = size_t(std::upper_bound(indexStart.begin(), indexStart.end(), at) -
                                       indexStart.begin()) -
                                1;
                     uint64_t* out = mesh->indices.data();
                     for (; at < end; ++r)
                     {
                         const size_t runEnd = std::min(end, indexStart[r + 1]);
                         const uint32_t* local =
                             runs[r].GetTriangles().data() + (at - indexStart[r]);
                         const uint64_t* map = ids.get() + keyStart[r];
                         for (; at < runEnd; ++at)
                         {
                             out[at] = map[*local++];
                         }
                     }
                 });
    mesh->triangleCount = totalIndices / 3;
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
                                    uint32_t slot, unsigned threads)
{
    MarchingCubesMeshPtr mesh = MergeSlot(collector, slot, threads);
    if (components)
    {
        FindComponents(*mesh);
    }
    return mesh;
}

MarchingCubesMeshPtr MergeLabelMeshSimplified(const PartialMeshCollector& collector,
                                              bool components, uint32_t slot, unsigned threads)
{
    MarchingCubesMeshPtr mesh = MergeSlot(collector, slot, threads);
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
