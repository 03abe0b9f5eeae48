#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Qe::VR
{
// A tracked device of a VR back end (hand controller, headset, base station) as the
// tools see it: its pose in room space, its buttons and axes, and haptics. Back ends
// write poses only through SetPosition and SetOrientation, which smooth them with the
// setting "controllerSmoothing". Shared between the back end's device list and the
// tools; used on the thread that owns the window.
class VE_API IController
{
public:
    // Indices into GetButtonStates, and the button of listener events.
    enum Button : int32_t
    {
        Menu = 0,       // upper face or menu button
        FaceButton = 1, // lower face button (A/X)
        Grip = 2,
        Touchpad = 3, // thumbstick or touchpad click
        Trigger = 4,
        SystemMenu = 5, // Oculus only
        Other = 6,
    };

    // Results of GetDeviceClass.
    enum DeviceClass : int32_t
    {
        Unspecified = 0,
        Headset = 1,
        HandController = 2,
        TrackingReference = 3,
    };

    // Bits of a button state.
    static constexpr int32_t kTouched = 1;
    static constexpr int32_t kPressed = 2;

    using Axis = std::pair<float, float>;

    IController(std::string name, int32_t deviceIndex);
    virtual ~IController();
    IController(const IController&) = delete;
    IController& operator=(const IController&) = delete;

    virtual int32_t GetDeviceClass() const { return Unspecified; }
    // Once per frame: drives haptic pulses.
    virtual void Update(float /*frameTime*/) {}
    // Moves the stored position 1 / "controllerSmoothing" of the way to `position`; a
    // stored position of exactly zero takes the new one whole. Non-finite values are
    // ignored.
    virtual void SetPosition(const glm::vec3& position);
    // The same for the rotation, by spherical interpolation; a stored identity takes the
    // new rotation whole. The translation column is dropped.
    virtual void SetOrientation(const glm::mat4& orientation);
    // (x, y) pairs; empty for devices without axes.
    virtual const std::vector<Axis>& GetAxes();
    // One state per Button (bits kTouched, kPressed); empty for devices without buttons.
    virtual const std::vector<int32_t>& GetButtonStates();
    // A pulse of `duration` on the given axis's actuator; devices without one ignore it.
    virtual void TriggerHaptic(float /*duration*/, int32_t /*axis*/) {}
    // The orientation tilted by the fixed pointer tilt (30 degrees about x).
    virtual glm::mat4 GetPointerMatrix() const;
    // The orientation applied to the fixed tip offset, plus the position.
    virtual glm::vec3 GetTipPosition() const;

    const glm::mat4& GetOrientation() const { return m_orientation; }
    const glm::vec3& GetPosition() const { return m_position; }
    const std::string& GetName() const { return m_name; }
    // The runtime's device index, or the hand number.
    int32_t GetDeviceIndex() const { return m_deviceIndex; }
    // Set by the controller listener for the right hand.
    bool GetIsRight() const { return m_isRight; }
    void SetIsRight(bool isRight) { m_isRight = isRight; }

protected:
    glm::mat4 m_orientation{1.0f};
    glm::vec3 m_position{0.0f};
    std::string m_name;
    int32_t m_deviceIndex = 0;
    bool m_isRight = false;
};

using IControllerPtr = std::shared_ptr<IController>;
using IControllerList = std::vector<IControllerPtr>;
} // namespace Qe::VR
