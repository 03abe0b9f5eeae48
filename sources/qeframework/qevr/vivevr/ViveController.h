#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/IController.h"

#include <array>
#include <cstdint>

namespace Platform
{
class OpenVRSystem;
struct OpenVRControllerState;
} // namespace Platform

namespace Qe::VR
{
// A hand controller of the OpenVR back end: buttons and axes read from the runtime's
// controller state whenever asked, haptic pulses sent from Update. Once its back end
// has gone (Detach) it no longer calls the runtime and keeps its last values.
class VE_API ViveController : public IController
{
public:
    // Haptic counters are microseconds; the runtime takes at most this many per pulse.
    static constexpr int32_t kMaxPulse = 3999;

    ViveController(std::string name, int32_t deviceIndex, Platform::OpenVRSystem* system);

    int32_t GetDeviceClass() const override { return HandController; }
    // Sends what the haptic counters hold: up to kMaxPulse per axis and frame.
    void Update(float frameTime) override;
    const std::vector<Axis>& GetAxes() override;
    const std::vector<int32_t>& GetButtonStates() override;
    // Adds a pulse of `duration` seconds x 1000 microseconds on axis 0 to 4.
    void TriggerHaptic(float duration, int32_t axis) override;

    void Detach() { m_detached = true; }
    bool IsDetached() const { return m_detached; }

protected:
    // Fills the lists from a state the runtime returned.
    virtual void ReadButtons(const Platform::OpenVRControllerState& state);
    virtual void ReadAxes(const Platform::OpenVRControllerState& state);

    std::vector<int32_t> m_buttonStates;
    std::vector<Axis> m_axes;

private:
    bool ReadState(Platform::OpenVRControllerState& state);

    Platform::OpenVRSystem* m_system = nullptr;
    bool m_detached = false;
    std::array<int32_t, 5> m_hapticCounters{};
};

// The Windows Mixed Reality controllers that IsWindowsMixedRealityController names:
// the same controller with their own button and axis layout.
class VE_API WindowsMRController : public ViveController
{
public:
    WindowsMRController(std::string name, int32_t deviceIndex, Platform::OpenVRSystem* system);

protected:
    void ReadButtons(const Platform::OpenVRControllerState& state) override;
    void ReadAxes(const Platform::OpenVRControllerState& state) override;
};

// A tracked device that is not a hand controller (the headset, a base station): a pose
// and its class, nothing more.
class VE_API ViveTrackedDevice : public IController
{
public:
    ViveTrackedDevice(std::string name, int32_t deviceIndex, int32_t deviceClass)
        : IController(std::move(name), deviceIndex), m_deviceClass(deviceClass)
    {
    }
    int32_t GetDeviceClass() const override { return m_deviceClass; }

private:
    int32_t m_deviceClass;
};
} // namespace Qe::VR
