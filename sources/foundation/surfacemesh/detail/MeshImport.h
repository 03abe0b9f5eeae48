#pragma once
#include "common/Result.h"

#include <algorithm>
#include <cstdint>
#include <string>

// What the mesh file importers share.
namespace MeshImport
{
// The tag byte of a vertex whose face has no material (or one past what the tag holds).
inline constexpr uint8_t kNoMaterial = 127;

inline Ve::Status Failed(const std::string& file, const std::string& reason)
{
    return Ve::Status::Error(file + ": " + reason);
}

// A colour channel of 0..1 as a byte, rounded.
inline uint8_t ColorByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Whether a material image is small enough to be read as a layer of the material texture:
// at most 16384 pixels a side and 2^26 pixels in all.
inline bool FitsTexture(uint64_t width, uint64_t height)
{
    return width > 0 && height > 0 && width <= 16384 && height <= 16384 &&
           width * height <= (uint64_t(1) << 26);
}

inline uint8_t MaterialTag(int32_t material)
{
    return material >= 0 && material < kNoMaterial ? uint8_t(material) : kNoMaterial;
}
} // namespace MeshImport
