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

inline uint8_t MaterialTag(int32_t material)
{
    return material >= 0 && material < kNoMaterial ? uint8_t(material) : kNoMaterial;
}
} // namespace MeshImport
