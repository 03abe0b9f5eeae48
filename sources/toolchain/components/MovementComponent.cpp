#include "toolchain/components/MovementComponent.h"

#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolDevices.h"

#include <glm/gtc/matrix_transform.hpp>

namespace
{
struct MovementShared
{
    bool enabled = false;
    bool grabbing = false;
    bool grabHand = false;
    float startAngle = 0.0f;
    glm::vec3 startTranslation{0.0f};
};

MovementShared& Shared()
{
    static MovementShared shared;
    return shared;
}

bool TriggerPressed(const Qe::VR::IControllerPtr& controller)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return states.size() > size_t(Qe::VR::IController::Trigger) &&
           (states[Qe::VR::IController::Trigger] & Qe::VR::IController::kPressed) != 0;
}
} // namespace

bool MovementComponent::IsGrabbing()
{
    return Shared().grabbing;
}

void MovementComponent::ResetSharedState()
{
    Shared() = MovementShared();
}

void MovementComponent::Grab(const Qe::VR::IControllerPtr& controller)
{
    if (!controller)
        return;
    const glm::vec3 p = controller->GetPosition();
    if (std::shared_ptr<Toolchain> toolchain = m_tool->GetToolchain())
        if (std::shared_ptr<Tool> active = toolchain->GetActiveTool(controller))
            if (MovementComponent* movement = active->Find<MovementComponent>())
                movement->m_grabPoint = p;
    Shared().startTranslation = m_tool->GetHost()->GetVRWorldTransform().GetTranslation();
}

bool MovementComponent::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                      int32_t button)
{
    MovementShared& shared = Shared();
    if (!shared.enabled || button != Qe::VR::IController::Trigger || !device)
        return false;
    Grab(device);
    shared.startAngle = m_tool->GetHost()->GetVRWorldTransform().GetRotation();
    shared.grabHand = device->GetIsRight();
    shared.grabbing = true;
    return true;
}

bool MovementComponent::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                                        int32_t button)
{
    MovementShared& shared = Shared();
    if (!shared.enabled || !device ||
        (button != Qe::VR::IController::Grip && button != Qe::VR::IController::Trigger) ||
        device->GetIsRight() != shared.grabHand)
        return false;
    shared.grabbing = false;
    if (other && TriggerPressed(other))
    {
        shared.grabHand = other->GetIsRight();
        Grab(other);
    }
    return true;
}

void MovementComponent::Update(float)
{
    ToolchainHost* host = m_tool->GetHost();
    MovementShared& shared = Shared();
    const bool mirror = host->IsMirrorModeEnabled();
    shared.enabled = host->IsGrabToMoveEnabled() && !mirror;
    const Qe::VR::IControllerPtr& c = m_tool->GetController();
    if (!c)
        return;
    Qe::VR::IControllerPtr other;
    if (DefaultToolDevices* devices = GetDevices())
        other = c == devices->GetMainController() ? devices->GetOtherController()
                                                  : devices->GetMainController();
    if (shared.enabled && !TriggerPressed(c))
        OnButtonUnpress(c, other, Qe::VR::IController::Trigger);
    if (shared.enabled && TriggerPressed(c) && !host->IsViewVisible(c->GetIsRight() ? 11 : 10) &&
        c->GetIsRight() == shared.grabHand && shared.grabbing && !mirror)
    {
        const glm::vec3 p = c->GetPosition();
        m_targetTranslation = m_grabPoint - p + shared.startTranslation;
        const glm::vec3 d = m_targetTranslation - shared.startTranslation;
        const glm::mat4 rz =
            glm::rotate(glm::mat4(1.0f), shared.startAngle, glm::vec3(0.0f, 0.0f, 1.0f));
        host->GetVRWorldTransform().SetTranslation(glm::vec3(rz * glm::vec4(d, 0.0f)) +
                                                   shared.startTranslation);
    }
}
