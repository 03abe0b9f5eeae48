// Splicing a small image into one frame of a converted project: the leaves it touches are
// rewritten on the calling thread, then every node above them is rebuilt, level by level,
// on the driver's pool.
#include "foundation/voxels/conversion/detail/ConversionDriverImpl.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/common.hpp>
#include <glm/matrix.hpp>
#include <glm/vector_relational.hpp>
#include <set>
#include <vector>

namespace
{
bool IsPureTranslation(const glm::mat4& m)
{
    const glm::mat4 identity(1.0f);
    return m[0] == identity[0] && m[1] == identity[1] && m[2] == identity[2] && m[3][3] == 1.0f;
}

// Truncated toward zero and clamped to [0, limit]; NaN counts as 0.
int TruncateInto(float value, int limit)
{
    if (!(value > 0.0f))
    {
        return 0;
    }
    return value >= float(limit) ? limit : int(value);
}

// The box [offset, offset + size) of one frame at full resolution, read leaf by leaf. What
// no stored leaf covers stays zero.
Raster ReadRegion(ProjectIO::Project& project, const OctreeLayout& layout, Raster::DataType type,
                  int frame, const glm::ivec3& offset, const glm::ivec3& size)
{
    Raster region = Raster::ConstructEmpty(type, size);
    if (!region.Valid())
    {
        return region;
    }
    const glm::ivec3 block = layout.GetBlockSize();
    const int last = (1 << layout.GetPyramidHeight()) - 1;
    const glm::ivec3 from = glm::clamp(offset / block, glm::ivec3(0), glm::ivec3(last));
    const glm::ivec3 to = glm::clamp((offset + size - 1) / block, glm::ivec3(0), glm::ivec3(last));
    const uint64_t blockBytes =
        Raster::GetBytesPerVoxel(type) * uint64_t(block.x) * uint64_t(block.y) * uint64_t(block.z);
    for (int gz = from.z; gz <= to.z; ++gz)
    {
        for (int gy = from.y; gy <= to.y; ++gy)
        {
            for (int gx = from.x; gx <= to.x; ++gx)
            {
                const glm::ivec3 grid(gx, gy, gz);
                const glm::ivec3 origin = grid * block;
                const glm::ivec3 lo = glm::max(offset, origin) - origin;
                const glm::ivec3 hi = glm::min(offset + size, origin + block) - origin;
                if (glm::any(glm::lessThanEqual(hi, lo)))
                {
                    continue;
                }
                MemoryReservation reservation =
                    project.GetReserver().MakeAReservation(blockBytes * 2 + 8);
                const Raster leaf =
                    project.GetBlockSynchronous(frame, layout.GetLeafPath(grid), reservation, true);
                if (leaf.Valid())
                {
                    region.Place(leaf.Crop(lo, hi - lo), origin + lo - offset);
                }
            }
        }
    }
    return region;
}
} // namespace

void ConversionDriver::Impl::AddImageFragment(const Raster& fragment, const glm::mat4& transform,
                                              int frame)
{
    ResetOutcome();
    const glm::ivec3 blockSizeI = output.GetBlockSize();
    const glm::vec3 bs(blockSizeI);
    const int h = output.GetPyramidHeight();
    const Raster::DataType projectType =
        ProjectIO::DataTypeAndChannelToRasterType(output.GetDataType(), output.GetChannelCount());
    const uint64_t bpv = fragment.GetBytesPerVoxel();
    const glm::ivec3 fragmentSize = fragment.GetSize();

    VEASSERT(fragment.Valid() && fragment.GetDataType() == projectType,
             "The fragment (type %d) must be of the project's voxel type (%d)",
             int(fragment.GetDataType()), int(projectType));
    VEASSERT(frame >= 0 && frame < output.GetFrameCount(),
             "Frame %d is not one of the project's %d frames", frame, output.GetFrameCount());
    if (!UseLayout(OctreeLayout(blockSizeI, h)))
    {
        Fail("the project holds no converted data");
    }
    else if (!fragment.Valid() || fragment.GetDataType() != projectType)
    {
        Fail("the fragment is not of the project's voxel type");
    }
    else if (frame < 0 || frame >= output.GetFrameCount())
    {
        // Writing it would make a frame of which nearly every block is missing.
        Fail("frame " + std::to_string(frame) + " is not in the project");
    }
    if (Stopped())
    {
        percentage = 100.0f;
        return;
    }

    // The fragment's box [lo, hi) in project voxels, and the voxels to write there.
    glm::vec3 lo, hi;
    Raster source = fragment;
    if (IsPureTranslation(transform))
    {
        lo = glm::vec3(transform[3]);
        hi = lo + glm::vec3(fragmentSize);
        if (!glm::all(glm::lessThan(glm::abs(lo), glm::vec3(1e9f))))
        {
            Fail("the fragment's translation is out of range");
            percentage = 100.0f;
            return;
        }
    }
    else
    {
        const glm::ivec3 extent = output.GetProjectDimensionsInUnitVoxels();
        glm::ivec3 loI(1 << 30), hiI(-(1 << 30));
        for (int c = 0; c < 8; ++c)
        {
            const glm::vec3 corner = glm::vec3(OctreeLayout::GetChildOffset(c) * fragmentSize);
            const glm::vec4 p = transform * glm::vec4(corner, 1.0f);
            const glm::ivec3 q(TruncateInto(p.x, extent.x), TruncateInto(p.y, extent.y),
                               TruncateInto(p.z, extent.z));
            loI = glm::min(loI, q);
            hiI = glm::max(hiI, q);
        }
        lo = glm::vec3(loI);
        hi = glm::vec3(hiI);

        const MemoryReservation hold = output.GetReserver().MakeAReservation(
            2 * bpv * uint64_t(blockSizeI.x) * uint64_t(blockSizeI.y) * uint64_t(blockSizeI.z));
        Raster region = ReadRegion(output, layout, projectType, frame, loI, hiI - loI);
        const glm::mat4 inverse = glm::inverse(transform);
        const glm::vec3 limit(fragmentSize);
        const glm::ivec3 regionSize = region.GetSize();
        for (int k = 0; k < regionSize.z && region.Valid(); ++k)
        {
            for (int j = 0; j < regionSize.y; ++j)
            {
                uint8_t* row = region.GetScanLinePtr(j, k, true);
                for (int i = 0; i < regionSize.x; ++i)
                {
                    const glm::vec4 s =
                        inverse * glm::vec4(lo + glm::vec3(float(i), float(j), float(k)), 1.0f);
                    // Nearest neighbour; outside the fragment the project's voxel stays.
                    if (s.x >= 0.0f && s.y >= 0.0f && s.z >= 0.0f && s.x < limit.x &&
                        s.y < limit.y && s.z < limit.z)
                    {
                        const uint8_t* from =
                            fragment.GetScanLinePtr(int(s.y), int(s.z), true) + bpv * int(s.x);
                        std::memcpy(row + bpv * uint64_t(i), from, bpv);
                    }
                }
            }
        }
        source = region;
    }

    // Leaves.
    const int first = layout.GetFirstLeafPath();
    const int last = m_blockCountPerFrame - 1;
    std::vector<std::set<int>> levels(size_t(std::max(h, 0)));
    const uint64_t blockBytes =
        bpv * uint64_t(blockSizeI.x) * uint64_t(blockSizeI.y) * uint64_t(blockSizeI.z);
    for (int i = first; i <= last && !Stopped(); ++i)
    {
        const glm::vec3 offset(layout.GetNodeOffset(i));
        Print(LogLevel::Info, "offset for path %d is %f, %f, %f", i, double(offset.x),
              double(offset.y), double(offset.z));
        if (glm::any(glm::lessThan(hi, offset)) || glm::any(glm::greaterThan(lo, offset + bs)))
        {
            continue;
        }
        const glm::vec3 a = glm::max(lo, offset);
        const glm::vec3 b = glm::min(hi, offset + bs);
        MemoryReservation reservation = output.GetReserver().MakeAReservation(4 * blockBytes);
        Raster block = output.GetBlockSynchronous(frame, i, reservation, false);
        const Raster piece = source.Crop(glm::ivec3(a - lo), glm::ivec3(b - a));
        block.Place(piece, glm::ivec3(a - offset));
        if (!HandOver(block, frame, i, reservation, true))
        {
            break;
        }
        size_t level = 0;
        for (int q = i; q != 0; ++level)
        {
            q = (q - 1) / 8;
            levels[level].insert(q);
        }
    }
    output.Wait();

    // Every node above the rewritten leaves, one level after the other.
    NodeMode mode;
    mode.blockBytes = blockBytes;
    mode.reservation = label ? 17 * blockBytes : 17 * blockBytes + (17 * blockBytes) / 255 + 16;
    mode.useOverhang = false;
    mode.useMode = false;
    mode.keep = true;
    mode.countProgress = false;
    for (const std::set<int>& paths : levels)
    {
        for (const int p : paths)
        {
            if (Stopped())
            {
                break;
            }
            QueueNode(p, frame, mode);
        }
        pool.WaitForAll();
        output.Wait();
    }
    percentage = 100.0f;
}
