#pragma once
// Header-only: a tool session's hand pointing at the panels of the virtual display as a user
// does, for the tests of the menus the panels show: an element's place in the world, a click
// on it with the hand's ray and trigger, and a prompt answered by the option's label (by hand,
// or as the prompt view sends it).
#include "support/ToolSession.h"

#include "menustates/MenuStateMachine.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <string>

namespace VeTest
{
// The world point of an element's centre on a view of the virtual display (root: the
// document shown on the view).
inline glm::vec3 ElementPoint(ToolSession& session, int32_t view, GuiElement& root,
                              GuiElement& element)
{
    const VirtualDisplay& display = *session.GetCore().GetVirtualDisplay();
    const glm::vec4 extent = root.GetParentRect();
    const glm::vec4 rect = element.GetRect();
    const glm::vec2 normalized(0.5f * (rect.x + rect.z) / extent.z,
                               0.5f * (rect.y + rect.w) / extent.y);
    return glm::vec3(display.GetViewModelMatrix(view) *
                     glm::vec4(normalized * display.GetViewHalfExtents(view), 0.0f, 1.0f));
}

// Aims the hand's ray at the element's centre and, when the ray meets the view there first,
// clicks the trigger (a frame after); false when it does not.
inline bool ClickElement(ToolSession& session, int hand, int32_t view, GuiElement& root,
                         GuiElement& element)
{
    session.AimAt(hand, ElementPoint(session, view, root, element));
    const Qe::VR::IControllerPtr controller = session.Controller(hand);
    if (!controller ||
        session.GetCore().GetVirtualDisplay()->GetIntersection(controller).view != view)
        return false;
    session.Click(hand, Qe::VR::IController::Trigger);
    session.Frames(1);
    return true;
}

// Points the hand at the shown prompt's option that reads `label` and clicks it, then runs
// the frames its answer takes; false when no option reads so or the ray does not meet it.
inline bool AnswerPromptByHand(ToolSession& session, int hand, const std::string& label)
{
    MenuStateMachine* menus = session.GetCore().GetMenuStateMachine();
    GuiElement* prompt = menus ? menus->GetPromptRoot() : nullptr;
    if (!prompt || !session.GetCore().GetVirtualDisplay()->IsViewVisible(VirtualDisplay::kPrompt))
        return false;
    for (int option = 1; option <= 3; ++option)
    {
        const std::string n = std::to_string(option);
        auto* text = dynamic_cast<Label*>(prompt->FindChild("option" + n + "Label"));
        GuiElement* button = prompt->FindChild("Option" + n + "Button");
        if (!text || !button || text->GetText() != label)
            continue;
        if (!ClickElement(session, hand, VirtualDisplay::kPrompt, *prompt, *button))
            return false;
        session.Frames(3);
        return true;
    }
    return false;
}

// Leaves the project as a user does: the hand back where the session started it, untilted,
// the panels settled and the last exit's "Settings saved" notice gone from before the bar,
// the menus opened with the menu button, the navigation bar's exit button pointed at and the
// question answered with the option that reads `label`. False when a step cannot be taken.
inline bool ExitProjectByHand(ToolSession& session, int hand, const std::string& label)
{
    MenuStateMachine* menus = session.GetCore().GetMenuStateMachine();
    if (!menus)
        return false;
    session.Pose(hand, glm::vec3(hand == 1 ? 0.2f : -0.2f, 1.1f, -0.3f));
    VirtualDisplay* display = session.GetCore().GetVirtualDisplay();
    for (int frame = 0; frame < 400 && display->IsViewVisible(VirtualDisplay::kPrompt); ++frame)
        session.Frames(1);
    if (display->IsViewVisible(VirtualDisplay::kPrompt))
        return false;
    if (!menus->IsMenuOpen())
        session.Click(hand, Qe::VR::IController::Menu);
    session.Frames(10);
    if (!menus->IsMenuOpen())
        return false;
    GuiElement* bar = menus->GetNavigationBarRoot();
    GuiElement* exit = bar ? bar->FindChild("ExitProjectButton") : nullptr;
    if (!exit || !ClickElement(session, hand, VirtualDisplay::kNavigationBar, *bar, *exit))
        return false;
    session.Frames(2);
    return AnswerPromptByHand(session, hand, label);
}

// Chooses the prompt's option that reads `label` on screen, as the prompt view sends it;
// false when no shown option reads so.
inline bool AnswerPrompt(ToolSession& session, const std::string& label)
{
    MenuStateMachine* menus = session.GetCore().GetMenuStateMachine();
    GuiElement* root = menus ? menus->GetPromptRoot() : nullptr;
    if (!root)
        return false;
    for (int option = 1; option <= 3; ++option)
    {
        const std::string n = std::to_string(option);
        auto* text = dynamic_cast<Label*>(root->FindChild("option" + n + "Label"));
        if (!text || text->GetText() != label)
            continue;
        Qe::BasicEvents::GUIAction event;
        event.action = "promptOption" + n;
        session.GetCore().GetEventManager()->Dispatch(
            event, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
        session.Frames(2);
        return true;
    }
    return false;
}
} // namespace VeTest
