#pragma once
#include "interactiveobject/InteractiveObject.h"

#include <glm/glm.hpp>
#include <memory>
#include <string>

namespace MVD
{
// One row of a table as a scatter plot draws it. The default point is the empty slot.
struct VisualizationPoint
{
    glm::vec3 position{0.0f}; // 0..1 on each axis, 0 for an axis without a column
    glm::ivec4 color{0};      // RGBA, 0 to 255
    std::shared_ptr<InteractiveSphere> sphere;
    std::string text; // the description, made when the point is first hovered or selected
    std::string key;  // the row key
    bool isValid = false;

    // The same point: both real or both empty, with byte-wise equal keys.
    bool IsSamePoint(const VisualizationPoint& other) const
    {
        return isValid == other.isValid && key == other.key;
    }
};
} // namespace MVD
