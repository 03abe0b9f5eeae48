#include "foundation/swcmanager/tracing/RotationBetweenVectors.h"

#include <cmath>
#include <glm/geometric.hpp>

glm::quat RotationBetweenVectors(glm::vec3 from, glm::vec3 to)
{
    const glm::quat identity(1.0f, 0.0f, 0.0f, 0.0f);
    const float lengthFrom = glm::length(from);
    const float lengthTo = glm::length(to);
    if (!(lengthFrom > 0.0f) || !(lengthTo > 0.0f) || !std::isfinite(lengthFrom) ||
        !std::isfinite(lengthTo))
        return identity;
    const glm::vec3 a = from / lengthFrom;
    const glm::vec3 b = to / lengthTo;
    const float d = glm::dot(a, b);
    const float k = std::sqrt(2.0f + 2.0f * d);
    // Near opposite the cross product vanishes and the division loses every digit.
    if (!(k > 1e-6f))
    {
        glm::vec3 axis = glm::cross(glm::vec3(1.0f, 0.0f, 0.0f), a);
        if (glm::dot(axis, axis) < 1e-6f)
            axis = glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), a);
        axis = glm::normalize(axis);
        return glm::quat(0.0f, axis.x, axis.y, axis.z);
    }
    const glm::vec3 v = glm::cross(a, b) / k;
    return glm::quat(k * 0.5f, v.x, v.y, v.z);
}
