#include "toolchain/Toolchain.h"
#include "toolchain/ToolchainClassRegistry.h"

#include "configsettings/ConfigManager.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/PlainController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolDevices.h"
#include "toolchain/toolfactory/ControllerButtonLabels.h"

namespace
{
const std::string& EmptyName()
{
    static const std::string empty;
    return empty;
}

const std::string& NameOf(const std::shared_ptr<Tool>& tool)
{
    return tool ? tool->GetName() : EmptyName();
}

bool IsRealTool(const std::shared_ptr<Tool>& tool)
{
    return tool && tool->GetName() != "None";
}
} // namespace

Toolchain::Toolchain(ToolchainHost* host)
    : m_toolFactory(host), m_buttonLabels(std::make_unique<ControllerButtonLabels>(host)),
      m_host(host)
{
}

Toolchain::~Toolchain() = default;

void Toolchain::Init()
{
    std::weak_ptr<Toolchain> self = shared_from_this();
    ToolchainClassRegistry::LogRegisteredClasses();
    m_toolFactory.ReadTools(self);
    m_buttonLabels->Load();
    FinishInit();
}

void Toolchain::InitFromText(const std::string& text, const std::string& name)
{
    std::weak_ptr<Toolchain> self = shared_from_this();
    ToolchainClassRegistry::LogRegisteredClasses();
    m_toolFactory.ReadToolsFromText(text, name, self);
    FinishInit();
}

void Toolchain::FinishInit()
{
    m_fakeController = std::make_shared<Qe::VR::PlainController>("multiplayerFakeController");
    m_fakeController->SetIsRight(false);
    for (bool primary : {true, false})
        if (std::shared_ptr<Tool> tool = m_toolFactory.GetRemoteTool("transformTool", primary))
            tool->SetController(m_fakeController);
}

bool Toolchain::HasFaceButton() const
{
    Qe::VR::IVR* vr = m_host->GetVR();
    return !vr || vr->HasFaceButton();
}

std::shared_ptr<Tool> Toolchain::GetActiveTool(const Qe::VR::IControllerPtr& controller) const
{
    if (!controller)
        return nullptr;
    return GetActiveTool(controller->GetIsRight());
}

std::shared_ptr<Tool> Toolchain::GetActiveTool(bool primary) const
{
    return primary ? m_primarySlots[m_primarySlot] : m_secondarySlots[m_secondarySlot];
}

std::shared_ptr<Tool> Toolchain::GetSlotTool(int hand, size_t slot) const
{
    if (slot > 2)
        return nullptr;
    return hand ? m_primarySlots[slot] : m_secondarySlots[slot];
}

const std::string& Toolchain::GetPrimaryToolName() const
{
    return m_primaryController ? NameOf(GetActiveTool(true)) : EmptyName();
}

const std::string& Toolchain::GetSecondaryToolName() const
{
    return m_secondaryController ? NameOf(GetActiveTool(false)) : EmptyName();
}

void Toolchain::PublishToolNames()
{
    m_host->UpdateToolNames(GetSecondaryToolName(), GetPrimaryToolName());
}

void Toolchain::Dispatch(const Qe::VR::IControllerPtr& controller,
                         const std::function<bool(ToolchainComponent&)>& offer)
{
    if (std::shared_ptr<Tool> tool = GetActiveTool(controller))
        tool->Dispatch(offer);
}

void Toolchain::OnButtonPress(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr other,
                              int32_t button)
{
    if (!controller)
        return;
    Dispatch(controller, [&](ToolchainComponent& component)
             { return component.OnButtonPress(controller, other, button); });
    if (button == Qe::VR::IController::Grip && !HasFaceButton())
        (controller->GetIsRight() ? m_primaryGripHeld : m_secondaryGripHeld) = true;
}

void Toolchain::OnButtonUnpress(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr other,
                                int32_t button)
{
    if (!controller)
        return;
    Dispatch(controller, [&](ToolchainComponent& component)
             { return component.OnButtonUnpress(controller, other, button); });
    const bool primary = controller->GetIsRight();
    const bool demo = ConfigManager::GetBoolVariable("demoMode");
    if (button == Qe::VR::IController::FaceButton)
    {
        if (!demo)
        {
            CycleTool(primary ? 1 : 0);
            controller->TriggerHaptic(0.2f, 0);
        }
    }
    else if (button == Qe::VR::IController::Grip && !HasFaceButton())
    {
        float& time = primary ? m_primaryGripTime : m_secondaryGripTime;
        const float held = time;
        (primary ? m_primaryGripHeld : m_secondaryGripHeld) = false;
        time = 0.0f;
        const std::vector<int32_t>& states = controller->GetButtonStates();
        const bool trigger = states.size() > size_t(Qe::VR::IController::Trigger) &&
                             (states[Qe::VR::IController::Trigger] & Qe::VR::IController::kPressed);
        if (held < kShortGripSeconds && !trigger && !demo)
        {
            CycleTool(primary ? 1 : 0);
            controller->TriggerHaptic(0.2f, 0);
        }
    }
}

void Toolchain::OnButtonTouch(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr other,
                              int32_t button)
{
    if (!controller)
        return;
    Dispatch(controller, [&](ToolchainComponent& component)
             { return component.OnButtonTouch(controller, other, button); });
}

void Toolchain::OnButtonUntouch(Qe::VR::IControllerPtr controller, Qe::VR::IControllerPtr other,
                                int32_t button)
{
    if (!controller)
        return;
    Dispatch(controller, [&](ToolchainComponent& component)
             { return component.OnButtonUntouch(controller, other, button); });
}

void Toolchain::FillSlots(bool primary)
{
    const int hand = primary ? 1 : 0;
    size_t& slot = primary ? m_primarySlot : m_secondarySlot;
    slot = 2;
    m_host->SetTool(hand, "None");
    slot = 1;
    m_host->SetTool(hand, "CutplaneTool");
    slot = 0;
    m_host->SetTool(hand, "transformTool");
    (primary ? m_primaryReady : m_secondaryReady) = true;
}

void Toolchain::OnControllersChanged(const Qe::VR::IControllerList& devices,
                                     Qe::VR::IControllerPtr secondary,
                                     Qe::VR::IControllerPtr primary)
{
    if (secondary == m_secondaryController && primary == m_primaryController)
        return;
    if (&devices != &m_controllers)
        m_controllers = devices;
    m_secondaryController = secondary;
    m_primaryController = primary;
    m_host->SetDisplayControllers(primary, secondary);
    // The flags first: the tools put into the slots take their hand from them.
    if (m_primaryController)
        m_primaryController->SetIsRight(true);
    if (m_secondaryController)
        m_secondaryController->SetIsRight(false);
    if (!m_secondaryReady && m_secondaryController)
        FillSlots(false);
    if (!m_primaryReady && m_primaryController)
        FillSlots(true);
    for (const auto& tool : m_primarySlots)
        if (tool)
            tool->SetController(m_primaryController);
    for (const auto& tool : m_secondarySlots)
        if (tool)
            tool->SetController(m_secondaryController);
    for (const auto& [name, order] : m_toolFactory.GetToolList())
    {
        for (const std::shared_ptr<Tool>& tool :
             {m_toolFactory.GetPrimaryTool(name), m_toolFactory.GetSecondaryTool(name)})
            if (tool)
                if (DefaultToolDevices* devices = tool->Find<DefaultToolDevices>())
                    devices->SetControllers(m_controllers, m_secondaryController,
                                            m_primaryController);
    }
}

std::shared_ptr<Tool> Toolchain::SelectPrimaryTool(const std::string& name)
{
    return SelectTool(true, name);
}

std::shared_ptr<Tool> Toolchain::SelectSecondaryTool(const std::string& name)
{
    return SelectTool(false, name);
}

std::shared_ptr<Tool> Toolchain::SelectTool(bool primary, const std::string& name)
{
    std::shared_ptr<Tool> tool =
        primary ? m_toolFactory.GetPrimaryTool(name) : m_toolFactory.GetSecondaryTool(name);
    const Qe::VR::IControllerPtr& controller =
        primary ? m_primaryController : m_secondaryController;
    if (!tool || !controller)
        return tool;
    std::shared_ptr<Tool>& slot =
        primary ? m_primarySlots[m_primarySlot] : m_secondarySlots[m_secondarySlot];
    if (slot == tool)
        return tool;
    if (slot && slot->GetDisplayName() == "KeyFrame Tool")
        m_host->StopIntroSequence();
    tool->SetController(controller);
    tool->SetPrimary(primary);
    slot = tool;
    PublishToolNames();
    if (!primary)
    {
        Qe::VR::IVR* vr = m_host->GetVR();
        m_host->UpdateHardwareType(vr ? vr->GetDeviceType() : Qe::VR::NoHeadset);
    }
    if (name == "CutplaneTool")
        m_host->UpdateCutplaneAngleOffset(ConfigManager::GetFloatVariable("cutplaneAngleOffset"));
    return tool;
}

std::shared_ptr<Tool> Toolchain::ActivateSlot(int hand, size_t slot)
{
    if (slot > 2)
        return nullptr;
    std::shared_ptr<Tool> tool = hand ? m_primarySlots[slot] : m_secondarySlots[slot];
    // A hand whose slots are not filled yet keeps its slot: there is no tool to show.
    if (!tool)
        return nullptr;
    (hand ? m_primarySlot : m_secondarySlot) = slot;
    m_host->SetTool(hand, tool->GetName());
    return tool;
}

std::shared_ptr<Tool> Toolchain::CycleTool(int hand)
{
    const auto& slots = hand ? m_primarySlots : m_secondarySlots;
    const size_t b = hand ? m_primarySlot : m_secondarySlot;
    size_t j = b;
    for (int i = 0; i < 3; ++i)
    {
        j = (j + 1) % 3;
        if (IsRealTool(slots[j]))
            break;
    }
    if (j != b && IsRealTool(slots[j]))
        ActivateSlot(hand, j);
    PublishToolNames();
    return GetActiveTool(hand != 0);
}

void Toolchain::ResetHandTools()
{
    if (m_secondaryController)
    {
        m_host->SetTool(0, "CutplaneTool");
        m_host->SetTool(0, "transformTool");
    }
    if (m_primaryController)
    {
        m_host->SetTool(1, "CutplaneTool");
        m_host->SetTool(1, "transformTool");
    }
}

void Toolchain::RefreshDisabledTools()
{
    m_disabledTools.clear();
    for (const auto& [name, order] : m_toolFactory.GetToolList())
    {
        std::shared_ptr<Tool> tool = m_toolFactory.GetPrimaryTool(name);
        if (!tool)
            continue;
        tool->SetScenePending(!m_host->ShouldUseVirtualDisplay());
        for (const auto& component : tool->GetComponents())
            if (component && component->IsDisabled())
            {
                m_disabledTools.push_back(tool->GetDisplayName());
                break;
            }
    }
}

void Toolchain::MarkScenesPending()
{
    for (const auto& [name, order] : m_toolFactory.GetToolList())
        for (const std::shared_ptr<Tool>& tool :
             {m_toolFactory.GetPrimaryTool(name), m_toolFactory.GetSecondaryTool(name)})
            if (tool)
                tool->SetScenePending(true);
}

glm::mat4 Toolchain::WorldPose(const Qe::VR::IController& controller) const
{
    return m_host->GetVRWorldTransform().TransformPose(controller.GetOrientation(),
                                                       controller.GetPosition());
}
