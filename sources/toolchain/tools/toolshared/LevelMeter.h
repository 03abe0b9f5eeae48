#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>

class GeometryRenderer;

// The microphone's level beside the controller tip, as the recording tools draw it: five
// bars side by side along the controller's X axis, hanging along minus its Z axis, each a
// line from the base colour to the end colour.
struct VE_API LevelMeter
{
    static constexpr int kBars = 5;
    static constexpr float kSpacing = 0.025f;
    static constexpr float kMaximum = 0.1f;
    static constexpr float kVertexSize = 0.01f;

    // Bar i's length for a capture level: the level (at least 1) times the bar's weight plus
    // a millimetre, at most 10 cm.
    static float BarLength(int level, int bar);
    // The bars at `tip` with the controller's axes (columns 0 and 2 of `axes` used).
    static void Draw(GeometryRenderer& renderer, const glm::vec3& tip, const glm::mat4& axes,
                     int level, const glm::ivec4& baseColour, const glm::ivec4& endColour);
};
