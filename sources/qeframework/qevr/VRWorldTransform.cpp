#include "qeframework/qevr/VRWorldTransform.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <limits>

namespace Qe
{
namespace
{
const glm::vec3 kVertical(0.0f, 0.0f, 1.0f);

// dt x 1000 truncated toward zero, held inside the counter's range: the counter keeps
// growing while no move runs and must not overflow in a long session.
int32_t AddMilliseconds(int32_t elapsed, float dtSeconds)
{
    // The product is taken in float, as frame times are.
    const float product = dtSeconds * 1000.0f;
    const double ms = std::trunc(double(product));
    const double sum = double(elapsed) + (std::isnan(ms) ? 0.0 : ms);
    constexpr double kMax = std::numeric_limits<int32_t>::max();
    constexpr double kMin = std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum > kMax ? kMax : (sum < kMin ? kMin : sum));
}
} // namespace

void VRWorldTransform::RebuildRotation()
{
    m_rotation = glm::rotate(glm::mat4(1.0f), m_angle, kVertical);
    m_inverseRotation = glm::rotate(glm::mat4(1.0f), -m_angle, kVertical);
}

void VRWorldTransform::SetRotation(float angle)
{
    m_angle = angle;
    RebuildRotation();
}

glm::mat4 VRWorldTransform::GetMatrix() const
{
    return m_rotation * m_base;
}

glm::vec3 VRWorldTransform::TransformPoint(const glm::vec3& p) const
{
    return glm::vec3(m_rotation * glm::vec4(p, 1.0f)) + m_translation;
}

glm::vec3 VRWorldTransform::InverseTransformPoint(const glm::vec3& p) const
{
    return glm::vec3(m_inverseRotation * glm::vec4(p - m_translation, 1.0f));
}

glm::mat4 VRWorldTransform::TransformPose(const glm::mat4& m, const glm::vec3& p) const
{
    return glm::translate(glm::mat4(1.0f), TransformPoint(p)) * m_rotation * m;
}

glm::mat4 VRWorldTransform::ApplyInverseRotation(const glm::mat4& m) const
{
    return m_inverseRotation * m;
}

void VRWorldTransform::AnimateTo(const glm::vec3& targetTranslation)
{
    m_moveStart = m_translation;
    m_moveTarget = targetTranslation;
    m_translationMoving = true;
    m_elapsed = 0;
}

void VRWorldTransform::AnimateRotationTo(float targetAngle)
{
    m_rotationStart = m_angle;
    m_rotationTarget = targetAngle;
    m_rotationMoving = true;
    m_elapsed = 0;
}

void VRWorldTransform::StopAnimation()
{
    m_translationMoving = false;
    m_rotationMoving = false;
}

void VRWorldTransform::UpdateAnimation(float dtSeconds)
{
    m_elapsed = AddMilliseconds(m_elapsed, dtSeconds);
    if (m_translationMoving)
    {
        if (m_elapsed > kMoveMilliseconds)
        {
            m_elapsed = kMoveMilliseconds;
            m_translationMoving = false;
        }
        const float t = float(m_elapsed) / float(kMoveMilliseconds);
        m_translation = m_moveStart + (m_moveTarget - m_moveStart) * t;
    }
    if (m_rotationMoving)
    {
        if (m_elapsed > kMoveMilliseconds)
        {
            m_elapsed = kMoveMilliseconds;
            m_rotationMoving = false;
        }
        const float t = float(m_elapsed) / float(kMoveMilliseconds);
        // The unit direction is interpolated, not the angle, so the turn takes the
        // shorter way round.
        const float s = m_rotationStart;
        const float e = m_rotationTarget;
        m_angle = std::atan2(std::sin(s) + (std::sin(e) - std::sin(s)) * t,
                             std::cos(s) + (std::cos(e) - std::cos(s)) * t);
        RebuildRotation();
    }
}
} // namespace Qe
