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
// A head pose looking along forward, its columns right, up, backward and position (the
// rotation Forward reads back); an up along forward falls back to the room's vertical.
inline glm::mat4 HeadOfCamera(const glm::vec3& position, const glm::vec3& forward,
                              const glm::vec3& up)
{
    const glm::vec3 f = glm::normalize(forward);
    glm::vec3 right = glm::cross(f, up);
    if (glm::length(right) < 1e-6f)
        right = glm::cross(f, glm::vec3(0.0f, 0.0f, 1.0f));
    if (glm::length(right) < 1e-6f)
        right = glm::vec3(1.0f, 0.0f, 0.0f);
    right = glm::normalize(right);
    glm::mat4 head(1.0f);
    head[0] = glm::vec4(right, 0.0f);
    head[1] = glm::vec4(glm::cross(right, f), 0.0f);
    head[2] = glm::vec4(-f, 0.0f);
    head[3] = glm::vec4(position, 1.0f);
    return head;
}
} // namespace KeyFrameView
