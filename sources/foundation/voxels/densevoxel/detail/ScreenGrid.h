#pragma once
#include <cstdint>
#include <vector>

// The screen grid through which every block is ray-marched: vertices of four floats
// (position x, y in the target; screen position u, v), rows outer, columns inner.
namespace ScreenGrid
{
// With coefficient 1 the regular grid over -1..1; above 1 the positions are pulled
// together so that the screen centre covers more of the target (foveation). The border
// is widened so that the target's edge stays covered.
std::vector<float> BuildGrid(int columns, int rows, float coefficient);
// Two triangles per cell as 16-bit indices (columns x rows must not exceed 65536).
std::vector<uint16_t> BuildIndices(int columns, int rows);
// The two triangles of the grid's corners: the regular grid is affine, so they carry the
// same screen positions to every pixel with a hundredth of a software renderer's
// per-triangle setup.
std::vector<uint16_t> BuildCornerIndices(int columns, int rows);
} // namespace ScreenGrid
