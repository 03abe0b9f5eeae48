#include "qeframework/qevr/vivevr/ViveController.h"

#include "platform/OpenVRRuntime.h"
#include "qeframework/qeassert/VeAssert.h"

#include <algorithm>
#include <cmath>

namespace Qe::VR
{
namespace
{
using Platform::OpenVRControllerState;

// The longest pulse a caller can queue, in seconds: beyond it the counter would overflow.
constexpr float kMaxHapticSeconds = 3600.0f;

bool Bit(uint64_t mask, int bit)
{
    return (mask >> bit) & 1u;
}

// 2 when pressed, plus 1 when touched.
int32_t State(bool pressed, bool touched)
{
    return (pressed ? IController::kPressed : 0) + (touched ? IController::kTouched : 0);
}

int32_t StateOfBit(const OpenVRControllerState& state, int bit)
{
    return State(Bit(state.buttonPressed, bit), Bit(state.buttonTouched, bit));
}

IController::Axis AxisOf(const OpenVRControllerState& state, int axis)
{
    return {state.axis[axis].x, state.axis[axis].y};
}
} // namespace

ViveController::ViveController(std::string name, int32_t deviceIndex,
                               Platform::OpenVRSystem* system)
    : IController(std::move(name), deviceIndex), m_buttonStates(5, 0),
      m_axes(Platform::kOpenVRAxisCount, Axis(0.0f, 0.0f)), m_system(system)
{
}

bool ViveController::ReadState(OpenVRControllerState& state)
{
    if (m_detached || !m_system)
    {
        return false;
    }
    return m_system->GetControllerState(uint32_t(m_deviceIndex), state);
}

const std::vector<IController::Axis>& ViveController::GetAxes()
{
    OpenVRControllerState state;
    if (ReadState(state))
    {
        ReadAxes(state);
    }
    return m_axes;
}

const std::vector<int32_t>& ViveController::GetButtonStates()
{
    OpenVRControllerState state;
    if (ReadState(state))
    {
        ReadButtons(state);
    }
    return m_buttonStates;
}

void ViveController::ReadButtons(const OpenVRControllerState& state)
{
    static constexpr int kBits[5] = {1, 7, 2, 32, 33};
    for (int i = 0; i < 5; ++i)
    {
        m_buttonStates[i] = StateOfBit(state, kBits[i]);
    }
}

void ViveController::ReadAxes(const OpenVRControllerState& state)
{
    for (uint32_t i = 0; i < Platform::kOpenVRAxisCount; ++i)
    {
        m_axes[i] = AxisOf(state, int(i));
    }
}

void ViveController::TriggerHaptic(float duration, int32_t axis)
{
    const bool valid = axis >= 0 && axis < int32_t(Platform::kOpenVRAxisCount);
    VEASSERT(valid, "(axis >= 0) && (axis < vr::k_unControllerStateAxisCount)");
    if (!valid)
    {
        return;
    }
    if (!std::isfinite(duration) || duration <= 0.0f)
    {
        duration = 0.0f;
    }
    m_hapticCounters[axis] = int32_t(std::min(duration, kMaxHapticSeconds) * 1000.0f);
}

void ViveController::Update(float /*frameTime*/)
{
    for (uint32_t axis = 0; axis < m_hapticCounters.size(); ++axis)
    {
        int32_t& counter = m_hapticCounters[axis];
        if (counter == 0)
        {
            continue;
        }
        const int32_t pulse = std::min(counter, kMaxPulse);
        counter -= pulse;
        if (!m_detached && m_system)
        {
            m_system->TriggerHapticPulse(uint32_t(m_deviceIndex), axis, uint16_t(pulse));
        }
    }
}

WindowsMRController::WindowsMRController(std::string name, int32_t deviceIndex,
                                         Platform::OpenVRSystem* system)
    : ViveController(std::move(name), deviceIndex, system)
{
    m_axes.assign(3, Axis(0.0f, 0.0f));
}

void WindowsMRController::ReadButtons(const OpenVRControllerState& state)
{
    const uint64_t p = state.buttonPressed;
    const uint64_t t = state.buttonTouched;
    m_buttonStates[0] = StateOfBit(state, 7);
    // The lower face button is the stick's click while the menu button is up.
    m_buttonStates[1] = State(Bit(p, 32) && !Bit(p, 7), Bit(t, 32) && !Bit(t, 7));
    m_buttonStates[2] = StateOfBit(state, 2);
    m_buttonStates[3] = StateOfBit(state, 34);
    m_buttonStates[4] = StateOfBit(state, 33);
}

void WindowsMRController::ReadAxes(const OpenVRControllerState& state)
{
    m_axes[0] = AxisOf(state, 2);
    m_axes[1] = AxisOf(state, 1);
    m_axes[2] = AxisOf(state, 3);
}
} // namespace Qe::VR
