#pragma once
// Rasters from the reference scripts' byte arrays (x fastest, no padding) and back.
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <cstring>
#include <glm/vec3.hpp>
#include <vector>

namespace AutoCountingTest
{
inline Raster RasterOfBytes(const std::vector<uint8_t>& bytes, const glm::ivec3& size)
{
    Raster raster = Raster::ConstructEmpty(Raster::R8, size);
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            std::memcpy(raster.GetScanLinePtr(y, z, true),
                        bytes.data() + (size_t(z) * size.y + size_t(y)) * size.x, size_t(size.x));
    return raster;
}

inline uint8_t At(const Raster& raster, int x, int y, int z)
{
    return raster.GetScanLinePtr(y, z, true)[x];
}

inline std::vector<glm::vec3> PointsOfFloats(const std::vector<uint8_t>& bytes)
{
    std::vector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.data(), f.size() * 4);
    std::vector<glm::vec3> points;
    for (size_t i = 0; i + 2 < f.size(); i += 3)
        points.emplace_back(f[i], f[i + 1], f[i + 2]);
    return points;
}
} // namespace AutoCountingTest
