#include "foundation/voxels/readers/bossdb/detail/BossDBCutout.h"

#include <blosc.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace BossDBDetail
{
size_t CutoutBytes(Raster::DataType type, const glm::ivec3& size)
{
    const uint64_t bytesPerVoxel = Raster::GetBytesPerVoxel(type);
    if (bytesPerVoxel == 0 || size.x <= 0 || size.y <= 0 || size.z <= 0)
        return 0;
    // Each factor is below 2^31, so every partial product is checked before it can wrap.
    uint64_t bytes = bytesPerVoxel;
    for (const int extent : {size.x, size.y, size.z})
    {
        bytes *= static_cast<uint64_t>(extent);
        if (bytes > static_cast<uint64_t>(BLOSC_MAX_BUFFERSIZE))
            return 0;
    }
    return static_cast<size_t>(bytes);
}

Ve::Result<Raster> DecodeCutout(const void* body, size_t bytes, Raster::DataType type,
                                const glm::ivec3& size)
{
    const size_t expected = CutoutBytes(type, size);
    if (expected == 0)
    {
        return Ve::Status::Error("the box cannot be carried by one cut-out");
    }
    size_t decoded = 0;
    if (body == nullptr || bytes < BLOSC_MIN_HEADER_LENGTH ||
        blosc_cbuffer_validate(body, bytes, &decoded) != 0)
    {
        return Ve::Status::Error("the answer of " + std::to_string(bytes) +
                                 " bytes is no valid blosc buffer");
    }
    if (decoded != expected)
    {
        return Ve::Status::Error("the answer decodes to " + std::to_string(decoded) +
                                 " bytes, the box has " + std::to_string(expected));
    }

    const size_t rowBytes = static_cast<size_t>(Raster::GetBytesPerVoxel(type)) * size.x;
    const size_t paddedRowBytes = (rowBytes + 3) / 4 * 4;
    const size_t rows = static_cast<size_t>(size.y) * static_cast<size_t>(size.z);
    std::shared_ptr<uint8_t[]> voxels;
    try
    {
        voxels = std::make_shared_for_overwrite<uint8_t[]>(paddedRowBytes * rows);
    }
    catch (const std::bad_alloc&)
    {
    }
    std::vector<uint8_t> packed;
    if (!voxels)
    {
        return Ve::Status::Error("no memory for " + std::to_string(paddedRowBytes * rows) +
                                 " bytes");
    }
    // Rows whose length is a multiple of 4 need no padding: decompress in place.
    uint8_t* target = voxels.get();
    if (paddedRowBytes != rowBytes)
    {
        packed.resize(expected);
        target = packed.data();
    }
    // The context form leaves blosc's process-wide state alone: other readers use it too.
    const int n = blosc_decompress_ctx(body, target, expected, 1);
    if (n < 0 || static_cast<size_t>(n) != expected)
    {
        return Ve::Status::Error("the blosc data are damaged");
    }
    if (paddedRowBytes != rowBytes)
    {
        for (size_t row = 0; row < rows; ++row)
        {
            uint8_t* destination = voxels.get() + row * paddedRowBytes;
            std::memcpy(destination, packed.data() + row * rowBytes, rowBytes);
            std::memset(destination + rowBytes, 0, paddedRowBytes - rowBytes);
        }
    }
    return Raster::ConstructFromData(type, size, std::move(voxels));
}
} // namespace BossDBDetail
