#include "toolchain/components/RadialMenuBase.h"

#include "configsettings/ConfigManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/SwipeControl.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
int32_t RadialView(bool primary)
{
    return primary ? 11 : 10;
}

const glm::vec4 kUnselectedColour(40.0f / 255.0f, 40.0f / 255.0f, 40.0f / 255.0f, 1.0f);
} // namespace

RadialMenuBase::RadialMenuBase(Tool* tool) : ToolchainComponent(tool) {}

RadialMenuBase::~RadialMenuBase()
{
    delete m_root;
}

bool RadialMenuBase::IsTouchpadMode(bool primary)
{
    return ConfigManager::GetBoolVariable(primary ? "primaryRadialMenuTouchpadMode"
                                                  : "secondaryRadialMenuTouchpadMode");
}

bool RadialMenuBase::HandOf(const Qe::VR::IControllerPtr& controller) const
{
    return controller ? controller->GetIsRight() : m_tool->IsPrimary();
}

void RadialMenuBase::AddSphere(RadialSlot slot)
{
    auto sphere = std::make_shared<InteractiveSphere>();
    sphere->SetRadius(kSphereRadius);
    m_buttonScene.AddObject(sphere, "Default");
    m_spheres.emplace_back(slot, std::move(sphere));
}

void RadialMenuBase::ReadParameters(const pugi::xml_node& /*element*/)
{
    delete m_root;
    m_root = nullptr;
    // Without a GL context (tools read without a window, as hosts read them) nothing could
    // draw the menu, and its document and icon make GL objects.
    if (!OpenGL::Get().IsLoaded())
        return;
    m_root = GUILoader::Instance().LoadDOC(GetMenuFileName());
    m_blankIcon = TextureManager::Instance().GetTexture("blank.pvr", true);
}

void RadialMenuBase::SetButtonCallback(RadialSlot slot, int32_t kind, Callback callback)
{
    if (kind < 0 || size_t(kind) >= m_callbacks.size())
        return;
    if (callback)
        m_callbacks[size_t(kind)][slot] = std::move(callback);
    else
        m_callbacks[size_t(kind)].erase(slot);
}

void RadialMenuBase::SetButtonIcon(RadialSlot slot, const Qe::TexturePtr& texture)
{
    const Qe::TexturePtr& shown = texture ? texture : m_blankIcon;
    if (m_root)
    {
        const std::string name = GetRadialSlotName(slot);
        m_root->ForEachChild(
            [&](GuiElement* element)
            {
                if (element->GetName() != name)
                    return;
                Qe::Shader* shader = ShaderCache::Instance().GetProgram(
                    "SpriteTexturedUndoGamma.fs", "SpriteTexturedUndoGamma.vs");
                MaterialTemplatePtr material =
                    MaterialRegistry::Instance().CreateTemplate("Radial Icon Material", shader);
                MaterialPtr instance = material->CreateInstance("Radial Icon Material");
                instance->m_textures.push_back(shown);
                element->ForEachChild([&](GuiElement* icon)
                                      { icon->GetRenderProxy().SetMaterial(instance); });
            });
    }
    m_tool->GetHost()->SetRadialMenuRoot(m_root, m_tool->IsPrimary());
}

void RadialMenuBase::SetButtonLabel(RadialSlot slot, const std::string& text)
{
    m_labels[slot] = text;
}

std::string RadialMenuBase::GetButtonLabel(RadialSlot slot) const
{
    auto it = m_labels.find(slot);
    return it == m_labels.end() ? std::string() : it->second;
}

void RadialMenuBase::ClearButton(RadialSlot slot)
{
    SetButtonIcon(slot, nullptr);
    for (int32_t kind : {Select, Enter, Leave, Hover})
        SetButtonCallback(slot, kind, nullptr);
    SetButtonLabel(slot, std::string());
}

void RadialMenuBase::PublishRoot(bool primary)
{
    m_tool->GetHost()->SetRadialMenuRoot(m_root, primary);
}

void RadialMenuBase::SetHighlight(RadialSlot slot, bool primary)
{
    ToolchainHost* host = m_tool->GetHost();
    host->SetSelectedRadial(slot, primary);
    if (!m_root)
        return;
    const std::string name = GetRadialSlotName(slot);
    const glm::vec4 accent = host->GetColorVariable("AccentSolid");
    m_root->ForEachChild(
        [&](GuiElement* element) {
            element->GetRenderProxy().SetColor(element->GetName() == name ? accent
                                                                          : kUnselectedColour);
        });
}

bool RadialMenuBase::RefreshActiveSections()
{
    uint32_t mask = 0;
    for (RadialSlot slot = 0; slot < RadialCenter; ++slot)
        for (const auto& callbacks : m_callbacks)
            if (callbacks.count(slot))
                mask |= 1u << slot;
    m_activeSections = mask;
    m_tool->GetHost()->SetActiveRadialSections(mask, HandOf(m_tool->GetController()));
    return mask != 0;
}

void RadialMenuBase::Fire(int32_t kind, RadialSlot slot) const
{
    const auto& callbacks = m_callbacks[size_t(kind)];
    auto it = callbacks.find(slot);
    if (it != callbacks.end())
        // A copy: the callback may replace itself.
        Callback(it->second)();
}

void RadialMenuBase::CancelSwipe() const
{
    if (SwipeControl* swipe = m_tool->GetSwipeControl())
        swipe->CancelMovement();
}

void RadialMenuBase::PlaceAnchor(const Qe::VR::IControllerPtr& controller, bool primary)
{
    m_lastAnchorRotation = m_anchorRotation;
    m_lastAnchorPosition = m_anchorPosition;
    m_anchorPosition = GetTip(controller);
    Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    const glm::vec3 toHead = world.GetTrackedWorldPosition() - m_anchorPosition;
    // Facing the headset horizontally; straight below it any heading will do.
    glm::vec2 ab(0.0f, 1.0f);
    if (glm::length(glm::vec2(toHead)) > 1e-6f)
        ab = glm::normalize(glm::vec2(toHead));
    const float a = ab.x;
    const float b = ab.y;
    m_anchorRotation = glm::mat4(glm::vec4(-b, a, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 1.0f, 0.0f),
                                 glm::vec4(a, b, 0.0f, 0.0f), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    glm::mat4 transform = m_anchorRotation;
    transform[3] = glm::vec4(m_anchorPosition, 1.0f);
    m_tool->GetHost()->SetRadialTransform(transform, primary);
}

void RadialMenuBase::LayOutSpheres()
{
    if (m_anchorRotation == m_lastAnchorRotation && m_anchorPosition == m_lastAnchorPosition)
        return;
    const glm::vec3 x(m_anchorRotation[0]);
    const glm::vec3 y(m_anchorRotation[1]);
    const glm::vec3 w(m_anchorRotation[3]);
    for (const auto& [slot, sphere] : m_spheres)
    {
        const glm::vec2 d = GetRadialSlotDirection(slot);
        sphere->SetTransform(m_anchorPosition + w + 0.1f * d.x * x + 0.1f * d.y * y,
                             glm::mat4(1.0f));
    }
    m_lastAnchorRotation = m_anchorRotation;
    m_lastAnchorPosition = m_anchorPosition;
}

void RadialMenuBase::SetTouchpadTransform(const Qe::VR::IController& controller, bool primary)
{
    Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    glm::mat4 m = world.GetRotationMatrix() * controller.GetOrientation();
    m[0] *= 0.5f;
    m[1] *= 0.5f;
    m[2] *= 0.5f;
    m[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    m = glm::rotate(m, -1.0471976f, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 p = world.TransformPoint(controller.GetPosition());
    m[3] = glm::vec4(p + 0.2f * glm::vec3(m[1]) + 0.14f * glm::vec3(m[2]), 1.0f);
    m_tool->GetHost()->SetRadialTransform(m, primary);
}

RadialSlot RadialMenuBase::SlotUnderTip(const Qe::VR::IControllerPtr& controller)
{
    InteractiveObjectPtr hit = m_buttonScene.GetClosestObject(GetTip(controller), 0.0f);
    RadialSlot slot = m_currentSlot;
    if (!hit || !hit->GetEnabled())
        slot = RadialCenter;
    else if (hit != m_lastHit)
        for (const auto& [s, sphere] : m_spheres)
            if (sphere == hit)
                slot = s;
    m_lastHit = hit;
    return slot;
}

void RadialMenuBase::UpdateMenu(bool viewPrimary, SlotMapping touchpadToSlot)
{
    ToolchainHost* host = m_tool->GetHost();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    const bool primary = HandOf(controller);
    if (!controller || !host->IsViewVisible(RadialView(viewPrimary)))
    {
        for (const auto& entry : m_spheres)
            entry.second->SetEnabled(false);
        PublishState();
        return;
    }
    RefreshActiveSections();
    const bool touchpad = IsTouchpadMode(primary);
    if (touchpad)
        SetTouchpadTransform(*controller, primary);
    else
    {
        LayOutSpheres();
        if (glm::distance(GetTip(controller), m_anchorPosition) > kCloseDistance)
        {
            host->SetViewVisible(RadialView(primary), false);
            return;
        }
    }
    if (touchpad)
    {
        const auto& axes = controller->GetAxes();
        const glm::vec2 position =
            axes.empty() ? glm::vec2(0.0f) : glm::vec2(axes[0].first, axes[0].second);
        m_currentSlot = touchpadToSlot(position);
    }
    else
        m_currentSlot = SlotUnderTip(controller);
    if (m_currentSlot != m_highlightedSlot)
    {
        controller->TriggerHaptic(1.0f, 0);
        Fire(Leave, m_highlightedSlot);
        SetHighlight(m_currentSlot, primary);
        m_highlightedSlot = m_currentSlot;
        PublishRoot(primary);
        Fire(Enter, m_currentSlot);
    }
    Fire(Hover, m_currentSlot);
    for (const auto& [slot, sphere] : m_spheres)
        sphere->SetEnabled((m_activeSections >> slot) & 1u);
    PublishState();
}

void RadialMenuBase::PublishState()
{
    ToolchainHost* host = m_tool->GetHost();
    const bool primary = m_tool->IsPrimary();
    const bool open = host->IsViewVisible(RadialView(primary));
    if (host->IsActiveState() || host->GetNarrationState() == 1)
    {
        host->UpdateRadialMenuOpen(primary, open);
        host->UpdateRadialSelection(primary, uint8_t(m_currentSlot));
    }
    if (open)
        CancelSwipe();
}

bool RadialMenuBase::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                   int32_t button)
{
    if (ConfigManager::GetBoolVariable("demoMode") || !device)
        return false;
    ToolchainHost* host = m_tool->GetHost();
    const bool primary = device->GetIsRight();
    const int32_t view = RadialView(primary);
    if (button == Qe::VR::IController::Touchpad)
    {
        PublishRoot(primary);
        const bool visible = host->IsViewVisible(view);
        if (visible)
            m_padPressedWhileOpen = true;
        const auto gripFree = [&]
        {
            const Qe::VR::IControllerPtr& own = m_tool->GetController();
            if (!own)
                return true;
            const auto& states = own->GetButtonStates();
            return states.size() <= size_t(Qe::VR::IController::Grip) ||
                   !(states[Qe::VR::IController::Grip] & Qe::VR::IController::kPressed);
        };
        const auto swipeAgrees = [&]
        {
            SwipeControl* swipe = m_tool->GetSwipeControl();
            return swipe && swipe->UsesThumbstick();
        };
        if (!visible && RefreshActiveSections() &&
            (gripFree() ||
             !ConfigManager::GetBoolVariable(m_tool->IsPrimary() ? "primaryTeleport"
                                                                 : "secondaryTeleport") ||
             swipeAgrees()))
        {
            if (!IsTouchpadMode(primary))
                PlaceAnchor(device, primary);
            host->SetViewVisible(view, !host->IsViewVisible(view));
            host->ResetRadialAnimation(primary);
            Fire(Leave, m_currentSlot);
            m_currentSlot = RadialNone;
            m_highlightedSlot = RadialNone;
            CancelSwipe();
        }
        return false;
    }
    if (button == Qe::VR::IController::Trigger)
    {
        const bool visible = host->IsViewVisible(view);
        if (visible)
            m_triggerPressedWhileOpen = true;
        return visible;
    }
    return false;
}

void RadialMenuBase::SelectCurrent(const Qe::VR::IControllerPtr& device, bool primary)
{
    device->TriggerHaptic(1.0f, 0);
    Fire(Select, m_currentSlot);
    SetHighlight(RadialCenter, primary);
    m_currentSlot = RadialNone;
}

bool RadialMenuBase::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                     int32_t button)
{
    if (!device)
        return false;
    ToolchainHost* host = m_tool->GetHost();
    const bool primary = device->GetIsRight();
    const int32_t view = RadialView(primary);
    if (button == Qe::VR::IController::Trigger)
    {
        if (!IsTouchpadMode(primary))
            PlaceAnchor(device, primary);
        if (host->IsViewVisible(view) && m_triggerPressedWhileOpen)
        {
            SelectCurrent(device, primary);
            host->SetViewVisible(view, false);
            m_triggerPressedWhileOpen = false;
            return true;
        }
        return false;
    }
    if (button == Qe::VR::IController::Touchpad)
    {
        PublishRoot(primary);
        if (host->IsViewVisible(view) && (m_padPressedWhileOpen || m_currentSlot != RadialCenter))
        {
            SelectCurrent(device, primary);
            m_triggerPressedWhileOpen = false;
            host->SetViewVisible(view, false);
            m_padPressedWhileOpen = false;
        }
        return true;
    }
    return false;
}

bool RadialMenuBase::OnButtonUntouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                     int32_t button)
{
    if (device && button == Qe::VR::IController::Touchpad &&
        m_tool->GetHost()->IsViewVisible(RadialView(device->GetIsRight())))
        Fire(Leave, m_currentSlot);
    return false;
}
