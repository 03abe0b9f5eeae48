#pragma once
#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

namespace MeshImport
{
// A planar polygon cut into its n - 2 triangles (corner numbers, in the polygon's winding)
// by clipping ears in the plane of its normal, so that concave polygons keep their area.
// Polygons without a normal (all corners in a line) and very large ones are cut as fans.
std::vector<std::array<uint32_t, 3>> CutPolygon(const std::vector<glm::vec3>& corners);
} // namespace MeshImport
