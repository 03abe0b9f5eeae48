#pragma once
// The corner and edge orders of the region box, shared by the handles that drag it and
// the drawing that marks them: an index means the same corner or edge in both.
#include <glm/vec3.hpp>

namespace RoiBox
{
// Corner i takes the maximum on x for bit 2, on y for bit 1, on z for bit 0.
inline glm::vec3 Corner(const glm::vec3& min, const glm::vec3& max, int i)
{
    return {(i & 4) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 1) ? max.z : min.z};
}

inline constexpr int kEdges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {7, 6}, {7, 5}, {7, 3},
                                      {6, 4}, {5, 4}, {2, 3}, {1, 3}, {1, 5}, {2, 6}};
} // namespace RoiBox
