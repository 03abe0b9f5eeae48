#pragma once
#include "common/VeApi.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <string>

class GeometryRenderer;

// A camera glyph at a pose: a wire pyramid from the lens (the position) along the camera's
// view direction (minus its Z axis) to a 16:9 frame, with a small mark on the frame's top
// edge, drawn as lines through the geometry renderer. The label is not drawn.
struct VE_API KeyFrameCameraMarker
{
    static constexpr float kDepth = 0.12f;
    static constexpr float kHalfWidth = 0.08f;
    static constexpr float kHalfHeight = 0.045f;
    static constexpr float kVertexSize = 0.002f;

    // Nothing without a renderer or without a bound project.
    static void Draw(GeometryRenderer* renderer, bool hasProject, const glm::vec3& position,
                     const glm::quat& orientation, const glm::ivec3& colour,
                     const std::string& label);
};
