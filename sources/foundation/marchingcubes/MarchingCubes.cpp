#include "foundation/marchingcubes/MarchingCubes.h"

#include "foundation/marchingcubes/MarchingCubesTables.h"
#include "logging/Print.h"
#include "platform/LargeMemory.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace MarchingCubes
{
namespace
{
using MarchingCubesTables::k_edgeTable;
using MarchingCubesTables::k_triTable;

// Grid-point offset and axis of each cube edge (the key table).
constexpr int k_edgePoint[12][4] = {{0, 0, 0, 1}, {0, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 0, 0},
                                    {0, 0, 1, 1}, {0, 1, 1, 0}, {1, 0, 1, 1}, {0, 0, 1, 0},
                                    {0, 0, 0, 2}, {0, 1, 0, 2}, {1, 1, 0, 2}, {1, 0, 0, 2}};

uint64_t PointKey(int64_t x, int64_t y, int64_t z, int axis, int64_t dx, int64_t dy)
{
    return 3 * uint64_t(z * dx * dy + y * dx + x) + uint64_t(axis);
}

uint64_t Load8(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The cube range cut to what the raster holds: cubes read voxels up to `end`.
bool ClipRange(const Raster& raster, glm::ivec3& start, glm::ivec3& end)
{
    const glm::ivec3 size = raster.GetSize();
    start = glm::max(start, glm::ivec3(0));
    end = glm::min(end, size - 1);
    return raster.Valid() && glm::all(glm::lessThan(start, end));
}

struct MarchScratch
{
    std::vector<uint8_t> inside[3]; // three planes of points
    std::vector<uint32_t> ids[6];   // x, y and z edge vertex ids of two planes
};

template <class T> void GrowTo(std::vector<T>& buffer, size_t size)
{
    if (buffer.size() < size)
    {
        std::vector<T> larger;
        larger.reserve(size);
        Platform::AdviseHugePages(larger.data(), size * sizeof(T));
        larger.resize(size);
        buffer.swap(larger);
    }
}

// Marches one raster whose insideness `fill` writes as 0/1 bytes, one plane of points
// [start, end] at a time. Vertices are created point by point in ascending key order (the
// x, y and z edge of each point), so the result is compact without sorting; a cube's
// triangles are written once both point planes around it exist. Runs of eight points or
// cubes with equal insideness are skipped by word compares.
template <class Fill>
void March(glm::ivec3 start, glm::ivec3 end, const glm::ivec3& gridOffset,
           const glm::ivec3& gridDims, Fill&& fill, BlockResult& out)
{
    const int nx = end.x - start.x + 1;
    const int ny = end.y - start.y + 1;
    const int nz = end.z - start.z + 1;
    const size_t plane = size_t(nx) * size_t(ny);
    const int64_t dx = gridDims.x;
    const int64_t dy = gridDims.y;
    // Kept by the thread for its next raster: fresh buffers of this size would cost a page
    // fault every few kilobytes, which is what stops many rasters from scaling over many
    // threads. Nothing is read before this raster has written it.
    thread_local MarchScratch scratch;
    std::vector<uint8_t>* inside = scratch.inside;
    std::vector<uint32_t>* xid = scratch.ids;
    std::vector<uint32_t>* yid = scratch.ids + 2;
    std::vector<uint32_t>* zid = scratch.ids + 4;
    for (auto& buffer : scratch.inside)
    {
        GrowTo(buffer, plane + 8);
    }
    for (auto& buffer : scratch.ids)
    {
        GrowTo(buffer, plane);
    }

    auto fillPlane = [&](int k, uint8_t* dst)
    {
        for (int y = 0; y < ny; ++y)
        {
            fill(start.z + k, start.y + y, dst + size_t(y) * size_t(nx));
        }
    };
    auto emitPoints = [&](int k, const uint8_t* cur, const uint8_t* next, int slot)
    {
        const int64_t gz = int64_t(start.z) + k + gridOffset.z;
        const float fz = float(gz);
        for (int y = 0; y < ny; ++y)
        {
            const int64_t gy = int64_t(start.y) + y + gridOffset.y;
            const int64_t gx0 = int64_t(start.x) + gridOffset.x;
            const float fy = float(gy);
            const uint8_t* a = cur + size_t(y) * size_t(nx);
            const uint8_t* up = y + 1 < ny ? a + nx : nullptr;
            const uint8_t* above = next ? next + size_t(y) * size_t(nx) : nullptr;
            uint32_t* xs = xid[slot].data() + size_t(y) * size_t(nx);
            uint32_t* ys = yid[slot].data() + size_t(y) * size_t(nx);
            uint32_t* zs = zid[slot].data() + size_t(y) * size_t(nx);
            const uint64_t rowKey = PointKey(gx0, gy, gz, 0, dx, dy);
            for (int x = 0; x < nx;)
            {
                if (x + 8 < nx)
                {
                    const uint64_t v = Load8(a + x);
                    uint64_t d = v ^ Load8(a + x + 1);
                    if (up)
                    {
                        d |= v ^ Load8(up + x);
                    }
                    if (above)
                    {
                        d |= v ^ Load8(above + x);
                    }
                    if (d == 0)
                    {
                        x += 8;
                        continue;
                    }
                }
                const uint8_t c = a[x];
                const uint64_t key = rowKey + 3 * uint64_t(x);
                const float fx = float(gx0 + x);
                if (x + 1 < nx && c != a[x + 1])
                {
                    xs[x] = out.AppendSealedVertex(key, glm::vec3(fx + 1.0f, fy + 0.5f, fz + 0.5f));
                }
                if (up && c != up[x])
                {
                    ys[x] =
                        out.AppendSealedVertex(key + 1, glm::vec3(fx + 0.5f, fy + 1.0f, fz + 0.5f));
                }
                if (above && c != above[x])
                {
                    zs[x] =
                        out.AppendSealedVertex(key + 2, glm::vec3(fx + 0.5f, fy + 0.5f, fz + 1.0f));
                }
                ++x;
            }
        }
    };
    std::vector<uint32_t>& triangles = out.SealedTriangles();
    auto triangulate = [&](const uint8_t* lower, const uint8_t* upper, int s0, int s1)
    {
        for (int y = 0; y + 1 < ny; ++y)
        {
            const size_t row = size_t(y) * size_t(nx);
            const uint8_t* r00 = lower + row;
            const uint8_t* r01 = r00 + nx;
            const uint8_t* r10 = upper + row;
            const uint8_t* r11 = r10 + nx;
            // Where each cube edge's vertex id sits, relative to the cube's column.
            const uint32_t* edgeIds[12] = {
                yid[s0].data() + row,      xid[s0].data() + row + nx,     yid[s0].data() + row + 1,
                xid[s0].data() + row,      yid[s1].data() + row,          xid[s1].data() + row + nx,
                yid[s1].data() + row + 1,  xid[s1].data() + row,          zid[s0].data() + row,
                zid[s0].data() + row + nx, zid[s0].data() + row + nx + 1, zid[s0].data() + row + 1};
            for (int x = 0; x + 1 < nx;)
            {
                if (x + 8 < nx)
                {
                    const uint64_t any = Load8(r00 + x) | Load8(r00 + x + 1) | Load8(r01 + x) |
                                         Load8(r01 + x + 1) | Load8(r10 + x) | Load8(r10 + x + 1) |
                                         Load8(r11 + x) | Load8(r11 + x + 1);
                    const uint64_t all = Load8(r00 + x) & Load8(r00 + x + 1) & Load8(r01 + x) &
                                         Load8(r01 + x + 1) & Load8(r10 + x) & Load8(r10 + x + 1) &
                                         Load8(r11 + x) & Load8(r11 + x + 1);
                    if (any == 0 || all == 0x0101010101010101ull)
                    {
                        x += 8;
                        continue;
                    }
                }
                const int cube = r00[x] | r01[x] << 1 | r01[x + 1] << 2 | r00[x + 1] << 3 |
                                 r10[x] << 4 | r11[x] << 5 | r11[x + 1] << 6 | r10[x + 1] << 7;
                if (cube != 0 && cube != 255)
                {
                    const int8_t* edges = k_triTable[cube];
                    for (int i = 0; edges[i] >= 0; ++i)
                    {
                        triangles.push_back(edgeIds[edges[i]][x]);
                    }
                }
                ++x;
            }
        }
    };

    fillPlane(0, inside[0].data());
    fillPlane(1, inside[1].data());
    emitPoints(0, inside[0].data(), inside[1].data(), 0);
    for (int k = 0; k + 1 < nz; ++k)
    {
        uint8_t* lower = inside[k % 3].data();
        uint8_t* upper = inside[(k + 1) % 3].data();
        uint8_t* next = nullptr;
        if (k + 2 < nz)
        {
            next = inside[(k + 2) % 3].data();
            fillPlane(k + 2, next);
        }
        emitPoints(k + 1, upper, next, (k + 1) % 2);
        triangulate(lower, upper, k % 2, (k + 1) % 2);
        if (k == 1 && nz > 4)
        {
            // What the first layers yielded, scaled to the raster with some room: growing
            // by doubling instead would copy the whole result once more and fault in twice
            // its memory, and untouched room costs no memory.
            // Three planes of points and two layers of cubes are done.
            out.Reserve(out.GetKeys().size() * size_t(nz) * 5 / 12 + 1024,
                        out.GetTriangles().size() / 3 * size_t(nz - 1) * 5 / 8 + 1024);
        }
    }
}

bool IsByteRaster(Raster::DataType type)
{
    return type == Raster::R8 || type == Raster::RG8 || type == Raster::RGB8 ||
           type == Raster::RGBA8;
}
} // namespace

void MarchBinaryBlock(const Raster& raster, const glm::ivec3& start, const glm::ivec3& end,
                      const glm::ivec3& gridOffset, const glm::ivec3& gridDims,
                      PartialMeshCollector& collector, int channelOffset)
{
    if (!IsByteRaster(raster.GetDataType()) || channelOffset < 0 ||
        uint64_t(channelOffset) >= raster.GetBytesPerVoxel())
    {
        VE_LOG_ERROR("A binary raster holds bytes: type %d with byte offset %d cannot be marched.",
                     int(raster.GetDataType()), channelOffset);
        return;
    }
    glm::ivec3 from = start, to = end;
    if (!ClipRange(raster, from, to))
    {
        return;
    }
    const uint64_t b = raster.GetBytesPerVoxel();
    const uint64_t rowStride = raster.GetScanLineSizeAligned();
    const uint64_t sliceStride = rowStride * uint64_t(raster.GetSize().y);
    const uint8_t* data = raster.GetData() + channelOffset;
    const int x0 = from.x;
    const int count = to.x - from.x + 1;
    BlockResult result;
    March(
        from, to, gridOffset, gridDims,
        [&](int z, int y, uint8_t* dst)
        {
            const uint8_t* src =
                data + uint64_t(z) * sliceStride + uint64_t(y) * rowStride + uint64_t(x0) * b;
            if (b == 1)
            {
                for (int x = 0; x < count; ++x) // the common case, as one vector loop
                {
                    dst[x] = src[x] != 0;
                }
                return;
            }
            for (int x = 0; x < count; ++x)
            {
                dst[x] = src[uint64_t(x) * b] != 0;
            }
        },
        result);
    if (!result.IsEmpty())
    {
        AddBlockResult(collector, std::move(result), 1);
    }
}

void MarchLabelBlock(const Raster& raster, const glm::ivec3& start, const glm::ivec3& end,
                     const std::vector<uint16_t>& labels, const glm::ivec3& gridOffset,
                     const glm::ivec3& gridDims, PartialMeshCollector& collector,
                     bool labelsAreBits)
{
    if (raster.GetDataType() != Raster::R16)
    {
        VE_LOG_ERROR("A label raster holds one 16-bit value per voxel: type %d cannot be marched.",
                     int(raster.GetDataType()));
        return;
    }
    glm::ivec3 from = start, to = end;
    if (!ClipRange(raster, from, to))
    {
        return;
    }
    const uint64_t rowStride = raster.GetScanLineSizeAligned();
    const uint64_t sliceStride = rowStride * uint64_t(raster.GetSize().y);
    const uint8_t* data = raster.GetData();
    const int x0 = from.x;
    const int count = to.x - from.x + 1;
    for (const uint16_t label : labels)
    {
        if (label == 0 || label > collector.GetSlotCount() || (labelsAreBits && label > 16))
        {
            continue;
        }
        const uint16_t bit = labelsAreBits ? uint16_t(1u << (label - 1)) : 0;
        BlockResult result;
        March(
            from, to, gridOffset, gridDims,
            [&](int z, int y, uint8_t* dst)
            {
                const uint8_t* src =
                    data + uint64_t(z) * sliceStride + uint64_t(y) * rowStride + uint64_t(x0) * 2;
                for (int x = 0; x < count; ++x)
                {
                    uint16_t v;
                    std::memcpy(&v, src + size_t(x) * 2, 2);
                    dst[x] = labelsAreBits ? (v & bit) == bit : v == label;
                }
            },
            result);
        if (!result.IsEmpty())
        {
            AddBlockResult(collector, std::move(result), label);
        }
    }
}

glm::vec3 EdgeMidpoint(const glm::ivec3& cubePosition, int edge)
{
    if (edge < 0 || edge > 11)
    {
        return glm::vec3(cubePosition) + 0.5f;
    }
    const int* e = k_edgePoint[edge];
    glm::vec3 p = glm::vec3(cubePosition) + glm::vec3(float(e[0]), float(e[1]), float(e[2])) + 0.5f;
    p[e[3]] += 0.5f;
    return p;
}

uint64_t EdgeKey(const glm::ivec3& cubePosition, int edge, int64_t dx, int64_t dy)
{
    if (edge < 0 || edge > 11)
    {
        return ~uint64_t(0);
    }
    const int* e = k_edgePoint[edge];
    return PointKey(int64_t(cubePosition.x) + e[0], int64_t(cubePosition.y) + e[1],
                    int64_t(cubePosition.z) + e[2], e[3], dx, dy);
}

void PolygoniseCube(BlockResult& result, int cubeIndex, const glm::ivec3& cubePosition,
                    const glm::ivec3& gridDims, const glm::ivec3& gridEnd)
{
    if (cubeIndex < 0 || cubeIndex > 255)
    {
        return;
    }
    const uint16_t crossed = k_edgeTable[cubeIndex];
    if (crossed == 0)
    {
        return;
    }
    auto add = [&](int edge)
    {
        if (crossed & (1u << edge))
        {
            const glm::vec3 p = EdgeMidpoint(cubePosition, edge);
            result.InsertVertex(EdgeKey(cubePosition, edge, gridDims.x, gridDims.y),
                                EdgeVertex{~uint64_t(0), p.x, p.y, p.z});
        }
    };
    add(3);
    add(0);
    add(8);
    const bool lastX = cubePosition.x + 1 == gridEnd.x;
    const bool lastY = cubePosition.y + 1 == gridEnd.y;
    const bool lastZ = cubePosition.z + 1 == gridEnd.z;
    if (lastX)
    {
        add(2);
        add(11);
    }
    if (lastY)
    {
        add(1);
        add(9);
    }
    if (lastZ)
    {
        add(4);
        add(7);
    }
    if (lastX && lastY)
    {
        add(10);
    }
    if (lastX && lastZ)
    {
        add(6);
    }
    if (lastY && lastZ)
    {
        add(5);
    }
    const int8_t* row = k_triTable[cubeIndex];
    for (int i = 0; row[i] >= 0; i += 3)
    {
        EdgeTriangle t;
        for (int c = 0; c < 3; ++c)
        {
            t.keys[c] = EdgeKey(cubePosition, row[i + c], gridDims.x, gridDims.y);
        }
        result.AppendTriangle(t);
    }
}

void AddBlockResult(PartialMeshCollector& collector, BlockResult result, uint32_t slot)
{
    collector.Add(std::move(result), slot);
}
} // namespace MarchingCubes
