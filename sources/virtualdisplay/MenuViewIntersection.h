#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <limits>

// Where one pointing ray meets a panel of the virtual display (or the tablet). distance is
// the ray parameter of the hit, greater than 0 in front of the origin; the virtual display
// reports a miss with the lowest float, the tablet with 0. normalizedPosition is the hit
// in the panel's rectangle, each coordinate in [-1, 1] with (-1, -1) its lower-left
// corner, (0, 0) on a miss. view is the panel (15 for the tablet) and id the hand, 0 the
// primary controller, 1 the secondary.
struct MenuViewIntersection
{
    static constexpr float kMiss = std::numeric_limits<float>::lowest();

    float distance = kMiss;
    glm::vec2 normalizedPosition{0.0f};
    int32_t view = 0;
    int32_t id = 0;
};
