#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Reading single voxel values back from rasters, for comparisons with what a fixture
// writer put in.
namespace ReaderTest
{
// Rasters never compute on half floats: decode the normal numbers and zero here.
inline float HalfToFloat(uint16_t h)
{
    const int exponent = (h >> 10) & 0x1f;
    const float mantissa = float(h & 0x3ff);
    const float magnitude = exponent == 0
                                ? mantissa * std::ldexp(1.0f, -24)
                                : (1.0f + mantissa / 1024.0f) * std::ldexp(1.0f, exponent - 15);
    return (h & 0x8000) ? -magnitude : magnitude;
}

// Channel `channel` of voxel (x, y, z), read as a T.
template <typename T> T At(const Raster& r, int x, int y, int z, int channel = 0)
{
    const int channels = int(r.GetBytesPerVoxel() / sizeof(T));
    T v;
    std::memcpy(&v, r.GetScanLinePtr(y, z, true) + (size_t(x) * channels + channel) * sizeof(T),
                sizeof(T));
    return v;
}
} // namespace ReaderTest
