#pragma once
#include "common/VeApi.h"

#include <array>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace Qe
{
// The view volume of a (view-)projection matrix as six planes (unit normal and offset,
// inside where n.p + w >= 0) and its eight corners, in the space the matrix maps from.
struct VE_API Frustum
{
    // Left, right, bottom, top, near, far.
    std::array<glm::vec4, 6> planes{};
    // Corner i lies on the right plane when bit 0 is set (else the left), the top when
    // bit 1 is set (else the bottom), the far when bit 2 is set (else the near).
    std::array<glm::vec3, 8> corners{};

    static Frustum FromMatrix(const glm::mat4& m);

    // False when the whole box lies behind one plane or the whole frustum beyond one
    // face of the box; a plane that is not a number hides everything.
    bool IntersectsBox(const glm::vec3& boxMin, const glm::vec3& boxMax) const;
};
} // namespace Qe
