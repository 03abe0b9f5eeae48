#include "toolchain/ToolchainComponent.h"

#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolDevices.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/LinePointerComponent.h"

#include <atomic>

bool ToolchainComponent::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t)
{
    return false;
}

bool ToolchainComponent::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t)
{
    return false;
}

bool ToolchainComponent::OnButtonTouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t)
{
    return false;
}

bool ToolchainComponent::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t)
{
    return false;
}

void ToolchainComponent::OnDevicesChanged(const Qe::VR::IControllerList&, Qe::VR::IControllerPtr,
                                          Qe::VR::IControllerPtr)
{
}

void ToolchainComponent::ReadParameters(const pugi::xml_node&) {}

void ToolchainComponent::Update(float) {}

void ToolchainComponent::DrawRemote(const RemoteHand&) {}

int ToolchainComponent::NextTypeIndex()
{
    static std::atomic<int> counter{0};
    return counter++;
}

glm::vec3 ToolchainComponent::GetTip(Qe::VR::IControllerPtr controller) const
{
    if (!controller)
        return glm::vec3(0.0f);
    const glm::mat4& m = controller->GetOrientation();
    const glm::vec3 tip = controller->GetPosition() + glm::vec3(m[3]) - 0.07f * glm::vec3(m[2]);
    return m_tool->GetHost()->GetVRWorldTransform().TransformPoint(tip);
}

glm::vec3 ToolchainComponent::GetTipInProject(Qe::VR::IControllerPtr controller) const
{
    glm::vec3 project(0.0f);
    if (!m_tool->GetHost()->WorldToCurrentProject(GetTip(std::move(controller)), project))
        return glm::vec3(0.0f);
    return project;
}

DefaultToolDevices* ToolchainComponent::GetDevices() const
{
    return m_tool->Find<DefaultToolDevices>();
}

DefaultToolScene* ToolchainComponent::GetScene() const
{
    return m_tool->GetScene();
}

LinePointerComponent* ToolchainComponent::GetLinePointer() const
{
    return m_tool->Find<LinePointerComponent>();
}
