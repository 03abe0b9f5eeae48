#include "qeframework/qevr/IController.h"

#include "configsettings/ConfigManager.h"
#include "qeframework/qevr/RoomSpace.h"
#include "sharedconstants/SharedConstants.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace Qe::VR
{
namespace
{
// From the pointer pose of the hand controllers: the tip sits this far from the tracked
// origin, in the controller's own frame before the tilt.
const glm::vec3 kUntiltedTipOffset(0.0f, -0.03804136f, 0.07037652f);

// The fraction of the way a new pose moves the stored one. "controllerSmoothing" below 1
// (or not a number) would overshoot or poison the pose, so it counts as 1: no smoothing.
float SmoothingFactor()
{
    const float smoothing = ConfigManager::GetFloatVariable("controllerSmoothing");
    if (!std::isfinite(smoothing) || smoothing <= 1.0f)
    {
        return 1.0f;
    }
    return 1.0f / smoothing;
}

glm::mat4 RotationOnly(const glm::mat4& m)
{
    return glm::mat4(glm::mat3(m));
}

const std::vector<IController::Axis>& NoAxes()
{
    static const std::vector<IController::Axis> none;
    return none;
}

const std::vector<int32_t>& NoButtons()
{
    static const std::vector<int32_t> none;
    return none;
}
} // namespace

IController::IController(std::string name, int32_t deviceIndex)
    : m_name(std::move(name)), m_deviceIndex(deviceIndex)
{
}

IController::~IController() = default;

void IController::SetPosition(const glm::vec3& position)
{
    if (!IsFinite(position))
    {
        return;
    }
    const float a = SmoothingFactor();
    if (a == 1.0f || m_position == glm::vec3(0.0f))
    {
        m_position = position;
        return;
    }
    m_position += (position - m_position) * a;
}

void IController::SetOrientation(const glm::mat4& orientation)
{
    if (!IsFinite(orientation))
    {
        return;
    }
    const glm::mat4 target = RotationOnly(orientation);
    const float a = SmoothingFactor();
    if (a == 1.0f || m_orientation == glm::mat4(1.0f))
    {
        m_orientation = target;
        return;
    }
    const glm::quat from = glm::quat_cast(glm::mat3(m_orientation));
    const glm::quat to = glm::quat_cast(glm::mat3(target));
    m_orientation = glm::mat4(glm::mat3_cast(glm::slerp(from, to, a)));
}

const std::vector<IController::Axis>& IController::GetAxes()
{
    return NoAxes();
}

const std::vector<int32_t>& IController::GetButtonStates()
{
    return NoButtons();
}

glm::mat4 IController::GetPointerMatrix() const
{
    return m_orientation * TiltMatrix4;
}

glm::vec3 IController::GetTipPosition() const
{
    static const glm::vec3 tip = TiltMatrix3 * kUntiltedTipOffset;
    return glm::mat3(m_orientation) * tip + m_position;
}
} // namespace Qe::VR
