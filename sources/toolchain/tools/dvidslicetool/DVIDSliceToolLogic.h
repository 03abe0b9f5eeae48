#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

#include <glm/glm.hpp>

class BaseProject;
class DVIDGrabber;
class ToolchainHost;

// The DVID slice tool's hand: while the trigger is held the bound project's DVID slice
// follows the hand (placed at the tip, square, the controller's up axis its normal) and the
// project's cut plane sits just beside it; a pad click fixes or frees the slice, holding the
// pad for more than a second hides it; a free slice follows the hand along its normal.
class VE_API DVIDSliceToolLogic : public ToolchainComponent
{
public:
    static int GetTypeIndex() { return TypeIndexOf<DVIDSliceToolLogic>(); }
    explicit DVIDSliceToolLogic(Tool* tool) : ToolchainComponent(tool) {}

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override;

    // The bound project and its grabber (null without either).
    static BaseProject* BoundProject(const ToolchainHost* host);
    static DVIDGrabber* Grabber(const ToolchainHost* host);
    // The hand's setting: "<name>R" for the right hand's controller, else "<name>L".
    static int HandSetting(const char* name, const Qe::VR::IControllerPtr& controller);

    static constexpr float k_hideSeconds = 1.0f;
    static constexpr const char* k_hint = "Set DVID address to use this tool";

private:
    void PlaceSliceAtController(BaseProject& project, DVIDGrabber& grabber);
    void DrawHint();

    glm::vec3 m_lastTip{0.0f};
    bool m_isTriggerHeld = false;
    bool m_isPadPressed = false;
    float m_padHoldTime = 0.0f;
};
