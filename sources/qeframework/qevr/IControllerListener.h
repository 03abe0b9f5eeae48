#pragma once
#include "common/VeApi.h"
#include "qeframework/qevr/IController.h"

#include <cstdint>

namespace Qe::VR
{
// Receives the controller events a VR back end delivers during its PollEvents, in the
// order they happened. `other` is the controller of the other hand (may be empty);
// `button` is an IController::Button.
class VE_API IControllerListener
{
public:
    virtual ~IControllerListener() = default;

    virtual void OnButtonPress(IControllerPtr controller, IControllerPtr other, int32_t button) = 0;
    virtual void OnButtonUnpress(IControllerPtr controller, IControllerPtr other,
                                 int32_t button) = 0;
    virtual void OnButtonTouch(IControllerPtr controller, IControllerPtr other, int32_t button) = 0;
    virtual void OnButtonUntouch(IControllerPtr controller, IControllerPtr other,
                                 int32_t button) = 0;
    // The set of devices changed: the back end's device list and its two hands (either
    // may be empty); the listener marks the second as the right hand.
    virtual void OnControllersChanged(const IControllerList& devices, IControllerPtr first,
                                      IControllerPtr second) = 0;
};
} // namespace Qe::VR
