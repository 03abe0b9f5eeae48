// Moving voxels between rasters: clearing, cropping, placing, resampling.
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/raster/detail/RasterDetail.h"
#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <glm/vector_relational.hpp>
#include <vector>

using namespace RasterDetail;

namespace
{
// Source index of each of `n` target positions when `from` voxels are resampled
// to `n`: trunc(from / n * (i + 0.5)) in single precision.
std::vector<int> NearestIndices(int from, int n)
{
    std::vector<int> index(size_t(n > 0 ? n : 0));
    if (n <= 0)
    {
        return index;
    }
    const float ratio = float(from) / float(n);
    for (int i = 0; i < n; ++i)
    {
        index[size_t(i)] = std::min(int(ratio * (float(i) + 0.5f)), from - 1);
    }
    return index;
}
} // namespace

void Raster::Clear(const glm::ivec3& pos, const glm::ivec3& size)
{
    if (BoxIsMalformed(pos, size, "Can not clear region, out of bounds!"))
    {
        return;
    }
    VEASSERT(glm::all(glm::lessThanEqual(size + pos, GetSize())),
             "Can not clear region, out of bounds!");
    if (!glm::all(glm::lessThanEqual(size + pos, GetSize())))
    {
        return;
    }
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("Clear");
        return;
    }
    const uint64_t bpv = GetBytesPerVoxel();
    for (int z = pos.z; z < pos.z + size.z; ++z)
    {
        for (int y = pos.y; y < pos.y + size.y; ++y)
        {
            std::memset(GetScanLinePtr(y, z, true) + bpv * uint64_t(pos.x), 0,
                        bpv * uint64_t(size.x));
        }
    }
}

Raster Raster::Crop(const glm::ivec3& pos, const glm::ivec3& size) const
{
    Raster result = ConstructEmpty(m_dataType, size);
    // Out of bounds, the part that lies inside is still copied and the rest stays
    // zero, as if the raster were surrounded by empty voxels.
    if (!BoxIsMalformed(pos, size, "Can not crop, out of bounds!"))
    {
        VEASSERT(glm::all(glm::lessThanEqual(size + pos, GetSize())),
                 "Can not crop, out of bounds!");
    }
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("Crop");
        return result;
    }
    if (result.m_dataSize == 0 || m_dataSize == 0)
    {
        return result;
    }
    if (pos == glm::ivec3(0) && size == m_size)
    {
        std::memcpy(result.m_data.get(), m_data.get(), result.m_dataSize);
    }
    else
    {
        // Result coordinates whose source lies inside this raster: [lo, hi).
        glm::ivec3 lo, hi;
        for (int k = 0; k < 3; ++k)
        {
            const int64_t l = std::max<int64_t>(0, -int64_t(pos[k]));
            const int64_t h = std::min<int64_t>(size[k], int64_t(m_size[k]) - pos[k]);
            lo[k] = int(std::min<int64_t>(l, size[k]));
            hi[k] = int(std::max<int64_t>(h, lo[k]));
        }
        const uint64_t bpv = GetBytesPerVoxel();
        const uint64_t bytes = bpv * uint64_t(hi.x - lo.x);
        for (int z = lo.z; z < hi.z && bytes; ++z)
        {
            for (int y = lo.y; y < hi.y; ++y)
            {
                std::memcpy(result.GetScanLinePtr(y, z, true) + bpv * uint64_t(lo.x),
                            GetScanLinePtr(pos.y + y, pos.z + z, true) +
                                bpv * uint64_t(pos.x + lo.x),
                            bytes);
            }
        }
    }
    ReleasePages(m_data.get(), m_dataSize);
    return result;
}

void Raster::Place(const Raster& r, const glm::ivec3& pos)
{
    VEASSERT(r.m_dataType == m_dataType, "Different datatypes!");
    if (r.m_dataType != m_dataType ||
        BoxIsMalformed(pos, r.GetSize(), "Can not place, out of bounds!"))
    {
        return;
    }
    VEASSERT(glm::all(glm::lessThanEqual(r.GetSize() + pos, GetSize())),
             "Can not place, out of bounds!");
    if (r.m_dataSize == 0 || !m_data)
    {
        return;
    }
    if (pos == glm::ivec3(0) && r.m_size == m_size)
    {
        // memmove: a raster may be placed into itself.
        const uint64_t bytes = std::min(r.m_dataSize, m_dataSize);
        std::memmove(m_data.get(), r.m_data.get(), bytes);
        ReleasePages(m_data.get(), bytes);
        return;
    }
    if (!glm::all(glm::lessThanEqual(pos + r.m_size, m_size)))
    {
        return;
    }
    const uint64_t bpv = GetBytesPerVoxel();
    const uint64_t rowBytes = bpv * uint64_t(r.m_size.x);
    const uint64_t srcStride = r.StrideFromByteSize();
    const uint64_t dstStride = StrideFromByteSize();
    const uint64_t srcRows = uint64_t(r.m_size.y) * uint64_t(r.m_size.z);
    const uint64_t dstRows = uint64_t(m_size.y) * uint64_t(m_size.z);
    if (!RowsFit(r.m_dataSize, srcStride, rowBytes, srcRows) ||
        !RowsFit(m_dataSize, dstStride, GetScanLineSize(), dstRows))
    {
        ReportShortBuffer("Place");
        return;
    }
    for (int z = 0; z < r.m_size.z; ++z)
    {
        for (int y = 0; y < r.m_size.y; ++y)
        {
            const uint8_t* src =
                r.m_data.get() + (uint64_t(z) * uint64_t(r.m_size.y) + uint64_t(y)) * srcStride;
            uint8_t* dst =
                m_data.get() +
                (uint64_t(pos.z + z) * uint64_t(m_size.y) + uint64_t(pos.y + y)) * dstStride +
                bpv * uint64_t(pos.x);
            std::memmove(dst, src, rowBytes);
            if (m_fileMapped)
            {
                ReleasePages(dst, rowBytes);
                ThrottleWrites();
            }
        }
    }
}

void Raster::PlaceResized(const Raster& r, const glm::ivec3& pos, const glm::ivec3& size)
{
    VEASSERT(r.m_dataType == m_dataType, "Different datatypes!");
    if (r.m_dataType != m_dataType || BoxIsMalformed(pos, size, "Can not place, out of bounds!"))
    {
        return;
    }
    VEASSERT(glm::all(glm::lessThanEqual(size + pos, GetSize())), "Can not place, out of bounds!");
    if (!glm::all(glm::lessThanEqual(size + pos, GetSize())) || !m_data || !r.m_data)
    {
        return;
    }
    if (pos == glm::ivec3(0) && r.m_size == size && size == m_size)
    {
        const uint64_t bytes = std::min(r.m_dataSize, m_dataSize);
        std::memmove(m_data.get(), r.m_data.get(), bytes);
        ReleasePages(m_data.get(), bytes);
        return;
    }
    if (!r.HoldsPaddedRows() || !HoldsPaddedRows())
    {
        ReportShortBuffer("PlaceResized");
        return;
    }
    if (r.m_size.x <= 0 || r.m_size.y <= 0 || r.m_size.z <= 0)
    {
        return; // nothing to sample from
    }
    const std::vector<int> xs = NearestIndices(r.m_size.x, size.x);
    const std::vector<int> ys = NearestIndices(r.m_size.y, size.y);
    const std::vector<int> zs = NearestIndices(r.m_size.z, size.z);
    const uint64_t bpv = GetBytesPerVoxel();
    for (int z = 0; z < size.z; ++z)
    {
        for (int y = 0; y < size.y; ++y)
        {
            const uint8_t* src = r.GetScanLinePtr(ys[size_t(y)], zs[size_t(z)], true);
            uint8_t* dst = GetScanLinePtr(pos.y + y, pos.z + z, true) + bpv * uint64_t(pos.x);
            for (int x = 0; x < size.x; ++x)
            {
                std::memcpy(dst + bpv * uint64_t(x), src + bpv * uint64_t(xs[size_t(x)]), bpv);
            }
        }
    }
    ReleasePages(m_data.get(), m_dataSize);
}

void Raster::PlaceUpSampled(const Raster& r, const glm::ivec3& factor, const glm::ivec3& pos)
{
    if (factor == glm::ivec3(1, 1, 1))
    {
        Place(r, pos);
        return;
    }
    VEASSERT(r.m_dataType == m_dataType, "Different datatypes!");
    if (r.m_dataType != m_dataType ||
        BoxIsMalformed(pos, glm::ivec3(0), "Can not place, out of bounds!"))
    {
        return;
    }
    if (factor.x < 1 || factor.y < 1 || factor.z < 1)
    {
        VE_LOG_ERROR("Can not place, up-sampling factors must be at least 1: (%d, %d, %d)",
                     factor.x, factor.y, factor.z);
        return;
    }
    glm::ivec3 extent;
    for (int k = 0; k < 3; ++k)
    {
        const int64_t wanted = int64_t(factor[k]) * std::max(0, r.m_size[k]);
        extent[k] = int(std::max<int64_t>(0, std::min<int64_t>(m_size[k] - pos[k], wanted)));
    }
    if (r.m_dataSize == 0 || !m_data || extent.x == 0 || extent.y == 0 || extent.z == 0)
    {
        return;
    }
    const uint64_t bpv = GetBytesPerVoxel();
    const uint64_t srcStride = r.StrideFromByteSize();
    const uint64_t dstStride = StrideFromByteSize();
    if (!RowsFit(r.m_dataSize, srcStride, r.GetScanLineSize(),
                 uint64_t(r.m_size.y) * uint64_t(r.m_size.z)) ||
        !RowsFit(m_dataSize, dstStride, GetScanLineSize(), uint64_t(m_size.y) * uint64_t(m_size.z)))
    {
        ReportShortBuffer("PlaceUpSampled");
        return;
    }
    const uint64_t rowBytes = bpv * uint64_t(extent.x);
    for (int z = 0; z < extent.z; ++z)
    {
        for (int y = 0; y < extent.y; ++y)
        {
            const uint8_t* src = r.m_data.get() + (uint64_t(z / factor.z) * uint64_t(r.m_size.y) +
                                                   uint64_t(y / factor.y)) *
                                                      srcStride;
            uint8_t* dst =
                m_data.get() +
                (uint64_t(pos.z + z) * uint64_t(m_size.y) + uint64_t(pos.y + y)) * dstStride +
                bpv * uint64_t(pos.x);
            for (int x = 0; x < extent.x; ++x)
            {
                std::memcpy(dst + bpv * uint64_t(x), src + bpv * uint64_t(x / factor.x), bpv);
            }
            // Released and throttled once per written row rather than per voxel:
            // the same pages and the same pauses, without a system call per voxel.
            if (m_fileMapped)
            {
                ReleasePages(dst, rowBytes);
                ThrottleWrites();
            }
        }
    }
}

Raster Raster::Resize(const glm::ivec3& size, bool aligned) const
{
    Raster result = ConstructEmpty(m_dataType, size);
    if (size.x <= 0 || size.y <= 0 || size.z <= 0 || m_size.x <= 0 || m_size.y <= 0 ||
        m_size.z <= 0 || !m_data)
    {
        return result;
    }
    const uint64_t bpv = GetBytesPerVoxel();
    const uint64_t srcStride = aligned ? GetScanLineSizeAligned() : GetScanLineSize();
    const uint64_t dstStride = aligned ? result.GetScanLineSizeAligned() : result.GetScanLineSize();
    if (!RowsFit(m_dataSize, srcStride, GetScanLineSize(), uint64_t(m_size.y) * uint64_t(m_size.z)))
    {
        ReportShortBuffer("Resize");
        return result;
    }
    const std::vector<int> xs = NearestIndices(m_size.x, size.x);
    const std::vector<int> ys = NearestIndices(m_size.y, size.y);
    const std::vector<int> zs = NearestIndices(m_size.z, size.z);
    for (int z = 0; z < size.z; ++z)
    {
        for (int y = 0; y < size.y; ++y)
        {
            const uint8_t* src = m_data.get() + (uint64_t(zs[size_t(z)]) * uint64_t(m_size.y) +
                                                 uint64_t(ys[size_t(y)])) *
                                                    srcStride;
            uint8_t* dst =
                result.m_data.get() + (uint64_t(z) * uint64_t(size.y) + uint64_t(y)) * dstStride;
            for (int x = 0; x < size.x; ++x)
            {
                std::memcpy(dst + bpv * uint64_t(x), src + bpv * uint64_t(xs[size_t(x)]), bpv);
            }
        }
    }
    return result;
}

Raster Raster::MirrorY() const
{
    Raster result = ConstructEmpty(*this);
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("MirrorY");
        return result;
    }
    const uint64_t stride = GetScanLineSizeAligned();
    for (int z = 0; z < m_size.z && stride; ++z)
    {
        for (int y = 0; y < m_size.y; ++y)
        {
            std::memcpy(result.GetScanLinePtr(m_size.y - 1 - y, z, true),
                        GetScanLinePtr(y, z, true), stride);
        }
    }
    return result;
}
