#pragma once
// Independent views of a raster's bytes for the tests: addresses are computed
// here from the documented layout, not through the class.
#include "foundation/voxels/raster/Raster.h"
#include "support/MessageBoxScript.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace RasterTest
{
inline uint64_t PaddedStride(uint64_t bpv, int x)
{
    return (bpv * uint64_t(x) + 3) / 4 * 4;
}

inline const uint8_t* VoxelPtr(const Raster& r, int x, int y, int z)
{
    const uint64_t bpv = Raster::GetBytesPerVoxel(r.GetDataType());
    const glm::ivec3 s = r.GetSize();
    return r.GetData() + (uint64_t(z) * s.y + y) * PaddedStride(bpv, s.x) + bpv * x;
}

inline uint8_t* VoxelPtr(Raster& r, int x, int y, int z)
{
    return const_cast<uint8_t*>(VoxelPtr(static_cast<const Raster&>(r), x, y, z));
}

template <class T> T Get(const Raster& r, int x, int y, int z, int c = 0)
{
    T v;
    std::memcpy(&v, VoxelPtr(r, x, y, z) + c * sizeof(T), sizeof(T));
    return v;
}

template <class T> void Set(Raster& r, int x, int y, int z, int c, T v)
{
    std::memcpy(VoxelPtr(r, x, y, z) + c * sizeof(T), &v, sizeof(T));
}

// Random bytes in every voxel (padding stays zero).
inline void FillRandom(Raster& r, unsigned seed)
{
    std::mt19937 gen(seed);
    const uint64_t bpv = r.GetBytesPerVoxel();
    const glm::ivec3 s = r.GetSize();
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y)
            for (int x = 0; x < s.x; ++x)
                for (uint64_t b = 0; b < bpv; ++b)
                    VoxelPtr(r, x, y, z)[b] = uint8_t(gen());
}

// Voxels equal byte for byte.
inline bool SameVoxel(const Raster& a, glm::ivec3 pa, const Raster& b, glm::ivec3 pb)
{
    return std::memcmp(VoxelPtr(a, pa.x, pa.y, pa.z), VoxelPtr(b, pb.x, pb.y, pb.z),
                       a.GetBytesPerVoxel()) == 0;
}

inline std::string AssertText(const VeTest::MessageBoxScript& boxes, size_t i)
{
    const auto shown = boxes.Shown();
    return i < shown.size() ? shown[i].text : std::string("<no box>");
}

inline std::string Report(const std::string& message, const std::string& expression)
{
    return message + "\n" + expression + " - is false\n";
}
} // namespace RasterTest
