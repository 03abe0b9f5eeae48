#include "qeframework/qescene/Camera.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace Qe
{
namespace
{
// pi / 360 as a float: degrees of the full field of view to radians of its half.
constexpr float kHalfDegreeToRadian = 0.008726646f;
} // namespace

void Camera::GetFrustumTangents(float& left, float& right, float& top, float& bottom) const
{
    left = m_left;
    right = m_right;
    top = m_top;
    bottom = m_bottom;
}

float Camera::SetPerspective(float fovDegrees, float aspect)
{
    const float t = std::tan(fovDegrees * kHalfDegreeToRadian);
    m_top = t;
    m_bottom = t;
    m_aspect = aspect;
    m_left = t * aspect;
    m_right = t * aspect;
    return t * aspect;
}

void Camera::SetFrustumTangents(float left, float right, float top, float bottom)
{
    m_left = left;
    m_right = right;
    m_top = top;
    m_bottom = bottom;
    m_aspect = (left + right) / (top + bottom);
}

void Camera::SetClipPlanes(float nearDistance, float farDistance)
{
    m_near = nearDistance;
    m_far = farDistance;
}

void Camera::SetProjectionMatrix(const glm::mat4& projection)
{
    m_projection = projection;
}

void Camera::SetViewMatrix(const glm::mat4& worldToCamera)
{
    m_view = worldToCamera;
    m_cameraToWorld = glm::inverse(worldToCamera);
    m_position = glm::vec3(m_cameraToWorld[3]);
}

void Camera::SetUp(const glm::vec3& up)
{
    m_up = up;
}

void Camera::LookAt(const glm::vec3& target)
{
    m_target = target;
    m_backward = -glm::normalize(target - m_position);
}

void Camera::SetDirection(const glm::vec3& direction)
{
    m_backward = -glm::normalize(direction);
    m_target = m_position + direction;
}

void Camera::SetPosition(const glm::vec3& position)
{
    m_position = position;
    if (m_keepTarget)
    {
        m_backward = -glm::normalize(m_target - m_position);
    }
}

void Camera::UpdateProjectionMatrix()
{
    const float l = m_left;
    const float r = m_right;
    const float t = m_top;
    const float b = m_bottom;
    const float n = m_near;
    const float f = m_far;
    glm::mat4 m(1.0f);
    m[0][0] = 2.0f / (l + r);
    m[2][0] = (l - r) * (2.0f / (l + r)) * -0.5f;
    m[1][1] = 2.0f / (t + b);
    m[2][1] = (t - b) * (2.0f / (t + b)) * 0.5f;
    m[2][2] = (n + f) / (n - f);
    m[2][3] = -1.0f;
    m[3][2] = (f * -2.0f * n) / (f - n);
    m[3][3] = 0.0f;
    m_projection = m;
    UpdateViewMatrix();
}

void Camera::UpdateViewMatrix()
{
    const glm::vec3 right = glm::normalize(glm::cross(m_up, m_backward));
    const glm::vec3 trueUp = glm::cross(m_backward, right);
    const glm::mat4 rotation(glm::vec4(right, 0.0f), glm::vec4(trueUp, 0.0f),
                             glm::vec4(m_backward, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    m_viewRotation = glm::transpose(rotation);
    m_viewTranslation = glm::translate(glm::mat4(1.0f), -m_position);
    m_view = m_viewRotation * m_viewTranslation;
    m_cameraToWorld = glm::translate(glm::mat4(1.0f), m_position) * rotation;
}
} // namespace Qe
