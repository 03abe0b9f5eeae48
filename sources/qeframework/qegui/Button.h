#pragma once
#include "common/VeApi.h"
#include "qeframework/qegui/GuiWidget.h"

#include <string>

// A clickable element: hovering sends GUIHover (text = argument), a press over it GUIPress,
// and the release that follows an armed press GUIAction (action, argument). The armed state
// is shared by both pointers; hovering is per pointer. Its look follows "u_checked" and
// "u_enabled" of its material.
class VE_API Button : public GuiWidget
{
public:
    Button(const std::string& action, const std::string& argument);

    // SetEnabled, the tree-wide switch, blocks or allows input only and leaves the look
    // (a scroll window turns its content off during a drag this way).
    GuiElement* Clone() override;

    void SetChecked(bool checked);
    bool IsChecked() const { return m_checked; }
    // Input and look together ("u_enabled"): what menus call to grey a button out. (Named
    // apart from the virtual SetEnabled, whose signature it would otherwise override.)
    void SetEnabledAndLook(bool enabled);
    void UpdateStateUniforms();

    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;

protected:
    bool m_enabledLook = true;
    bool m_checked = false;
};

// A button that toggles its checked state on release and reports it (GUIAction with
// checked, ongoing false); it sends no hover or press events.
class VE_API CheckBox : public Button
{
public:
    using Button::Button;

    void RegisterInput(Qe::EventManager* eventManager, uint64_t mask) override;
    GuiElement* Clone() override;
    void OnGuiCursor(GuiCursorEvent& event) override;
    void OnGuiButton(GuiButtonEvent& event) override;
};
