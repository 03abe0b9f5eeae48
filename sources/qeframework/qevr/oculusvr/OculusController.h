#pragma once
#include "common/VeApi.h"
#include "platform/OculusRuntime.h"
#include "qeframework/qevr/IController.h"

#include <array>
#include <memory>

namespace Qe::VR
{
// A Touch controller of the Oculus back end. It reads the hand's fields (right when
// GetIsRight) of the input state the back end gives it each frame, and vibrates from
// Update while its first haptic counter runs. Once its back end has gone (Detach) it no
// longer calls the runtime.
class VE_API OculusController : public IController
{
public:
    // A trigger counts as pressed above these values.
    static constexpr float kIndexTriggerPressed = 0.1f;
    static constexpr float kHandTriggerPressed = 0.3f;

    OculusController(std::string name, std::shared_ptr<Platform::OculusRuntime> runtime,
                     Platform::OculusSession session);

    int32_t GetDeviceClass() const override { return HandController; }
    void Update(float frameTime) override;
    // Six entries: B/Y, A/X, hand trigger, thumbstick, index trigger, Enter.
    const std::vector<int32_t>& GetButtonStates() override;
    // The thumbstick (x, y), (index trigger, 0), (hand trigger, 0).
    const std::vector<Axis>& GetAxes() override;
    // Counter `index` (0 to 4) = duration x 1000; only counter 0 vibrates.
    void TriggerHaptic(float duration, int32_t index) override;

    void SetInputState(const Platform::OculusInputState& state) { m_inputState = state; }
    void Detach() { m_detached = true; }

private:
    int Hand() const { return m_isRight ? 1 : 0; }

    std::vector<Axis> m_axes;
    std::vector<int32_t> m_buttonStates;
    Platform::OculusInputState m_inputState;
    std::array<int32_t, 5> m_hapticCounters{};
    std::shared_ptr<Platform::OculusRuntime> m_runtime;
    Platform::OculusSession m_session = nullptr;
    bool m_detached = false;
};
} // namespace Qe::VR
