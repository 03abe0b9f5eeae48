#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"
#include "toolchain/ToolchainHost.h"

#include <glm/glm.hpp>
#include <string>

// The controller as a mouse on the two flat panels (the tablet and the virtual display): the
// hand's cursor follows whichever panel the controller points at, the trigger is the mouse
// button, the menu button toggles the menu, the thumbstick scrolls, and the pointer ray is
// drawn; during a tutorial hint labels mark the buttons the step names.
class VE_API DefaultToolMenuAction : public ToolchainComponent
{
public:
    explicit DefaultToolMenuAction(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<DefaultToolMenuAction>(); }

    bool OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                       int32_t button) override;
    bool OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                         int32_t button) override;
    void Update(float seconds) override;
    bool IsHidden() override { return false; }
    bool IsDisabled() override { return false; }

    // A label of `size` pixels at the controller-space offset, with a leader to it.
    void DrawHintLabel(const std::string& text, const glm::vec3& offset, const glm::ivec2& size,
                       const glm::ivec4& colour);

private:
    enum class Panel
    {
        None,
        Tablet,
        Display,
    };
    // Which panel the tool's controller points at (the button events let the display win
    // on any hit, or while view 8 is shown).
    Panel PickPanel(bool forButton, PanelHit& tablet, PanelHit& display);
    glm::ivec3 RayColour(const char* variable) const;

    bool m_swipeArmed = false;
};
