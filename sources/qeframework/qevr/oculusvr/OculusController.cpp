#include "qeframework/qevr/oculusvr/OculusController.h"

#include <algorithm>
#include <cmath>

namespace Qe::VR
{
using namespace Platform;

namespace
{
// The longest pulse a caller can queue, in seconds: beyond it the counter would overflow.
constexpr float kMaxHapticSeconds = 3600.0f;

int32_t State(bool pressed, bool touched)
{
    return (pressed ? IController::kPressed : 0) + (touched ? IController::kTouched : 0);
}
} // namespace

OculusController::OculusController(std::string name, std::shared_ptr<OculusRuntime> runtime,
                                   OculusSession session)
    : IController(std::move(name), 1), m_axes(3, Axis(0.0f, 0.0f)), m_buttonStates(6, 0),
      m_runtime(std::move(runtime)), m_session(session)
{
}

const std::vector<int32_t>& OculusController::GetButtonStates()
{
    const OculusInputState& s = m_inputState;
    const int h = Hand();
    const bool right = m_isRight;
    const uint32_t upper = right ? kOculusButtonB : kOculusButtonY;
    const uint32_t upperTouch = right ? kOculusTouchB : kOculusTouchY;
    const uint32_t lower = right ? kOculusButtonA : kOculusButtonX;
    const uint32_t thumb = right ? kOculusButtonRThumb : kOculusButtonLThumb;
    const uint32_t thumbTouch = right ? kOculusTouchRThumb : kOculusTouchLThumb;
    const uint32_t triggerTouch = right ? kOculusTouchRIndexTrigger : kOculusTouchLIndexTrigger;

    m_buttonStates[0] = State(s.buttons & upper, s.touches & upperTouch);
    m_buttonStates[1] = State(s.buttons & lower, false);
    m_buttonStates[2] = State(s.handTrigger[h] > kHandTriggerPressed, false);
    m_buttonStates[3] = State(s.buttons & thumb, s.touches & thumbTouch);
    m_buttonStates[4] = State(s.indexTrigger[h] > kIndexTriggerPressed, s.touches & triggerTouch);
    m_buttonStates[5] = State(s.buttons & kOculusButtonEnter, false);
    return m_buttonStates;
}

const std::vector<IController::Axis>& OculusController::GetAxes()
{
    const int h = Hand();
    m_axes[0] = Axis(m_inputState.thumbstick[h].x, m_inputState.thumbstick[h].y);
    m_axes[1] = Axis(m_inputState.indexTrigger[h], 0.0f);
    m_axes[2] = Axis(m_inputState.handTrigger[h], 0.0f);
    return m_axes;
}

void OculusController::TriggerHaptic(float duration, int32_t index)
{
    if (index < 0 || index >= int32_t(m_hapticCounters.size()))
    {
        return;
    }
    if (!std::isfinite(duration) || duration <= 0.0f)
    {
        duration = 0.0f;
    }
    m_hapticCounters[size_t(index)] = int32_t(std::min(duration, kMaxHapticSeconds) * 1000.0f);
}

void OculusController::Update(float frameTime)
{
    if (m_detached || !m_session)
    {
        return;
    }
    const OculusControllerType touch =
        m_isRight ? OculusControllerType::RTouch : OculusControllerType::LTouch;
    int32_t& counter = m_hapticCounters[0];
    if (counter > 0)
    {
        m_runtime->ovr_SetControllerVibration(m_session, touch, 0.0f, 255.0f);
        const float step = std::isfinite(frameTime) ? std::clamp(frameTime, 0.0f, 1.0f) : 0.0f;
        counter += int32_t(step * -100000.0f);
    }
    else
    {
        m_runtime->ovr_SetControllerVibration(m_session, touch, 0.0f, 0.0f);
    }
}
} // namespace Qe::VR
