#pragma once
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

// How a key-frame pose turns the view.
namespace KeyFrameView
{
// The rotation applied to (0, 0, -1).
inline glm::vec3 Forward(const glm::quat& q)
{
    return glm::vec3(-2.0f * (q.w * q.y + q.x * q.z), 2.0f * (q.w * q.x - q.y * q.z),
                     2.0f * (q.x * q.x + q.y * q.y) - 1.0f);
}

// The room's turn that faces the forward direction; a vertical direction has none, and
// the room keeps its current angle.
inline float Yaw(const glm::vec3& forward, float current)
{
    if (forward.x == 0.0f && forward.y == 0.0f)
        return current;
    return std::atan2(forward.y, forward.x);
}
} // namespace KeyFrameView
