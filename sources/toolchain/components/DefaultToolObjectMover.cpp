#include "toolchain/components/DefaultToolObjectMover.h"

#include "configsettings/ConfigManager.h"
#include "interactiveobject/ObjectScene.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolDevices.h"
#include "toolchain/components/DefaultToolScene.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace
{
glm::vec3 ApplyPoint(const glm::mat4& m, const glm::vec3& p)
{
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

void EndHover(InteractiveObject& object, bool primary)
{
    bool hovered = primary ? object.GetHoveredPrimary() : object.GetHoveredSecondary();
    if (!hovered)
        return;
    if (object.onHoverEnd)
        object.onHoverEnd(primary);
    primary ? object.SetHoveredPrimary(false) : object.SetHoveredSecondary(false);
}

void BeginHover(InteractiveObject& object, bool primary)
{
    bool hovered = primary ? object.GetHoveredPrimary() : object.GetHoveredSecondary();
    if (hovered)
        return;
    if (object.onHoverBegin)
        object.onHoverBegin(primary);
    primary ? object.SetHoveredPrimary(true) : object.SetHoveredSecondary(true);
}
} // namespace

DefaultToolObjectMover* GetObjectMover(const Tool& tool)
{
    return tool.Find<DefaultToolObjectMover>();
}

glm::mat4 DefaultToolObjectMover::WorldMatrix(const Qe::VR::IController& controller) const
{
    return m_tool->GetHost()->GetVRWorldTransform().TransformPose(controller.GetOrientation(),
                                                                  controller.GetPosition());
}

Qe::VR::IControllerPtr DefaultToolObjectMover::OtherController() const
{
    DefaultToolDevices* devices = GetDevices();
    if (!devices)
        return nullptr;
    return m_tool->GetController() == devices->GetMainController() ? devices->GetOtherController()
                                                                   : devices->GetMainController();
}

DefaultToolObjectMover*
DefaultToolObjectMover::MoverOf(const Qe::VR::IControllerPtr& controller) const
{
    if (!controller)
        return nullptr;
    std::shared_ptr<Toolchain> toolchain = m_tool->GetToolchain();
    if (!toolchain)
        return nullptr;
    std::shared_ptr<Tool> active = toolchain->GetActiveTool(controller);
    DefaultToolObjectMover* mover = active ? GetObjectMover(*active) : nullptr;
    return mover == this ? nullptr : mover;
}

bool DefaultToolObjectMover::TutorialBlocks() const
{
    ToolchainHost* host = m_tool->GetHost();
    return host->IsTutorialRunning() && host->IsTutorialButtonHighlighted("NoObjectMover");
}

void DefaultToolObjectMover::GetTips(glm::vec3& own, glm::vec3& other) const
{
    own = GetTip(m_tool->GetController());
    const Qe::VR::IControllerPtr otherController = OtherController();
    other = otherController ? GetTip(otherController) : own;
}

void DefaultToolObjectMover::CaptureController(ObjectGrabState& state,
                                               const Qe::VR::IControllerPtr& controller) const
{
    if (controller)
        state.controllerAtGrab = WorldMatrix(*controller);
}

void DefaultToolObjectMover::UpdateHover(const Qe::VR::IControllerPtr& controller,
                                         DefaultToolScene* scene)
{
    if (TutorialBlocks())
        return;
    if (!controller)
    {
        if (scene && scene->GetGrabHighlight())
            scene->SetGrabHighlight(false);
        return;
    }
    const bool primary = controller->GetIsRight();
    const glm::vec3 tip = GetTip(controller);
    InteractiveObjectPtr o = m_grab.object.lock();
    if (m_grab.isGrabbing && !o)
    {
        // The held object is gone (its owner rebuilt it): the hand is free again rather
        // than holding nothing until another grab state is assigned.
        m_grab.isGrabbing = false;
        m_grab.objectAtGrab = glm::mat4(1.0f);
    }
    if (!m_grab.isGrabbing)
    {
        if (scene && !m_holding)
            scene->SetGrabHighlight(false);
        ObjectScene* objects = m_tool->GetHost()->GetObjectScene();
        InteractiveObjectPtr c = objects ? objects->GetClosestObject(tip, 0.0f) : nullptr;
        if (o && o != c)
            EndHover(*o, primary);
        if (c && c->GetEnabled())
        {
            if (scene)
                scene->SetGrabHighlight(true);
            if (c != o && c->GetHapticOnHover())
                controller->TriggerHaptic(1.0f, 0);
            BeginHover(*c, primary);
        }
        m_grab.object = c;
    }
    if (o && o->GetEnabled() && m_grab.isGrabbing)
    {
        if (scene)
            scene->SetGrabHighlight(true);
        m_grab.target =
            WorldMatrix(*controller) * glm::inverse(m_grab.controllerAtGrab) * m_grab.objectAtGrab;
    }
}

void DefaultToolObjectMover::Update(float)
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    UpdateHover(controller, m_tool->GetScene());
    if (!controller)
        return;
    ToolchainHost* host = m_tool->GetHost();
    const glm::mat4 w = WorldMatrix(*controller);
    host->SetHandPose(controller->GetIsRight(), glm::vec3(w[3]),
                      host->GetVRWorldTransform().GetRotationMatrix() *
                          controller->GetOrientation());
    InteractiveObjectPtr o = m_grab.object.lock();
    if (!m_tool->GetToolchain() || !o || !m_grab.isGrabbing)
        return;
    const DefaultToolObjectMover* other = MoverOf(OtherController());
    const bool twoHanded =
        o->IsScalable() && other && other->m_grab.isGrabbing && other->m_grab.object.lock() == o;
    const bool primary = controller->GetIsRight();
    if (twoHanded && primary)
        m_grab.target = TwoHandTarget(*other);
    if (o->IsMovable() && (!twoHanded || primary))
    {
        o->SetFromMatrix(m_grab.target);
        o->SetMoved(true);
    }
}

glm::mat4 DefaultToolObjectMover::TwoHandTarget(const DefaultToolObjectMover& other) const
{
    const glm::mat4& b = m_grab.objectAtGrab;
    const glm::mat4 bInverse = glm::inverse(b);
    const float d0 = glm::distance(glm::vec3(m_grab.controllerAtGrab[3]),
                                   glm::vec3(other.m_grab.controllerAtGrab[3]));
    const Qe::VR::IControllerPtr& own = m_tool->GetController();
    const Qe::VR::IControllerPtr& otherController = other.m_tool->GetController();
    const float d1 = glm::distance(own->GetPosition(), otherController->GetPosition());
    const glm::vec3 a = ApplyPoint(bInverse, GetTip(otherController));
    const glm::vec3 bTip = ApplyPoint(bInverse, GetTip(own));
    const glm::vec3 mid = 0.5f * (a + bTip);
    const glm::vec3 v = bTip - a;
    // The turn from the hand line at grab time to the present one, as unit vectors: the
    // shortest-arc form holds only for them.
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    if (glm::length(m_handVector) > 0.0f && glm::length(v) > 0.0f)
    {
        const glm::vec3 u0 = glm::normalize(m_handVector);
        const glm::vec3 v0 = glm::normalize(v);
        const glm::vec3 axis = glm::cross(u0, v0);
        glm::quat q0(1.0f + glm::dot(u0, v0), axis.x, axis.y, axis.z);
        const float length = glm::length(q0);
        q0 = length > 0.0f ? q0 / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        if (q0.w > 0.9999999f)
        {
            q = glm::quat(q0.w + 0.5f * (1.0f - q0.w), 0.5f * q0.x, 0.5f * q0.y, 0.5f * q0.z);
        }
        else
        {
            const float theta = std::acos(glm::clamp(q0.w, -1.0f, 1.0f));
            const float s = std::sin(theta / 2.0f) / std::sin(theta);
            q = glm::quat(s * (1.0f + q0.w), s * q0.x, s * q0.y, s * q0.z);
        }
    }
    const float scale = d0 > 0.0f ? d1 / d0 : 1.0f;
    return b * glm::translate(glm::mat4(1.0f), mid) * glm::mat4_cast(q) *
           glm::scale(glm::mat4(1.0f), glm::vec3(scale)) *
           glm::translate(glm::mat4(1.0f), -m_handMidpoint);
}

bool DefaultToolObjectMover::OnButtonPress(Qe::VR::IControllerPtr device,
                                           Qe::VR::IControllerPtr other, int32_t button)
{
    if (TutorialBlocks() || button != Qe::VR::IController::Trigger || !device)
        return false;
    ToolchainHost* host = m_tool->GetHost();
    const bool primary = device->GetIsRight();
    const std::vector<int32_t>& states = device->GetButtonStates();
    if (states.size() > size_t(Qe::VR::IController::Trigger) &&
        states[Qe::VR::IController::Trigger] ==
            (Qe::VR::IController::kPressed | Qe::VR::IController::kTouched))
        host->BeginImageArcSwipe(primary, glm::vec3(WorldMatrix(*device)[3]));
    InteractiveObjectPtr o = m_grab.object.lock();
    if (!o || m_grab.isGrabbing || m_holding)
    {
        if (primary != ConfigManager::GetBoolVariable("isPrimaryWristHand"))
            host->SetWristMenuActive(false);
        return false;
    }
    if (host->IsTutorialRunning())
        host->OnTutorialEvent("MenuMoveStep");
    if (o->GetHapticOnHover())
        device->TriggerHaptic(0.25f, 0);
    CaptureController(m_grab, device);
    glm::vec3 ownTip, otherTip;
    GetTips(ownTip, otherTip);
    m_grab.objectAtGrab = o->GetModelMatrix();
    if (DefaultToolObjectMover* otherMover = MoverOf(other);
        otherMover && otherMover->m_grab.object.lock() == o && o->IsScalable())
    {
        otherMover->CaptureController(otherMover->m_grab, other);
        const glm::mat4 bInverse = glm::inverse(m_grab.objectAtGrab);
        const glm::vec3 ownLocal = ApplyPoint(bInverse, ownTip);
        const glm::vec3 otherLocal = ApplyPoint(bInverse, GetTip(other));
        DefaultToolObjectMover& primaryMover = primary ? *this : *otherMover;
        primaryMover.m_handVector = primary ? ownLocal - otherLocal : otherLocal - ownLocal;
        primaryMover.m_handMidpoint = 0.5f * (ownLocal + otherLocal);
        if (!primary)
            otherMover->m_grab.objectAtGrab = m_grab.objectAtGrab;
    }
    m_grab.isGrabbing = true;
    if (!o->GetGrabbed() && o->onGrab)
        o->onGrab();
    o->SetGrabbed(true);
    o->SetMoved(true);
    m_grab.objectAtGrab = o->GetModelMatrix();
    return true;
}

bool DefaultToolObjectMover::OnButtonUnpress(Qe::VR::IControllerPtr device,
                                             Qe::VR::IControllerPtr other, int32_t button)
{
    if (TutorialBlocks() || button != Qe::VR::IController::Trigger || !device)
        return false;
    ToolchainHost* host = m_tool->GetHost();
    if (device->GetIsRight() != ConfigManager::GetBoolVariable("isPrimaryWristHand"))
        host->SetWristMenuActive(true);
    InteractiveObjectPtr o = m_grab.object.lock();
    InteractiveObjectPtr last = m_grab.lastReleased.lock();
    if (last && last != o && last->onDeselect)
        last->onDeselect();
    if (!m_grab.isGrabbing || !o)
        return false;
    m_grab.objectAtGrab = o->GetModelMatrix();
    if (DefaultToolObjectMover* otherMover = MoverOf(other);
        otherMover && otherMover->m_grab.object.lock() == o)
    {
        otherMover->CaptureController(otherMover->m_grab, other);
        otherMover->m_grab.objectAtGrab = o->GetModelMatrix();
    }
    if (host->IsTutorialRunning())
        host->OnTutorialEvent("MenuMoveStep");
    if (o->GetGrabbed() && o->onRelease)
        o->onRelease();
    o->SetGrabbed(false);
    m_grab.objectAtGrab = glm::mat4(1.0f);
    m_grab.lastReleased = o;
    m_grab.isGrabbing = false;
    return true;
}
