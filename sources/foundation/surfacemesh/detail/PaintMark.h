#pragma once
#include <cstdint>

// Bit 7 of a vertex's tag byte, the top bit of its normal word: the vertex is painted for
// removal. Only the paint pass sets it; what is stored never carries it.
inline constexpr uint32_t kSurfaceMeshPaintMark = 0x80000000u;
