#include "interactiveobject/InteractiveObject.h"

#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

void InteractiveObject::SetTransform(const glm::vec3& position, const glm::mat4& rotation)
{
    m_position = position;
    m_rotation = rotation;
    VEASSERT(m_rotation[3][3] == 1.0f, "RotationMatrix[3].w is not equal to 1.0");
}

glm::mat4 InteractiveBox::GetModelMatrix() const
{
    const glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(m_scale));
    return glm::translate(glm::mat4(1.0f), m_position) * m_rotation * scale;
}

void InteractiveBox::SetFromMatrix(const glm::mat4& matrix)
{
    m_scale = (glm::length(glm::vec3(matrix[0])) + glm::length(glm::vec3(matrix[1])) +
               glm::length(glm::vec3(matrix[2]))) /
              3.0f;
    m_position = glm::vec3(matrix[3]);
    for (int c = 0; c < 3; ++c)
        m_rotation[c] = matrix[c] / m_scale;
    m_rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
}

bool InteractiveBox::Contains(const glm::vec3& point, float tolerance) const
{
    const glm::vec3 half = m_size * 0.5f;
    const glm::mat4 local = glm::inverse(GetModelMatrix() * glm::translate(glm::mat4(1.0f), half));
    const glm::vec3 p = glm::vec3(local * glm::vec4(point, 1.0f));
    const glm::vec3 q = glm::abs(p) - half;
    const float outside = glm::length(glm::max(q, glm::vec3(0.0f)));
    const float inside = std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f);
    const float distance = outside + inside - 0.05f;
    return tolerance >= distance;
}

glm::mat4 InteractiveSphere::GetModelMatrix() const
{
    return glm::translate(glm::mat4(1.0f), m_position) * m_rotation;
}

void InteractiveSphere::SetFromMatrix(const glm::mat4& matrix)
{
    for (int c = 0; c < 3; ++c)
        m_rotation[c] = matrix[c];
    m_rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    m_position = glm::vec3(matrix[3]);
}

bool InteractiveSphere::Contains(const glm::vec3& point, float tolerance) const
{
    return m_enabled && glm::distance(point, m_position) < m_radius + tolerance;
}
