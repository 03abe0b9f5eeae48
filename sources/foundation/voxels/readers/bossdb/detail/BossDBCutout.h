#pragma once
#include "common/Result.h"
#include "foundation/voxels/raster/Raster.h"

#include <cstddef>
#include <glm/vec3.hpp>
#include <string>

namespace BossDBDetail
{
// Bytes of a box of `size` voxels of `type` with the rows packed, as a cut-out
// carries them; 0 when a size is not positive, the type is none, or the count
// does not fit one blosc buffer.
size_t CutoutBytes(Raster::DataType type, const glm::ivec3& size);

// The voxels of a cut-out answer (one blosc buffer of `bytes` bytes) as a raster
// of `type` and `size`: x fastest, then y, then z, rows packed one after another
// in the answer and padded to the raster's row stride. Fails when the body is no
// valid blosc buffer, does not hold exactly the box's bytes, or does not decompress.
Ve::Result<Raster> DecodeCutout(const void* body, size_t bytes, Raster::DataType type,
                                const glm::ivec3& size);
} // namespace BossDBDetail
