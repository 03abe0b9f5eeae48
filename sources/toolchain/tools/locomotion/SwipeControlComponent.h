#pragma once
#include "common/VeApi.h"
#include "toolchain/components/SwipeControl.h"

#include <cstdint>
#include <memory>

class SwipeMover;
class ThumbstickMover;
class TouchpadMover;

// Moves the user with the controller of its tool's hand: snap turns, free flight and the
// teleport aim of the same tool, through the mover that matches the running headset's
// controllers (a thumbstick for Oculus and Reverb headsets, a touch pad otherwise), chosen
// at the first update with a headset in use and again whenever the headset reports another
// type. Nothing happens without a headset in use.
class VE_API SwipeControlComponent : public SwipeControl
{
public:
    explicit SwipeControlComponent(Tool* tool);
    ~SwipeControlComponent() override;

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    bool OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    void Update(float seconds) override;

    bool UsesThumbstick() const override;
    void CancelMovement() override;

    SwipeMover* GetActiveMover() const { return m_current.get(); }
    ThumbstickMover& GetThumbstickMover() const { return *m_thumbstickMover; }
    TouchpadMover& GetTouchpadMover() const { return *m_touchpadMover; }

private:
    // -1: no type seen yet, so the first update with a headset always chooses.
    int32_t m_controllerType = -1;
    std::shared_ptr<SwipeMover> m_current;
    std::shared_ptr<ThumbstickMover> m_thumbstickMover;
    std::shared_ptr<TouchpadMover> m_touchpadMover;
};
