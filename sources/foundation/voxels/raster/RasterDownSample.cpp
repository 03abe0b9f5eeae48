// Halving a raster for the next coarser octree level.
#include "foundation/voxels/raster/Raster.h"
#include "foundation/voxels/raster/detail/RasterDetail.h"
#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <cmath>
#include <glm/vector_relational.hpp>

using namespace RasterDetail;

namespace
{
// Where the halved rows go: result planes [zBegin, zEnd) of a halving whose result is
// `out` voxels, written into `dst` with the result's origin at `at`.
struct HalvedTarget
{
    Raster* dst;
    glm::ivec3 at;
    glm::ivec3 out;
    int zBegin;
    int zEnd;

    uint8_t* Row(int y, int z, uint64_t bpv) const
    {
        return dst->GetScanLinePtr(at.y + y, at.z + z, true) + bpv * uint64_t(at.x);
    }
};

// Calls row(rows, target) for every result row: the four source rows of its samples
// ((y0, z0), (y1, z0), (y0, z1), (y1, z1)). On an axis where the result coordinate is not
// below its limit, or that is not halved (its step is 1), the odd sample is the even one
// again.
template <class Row>
void ForEachHalvedRow(const Raster& src, const HalvedTarget& dst, const glm::ivec3& limit,
                      const glm::ivec3& step, Row row)
{
    const uint64_t bpv = src.GetBytesPerVoxel();
    for (int z = dst.zBegin; z < dst.zEnd; ++z)
    {
        const int z0 = step.z * z;
        const int z1 = z < limit.z && step.z == 2 ? z0 + 1 : z0;
        for (int y = 0; y < dst.out.y; ++y)
        {
            const int y0 = step.y * y;
            const int y1 = y < limit.y && step.y == 2 ? y0 + 1 : y0;
            const uint8_t* rows[4] = {
                src.GetScanLinePtr(y0, z0, true), src.GetScanLinePtr(y1, z0, true),
                src.GetScanLinePtr(y0, z1, true), src.GetScanLinePtr(y1, z1, true)};
            row(rows, dst.Row(y, z, bpv));
        }
    }
}

// Calls reduce(samples, target) for every result voxel, the eight samples in
// child order (x fastest, then y, then z), as ForEachHalvedRow pairs them.
template <class Reduce>
void ForEachHalvedVoxel(const Raster& src, const HalvedTarget& dst, const glm::ivec3& limit,
                        const glm::ivec3& step, Reduce reduce)
{
    const int outX = dst.out.x;
    const uint64_t bpv = src.GetBytesPerVoxel();
    ForEachHalvedRow(src, dst, limit, step,
                     [&](const uint8_t* const* rows, uint8_t* target)
                     {
                         for (int x = 0; x < outX; ++x)
                         {
                             const uint64_t a = bpv * uint64_t(step.x * x);
                             const uint64_t b = x < limit.x && step.x == 2 ? a + bpv : a;
                             const uint8_t* samples[8] = {rows[0] + a, rows[0] + b, rows[1] + a,
                                                          rows[1] + b, rows[2] + a, rows[2] + b,
                                                          rows[3] + a, rows[3] + b};
                             reduce(samples, target + bpv * uint64_t(x));
                         }
                     });
}

// Rounded mean of whole-number channels: round(sum / 8), halves away from zero.
template <class T, class Sum>
void MeanOfIntegers(const Raster& src, const HalvedTarget& dst, const glm::ivec3& limit,
                    const glm::ivec3& step, int channels)
{
    if (channels == 1 && step.x == 2)
    {
        // One channel halved along rows, as the pyramid of a conversion is: whole rows in one
        // loop the compiler vectorises, in half the time of one voxel at a time (reading the
        // source then sets the pace). Columns from the limit on average their even sample
        // with itself.
        const int outX = dst.out.x;
        const int pairs = std::clamp(limit.x, 0, outX);
        ForEachHalvedRow(src, dst, limit, step,
                         [outX, pairs](const uint8_t* const* rows, uint8_t* target)
                         {
                             // Loads through memcpy: rows need not be aligned for T.
                             auto at = [rows](int row, int x)
                             { return Sum(Load<T>(rows[row] + sizeof(T) * size_t(x))); };
                             for (int x = 0; x < pairs; ++x)
                             {
                                 const int a = 2 * x;
                                 const Sum sum = at(0, a) + at(0, a + 1) + at(1, a) + at(1, a + 1) +
                                                 at(2, a) + at(2, a + 1) + at(3, a) + at(3, a + 1);
                                 Store<T>(target + sizeof(T) * size_t(x), T((sum + 4) >> 3));
                             }
                             for (int x = pairs; x < outX; ++x)
                             {
                                 const int a = 2 * x;
                                 const Sum sum = 2 * (at(0, a) + at(1, a) + at(2, a) + at(3, a));
                                 Store<T>(target + sizeof(T) * size_t(x), T((sum + 4) >> 3));
                             }
                         });
        return;
    }
    ForEachHalvedVoxel(src, dst, limit, step,
                       [channels](const uint8_t* const* s, uint8_t* d)
                       {
                           for (int c = 0; c < channels; ++c)
                           {
                               const uint64_t at = uint64_t(c) * sizeof(T);
                               Sum sum = 0;
                               for (int l = 0; l < 8; ++l)
                               {
                                   sum += Load<T>(s[l] + at);
                               }
                               Store<T>(d + at, T((sum + 4) >> 3));
                           }
                       });
}

void MeanOfFloats(const Raster& src, const HalvedTarget& dst, const glm::ivec3& limit,
                  const glm::ivec3& step, int channels)
{
    ForEachHalvedVoxel(src, dst, limit, step,
                       [channels](const uint8_t* const* s, uint8_t* d)
                       {
                           for (int c = 0; c < channels; ++c)
                           {
                               const uint64_t at = uint64_t(c) * sizeof(float);
                               float sum = 0.0f;
                               for (int l = 0; l < 8; ++l)
                               {
                                   sum += Load<float>(s[l] + at);
                               }
                               // The coarser levels keep whole numbers, as the original samples
                               // were.
                               Store<float>(d + at, std::round(sum * 0.125f));
                           }
                       });
}

// The most frequent label of the eight; among equally frequent labels the one
// that reached that count first.
template <class Label>
void ModeOfLabels(const Raster& src, const HalvedTarget& dst, const glm::ivec3& limit,
                  const glm::ivec3& step)
{
    ForEachHalvedVoxel(src, dst, limit, step,
                       [](const uint8_t* const* s, uint8_t* d)
                       {
                           Label values[8];
                           int counts[8];
                           int distinct = 0;
                           Label best = 0;
                           int bestCount = 0;
                           for (int l = 0; l < 8; ++l)
                           {
                               const Label v = Load<Label>(s[l]);
                               int i = 0;
                               while (i < distinct && values[i] != v)
                               {
                                   ++i;
                               }
                               if (i == distinct)
                               {
                                   values[distinct] = v;
                                   counts[distinct++] = 0;
                               }
                               if (++counts[i] > bestCount)
                               {
                                   best = v;
                                   bestCount = counts[i];
                               }
                           }
                           Store<Label>(d, best);
                       });
}
// The halving of src by `step` into dst; limit as DownSample2X's border sets it.
void Halve(const Raster& src, const HalvedTarget& dst, const glm::ivec3& limit,
           const glm::ivec3& step, bool useMode)
{
    const TypeInfo info = InfoOf(src.GetDataType());
    if (useMode)
    {
        // Labels are the first 16 bits of a voxel; a one-byte voxel is its own label.
        if (src.GetBytesPerVoxel() == 1)
        {
            ModeOfLabels<uint8_t>(src, dst, limit, step);
        }
        else
        {
            ModeOfLabels<uint16_t>(src, dst, limit, step);
        }
        return;
    }
    switch (info.dataType)
    {
    case ProjectIO::UINT8:
        MeanOfIntegers<uint8_t, uint32_t>(src, dst, limit, step, info.channels);
        break;
    case ProjectIO::UINT16:
        MeanOfIntegers<uint16_t, uint32_t>(src, dst, limit, step, info.channels);
        break;
    case ProjectIO::UINT32:
        MeanOfIntegers<uint32_t, uint64_t>(src, dst, limit, step, info.channels);
        break;
    case ProjectIO::FLOAT:
        MeanOfFloats(src, dst, limit, step, info.channels);
        break;
    default:
        // Reported for every voxel until the report is set to be ignored.
        const int64_t voxels =
            int64_t(dst.out.x) * int64_t(dst.out.y) * int64_t(std::max(0, dst.zEnd - dst.zBegin));
        for (int64_t i = 0; i < voxels; ++i)
        {
            VEASSERT(false, "Data type not supported");
        }
        break;
    }
}
} // namespace

Raster Raster::DownSample2X(const glm::ivec3& border, bool useMode) const
{
    return DownSample2X(border, useMode, glm::bvec3(true));
}

Raster Raster::DownSample2X(const glm::ivec3& border, bool useMode, const glm::bvec3& halve) const
{
    const glm::ivec3 step(halve.x ? 2 : 1, halve.y ? 2 : 1, halve.z ? 2 : 1);
    Raster result = ConstructEmpty(m_dataType, m_size / step);
    if (result.m_dataSize == 0)
    {
        return result;
    }
    if (!HoldsPaddedRows())
    {
        ReportShortBuffer("DownSample2X");
        return result;
    }
    Halve(*this, HalvedTarget{&result, glm::ivec3(0), result.m_size, 0, result.m_size.z},
          result.m_size - border, step, useMode);
    return result;
}

bool Raster::DownSample2XInto(Raster& target, const glm::ivec3& at, const glm::ivec3& border,
                              bool useMode, int zBegin, int zEnd) const
{
    const glm::ivec3 out = m_size / 2;
    VEASSERT(target.m_dataType == m_dataType, "Different datatypes!");
    if (target.m_dataType != m_dataType ||
        BoxIsMalformed(at, out, "Can not place the halving, out of bounds!") || zBegin < 0 ||
        zEnd > out.z || zBegin > zEnd || !glm::all(glm::lessThanEqual(at + out, target.m_size)))
    {
        return false;
    }
    if (!HoldsPaddedRows() || !target.HoldsPaddedRows())
    {
        ReportShortBuffer("DownSample2XInto");
        return false;
    }
    if (out.x > 0 && out.y > 0)
    {
        Halve(*this, HalvedTarget{&target, at, out, zBegin, zEnd}, out - border, glm::ivec3(2),
              useMode);
    }
    return true;
}
