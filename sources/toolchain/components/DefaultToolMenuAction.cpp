#include "toolchain/components/DefaultToolMenuAction.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/components/LinePointerComponent.h"
#include "toolchain/components/SwipeControl.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

DefaultToolMenuAction::Panel DefaultToolMenuAction::PickPanel(bool forButton, PanelHit& tablet,
                                                              PanelHit& display)
{
    ToolchainHost* host = m_tool->GetHost();
    const Qe::VR::IControllerPtr& device = m_tool->GetController();
    tablet = host->IsTabletOpen() ? host->GetTabletIntersection(device) : PanelHit();
    display = host->GetDisplayIntersection(device, host->IsMenuOpen());
    if (tablet.IsHit() && (!display.IsHit() || display.distance > tablet.distance))
        return Panel::Tablet;
    if (forButton)
        return display.IsHit() || host->IsViewVisible(8) ? Panel::Display : Panel::None;
    if (display.IsHit() && (!tablet.IsHit() || tablet.distance > display.distance))
        return Panel::Display;
    return Panel::None;
}

bool DefaultToolMenuAction::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                          int32_t button)
{
    if (button == Qe::VR::IController::Menu)
        return true;
    if (button != Qe::VR::IController::Trigger)
        return false;
    ToolchainHost* host = m_tool->GetHost();
    PanelHit tablet, display;
    switch (PickPanel(true, tablet, display))
    {
    case Panel::Tablet:
        host->HideCursor(tablet.cursor);
        host->TabletCursorDown(tablet);
        return true;
    case Panel::Display:
        host->DisplayCursorDown(display);
        return true;
    default:
        return false;
    }
}

bool DefaultToolMenuAction::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                            int32_t button)
{
    ToolchainHost* host = m_tool->GetHost();
    if (button == Qe::VR::IController::Menu)
    {
        host->OnMenuButton();
        return true;
    }
    if (button != Qe::VR::IController::Trigger)
        return false;
    PanelHit tablet, display;
    switch (PickPanel(true, tablet, display))
    {
    case Panel::Tablet:
        if (device)
            device->TriggerHaptic(2.0f, 0);
        host->HideCursor(tablet.cursor);
        host->TabletCursorUp(tablet);
        return true;
    case Panel::Display:
        if (device)
            device->TriggerHaptic(2.0f, 0);
        host->DisplayCursorUp(display);
        return true;
    default:
        return false;
    }
}

glm::ivec3 DefaultToolMenuAction::RayColour(const char* variable) const
{
    const glm::vec4 c = m_tool->GetHost()->GetColorVariable(variable);
    return glm::ivec3(int(c.r * 255.0f), int(c.g * 255.0f), int(c.b * 255.0f));
}

void DefaultToolMenuAction::Update(float)
{
    ToolchainHost* host = m_tool->GetHost();
    const Qe::VR::IControllerPtr& device = m_tool->GetController();
    if (!device)
        return;
    PanelHit tablet, display;
    PanelHit hit;
    switch (PickPanel(false, tablet, display))
    {
    case Panel::Tablet:
        hit = tablet;
        host->HideCursor(tablet.cursor);
        host->ReleaseCursor(tablet.cursor);
        host->TabletCursorMove(tablet);
        break;
    case Panel::Display:
        hit = display;
        host->DisplayCursorMove(display);
        break;
    default:
        if (host->GetPrevIntersection(display.cursor) != -1)
            host->ReleaseCursor(display.cursor);
        break;
    }

    if (LinePointerComponent* pointer = GetLinePointer(); pointer && !host->IsCapturingKeyFrames())
    {
        if (hit.IsHit())
            pointer->DrawRay(device, hit.distance, 0.001f, RayColour("Accent"), false);
        else if (host->IsViewVisible(7) || host->IsViewVisible(8))
            pointer->DrawRay(device, hit.distance, 0.0002f, RayColour("RedSolid"), false);
    }

    if (host->IsTutorialRunning())
    {
        struct Hint
        {
            const char* button;
            const char* text;
            glm::vec3 offset;
        };
        static const Hint hints[] = {
            {"TriggerButton", "Trigger button", {0.0f, -0.045f, 0.05f}},
            {"MenuButton", "Menu button", {0.0f, 0.01f, 0.015f}},
            {"GripButton", "Grip button", {0.025f, -0.02f, 0.09f}},
        };
        for (const Hint& hint : hints)
            if (host->IsTutorialButtonHighlighted(hint.button))
                DrawHintLabel(hint.text, hint.offset, glm::ivec2(350, 70),
                              glm::ivec4(80, 80, 80, 255));
    }

    SwipeControl* swipe = m_tool->GetSwipeControl();
    if (!swipe || !swipe->UsesThumbstick())
        return;
    const std::vector<int32_t>& states = device->GetButtonStates();
    const std::vector<Qe::VR::IController::Axis>& axes = device->GetAxes();
    const int32_t s = states.size() > size_t(Qe::VR::IController::Touchpad)
                          ? states[Qe::VR::IController::Touchpad]
                          : 0;
    const glm::vec2 stick =
        axes.empty() ? glm::vec2(0.0f) : glm::vec2(axes[0].first, axes[0].second);
    if (hit.IsHit() && s == 1 && std::fabs(stick.y) > 0.5f)
    {
        host->SendScrollEvent(stick.y * 0.2f, s, hit.cursor, hit.view);
        swipe->CancelMovement();
    }
    if (glm::length(stick) < 0.2f)
        m_swipeArmed = true;
    if (hit.IsHit() && m_swipeArmed && s == 1 && std::fabs(stick.x) > 0.5f)
    {
        host->SendScrollEvent(stick.x, s, hit.cursor, hit.view);
        swipe->CancelMovement();
        m_swipeArmed = false;
    }
}

void DefaultToolMenuAction::DrawHintLabel(const std::string& text, const glm::vec3& offset,
                                          const glm::ivec2& size, const glm::ivec4& colour)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& device = m_tool->GetController();
    if (!renderer || !device)
        return;
    const Qe::VRWorldTransform& world = host->GetVRWorldTransform();
    const glm::mat4 w = world.TransformPose(device->GetOrientation(), device->GetPosition());
    const glm::vec3 a = glm::vec3(w * glm::vec4(offset, 1.0f));
    const glm::vec3 e = world.GetTrackedWorldPosition();
    const glm::vec3 d = glm::normalize(e - a);
    const float horizontal = glm::length(glm::vec2(d.x, d.y));
    const glm::vec3 n =
        horizontal > 0.0f ? glm::vec3(-d.y, d.x, 0.0f) / horizontal : glm::vec3(0.0f);
    const glm::vec3 l = a + 0.07f * n + 0.05f * d + glm::vec3(0.0f, 0.0f, 0.05f);
    renderer->AddVertex(a, 0.003f, colour);
    renderer->AddVertex(l, 0.003f, colour);
    renderer->EmitLinesWithPoints();
    Qe::TexturePtr texture =
        host->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(colour) / 255.0f, 1, size);
    renderer->SetBillboardTexture(texture, size, glm::ivec2(0));
    renderer->AddVertex(l, 0.0005f, glm::ivec4(255));
    renderer->EmitBillboards();
}
