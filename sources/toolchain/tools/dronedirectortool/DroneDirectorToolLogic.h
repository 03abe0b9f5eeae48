#pragma once
#include "common/VeApi.h"
#include "qeframework/qetexture/Texture.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>

class DroneDirectorToolServices;

// The drone director's hand: a selfie stick along the controller's pointing axis whose end the
// studio camera follows while the trigger is held (the teleprompter when the grip is held as
// well); the release leaves it there and shares the camera's pose. The radial menu switches the
// camera on and off, switches its focus between the user and the data, and lengthens or
// shortens the stick while its buttons are highlighted (0.5 a second, a haptic tick every
// eighth of a second).
class VE_API DroneDirectorToolLogic : public ToolchainComponent
{
public:
    static constexpr float kInitialLength = 1.0f;
    static constexpr float kMinLength = 0.1f;
    static constexpr float kMaxLength = 10.0f;
    static constexpr float kRate = 0.5f;          // length per second
    static constexpr float kTickSeconds = 0.125f; // between haptic ticks
    static constexpr float kPulse = 2.0f;         // haptic pulse
    static constexpr float kRaise = 0.05f;        // the placement point above the stick end

    explicit DroneDirectorToolLogic(Tool* tool);
    ~DroneDirectorToolLogic() override;
    static int GetTypeIndex() { return TypeIndexOf<DroneDirectorToolLogic>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    VE_INTERNAL void ReadParameters(const pugi::xml_node& element) override;
    void Update(float seconds) override;

    // The radial actions.
    void ToggleStudioCamera();
    void ToggleFocus();
    void StartExtending() { m_isExtending = true; }
    void StartShortening() { m_isShortening = true; }
    void StopStick();

    float GetStickLength() const { return m_stickLength; }
    bool IsPlacing() const { return m_isPlacing; }
    // The stick's end in world coordinates, and the point 0.05 above it the camera goes to.
    glm::vec3 StickEnd(const Qe::VR::IController& controller) const;
    glm::vec3 PlacementPoint(const Qe::VR::IController& controller) const;

private:
    DroneDirectorToolServices* Services() const;
    void MarkMenusDirty() const;
    bool IsRadialViewShown(const Qe::VR::IController& controller) const;

    float m_stickLength = kInitialLength;
    float m_hapticTimer = 0.0f;
    bool m_isPlacing = false;
    bool m_isExtending = false;
    bool m_isShortening = false;
    Qe::TexturePtr m_cameraOnIcon;
    Qe::TexturePtr m_cameraOffIcon;
    Qe::TexturePtr m_focusUserIcon;
    Qe::TexturePtr m_focusDataIcon;
    Qe::TexturePtr m_stickUpIcon;
    Qe::TexturePtr m_stickDownIcon;
};
