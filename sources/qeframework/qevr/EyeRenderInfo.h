#pragma once
#include <cstdint>
#include <glm/glm.hpp>

namespace Qe::VR
{
// How to render one eye, filled by IVR::BeginEye. Room space, metres.
struct EyeRenderInfo
{
    // The eye's render target in pixels.
    int32_t m_width = 0;
    int32_t m_height = 0;
    // Orientation of the eye (translation column (0, 0, 0, 1)); the eye looks along its
    // -z axis with +y up.
    glm::mat4 m_rotation{1.0f};
    glm::vec3 m_position{0.0f};
    // Positive half-angle tangents of the frustum: left, right, up, down.
    float m_tangents[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
} // namespace Qe::VR
