// The tool chain's frame: the active tools' updates, the wrist placement, the hands published
// to a session, and the drawing of the own and the other participants' tools.
#include "configsettings/ConfigManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolMenuHandler.h"
#include "toolchain/Toolchain.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/toolfactory/ControllerButtonLabels.h"
#include "usagereporter/UsageReporter.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
// Where mirror mode seats the participants, taken off the published hands.
const glm::vec3 kMirrorCenter(0.0f, -0.9f, 1.3f);

void UpdateComponents(Tool& tool, float seconds)
{
    const auto& components = tool.GetComponents();
    for (size_t i = 0; i < components.size(); ++i)
        // Held while it runs: an update may replace its own entry.
        if (std::shared_ptr<ToolchainComponent> component = components[i])
            component->Update(seconds);
}
} // namespace

void Toolchain::Update(float seconds)
{
    if (!m_host->ShouldUseVirtualDisplay())
    {
        if (m_host->IsMenuOpen())
            for (bool primary : {true, false})
                if (std::shared_ptr<Tool> tool = GetActiveTool(primary))
                    if (ToolMenuHandler* handler = tool->GetMenuHandler())
                        handler->Update(seconds);
        return;
    }
    glm::mat4 hands[2] = {glm::mat4(1.0f), glm::mat4(1.0f)}; // secondary, primary
    for (bool primary : {true, false})
    {
        const Qe::VR::IControllerPtr& controller =
            primary ? m_primaryController : m_secondaryController;
        if (!controller)
            continue;
        hands[primary ? 1 : 0] = WorldPose(*controller);
        if (std::shared_ptr<Tool> tool = GetActiveTool(primary))
        {
            UpdateComponents(*tool, seconds);
            m_buttonLabels->Update(controller, tool.get());
        }
    }
    if (m_usageReporter)
    {
        std::shared_ptr<Tool> primary = GetActiveTool(true);
        std::shared_ptr<Tool> secondary = GetActiveTool(false);
        const std::string right =
            m_primaryController && primary ? primary->GetName() + "R" : std::string("NoToolR");
        const std::string left = m_secondaryController && secondary ? secondary->GetName() + "L"
                                                                    : std::string("NoToolL");
        m_usageReporter->UpdateLogTime(right + "_" + left, seconds);
    }
    if (m_host->IsActiveState())
    {
        if (m_host->IsMirrorModeEnabled())
            for (glm::mat4& hand : hands)
                hand[3] -= glm::vec4(kMirrorCenter, 0.0f);
        m_host->UpdateHandleTransforms(hands[0], hands[1]);
    }
    m_renderQueue.UpdateTime();
    if (m_host->IsActiveState())
    {
        const int32_t own = m_host->GetUserId();
        if (own != -1 &&
            (m_host->GetToolName(own, 0).empty() || m_host->GetToolName(own, 1).empty()))
            PublishToolNames();
    }
    if (!HasFaceButton())
    {
        if (m_primaryGripHeld)
            m_primaryGripTime += seconds;
        if (m_secondaryGripHeld)
            m_secondaryGripTime += seconds;
    }
}

void Toolchain::UpdateWristTransform()
{
    const bool secondaryWrist = ConfigManager::GetBoolVariable("isPrimaryWristHand");
    const Qe::VR::IControllerPtr& wrist =
        secondaryWrist ? m_secondaryController : m_primaryController;
    if (!wrist)
        return;
    glm::mat4 w = WorldPose(*wrist);
    if (wrist == m_primaryController)
    {
        w = glm::rotate(w, 4.1887903f, glm::vec3(0.0f, 1.0f, 0.0f));
        w = glm::rotate(w, -1.2217305f, glm::vec3(1.0f, 0.0f, 0.0f));
        w = glm::rotate(w, -1.0471976f, glm::vec3(0.0f, 0.0f, 1.0f));
    }
    else
    {
        w = glm::rotate(w, -1.5707964f, glm::vec3(1.0f, 0.0f, 0.0f));
        w = glm::rotate(w, 0.34906584f, glm::vec3(0.0f, 1.0f, 0.0f));
    }
    m_host->SetWristTransform(w);
}

void Toolchain::Draw(const Qe::Camera* camera)
{
    m_renderQueue.Clear();
    if ((m_host->GetNarrationState() == 2 && m_host->IsCapturingKeyFrames()) ||
        m_host->IsCapturingPreview())
        return;
    for (bool primary : {true, false})
    {
        if (!(primary ? m_primaryController : m_secondaryController))
            continue;
        std::shared_ptr<Tool> tool = GetActiveTool(primary);
        DefaultToolScene* scene = tool ? tool->GetScene() : nullptr;
        if (scene && !scene->IsHidden())
            scene->Draw(m_renderQueue, camera);
    }
}

void Toolchain::DrawRemoteTools(const Qe::Camera* camera)
{
    m_renderQueue.Clear();
    const int32_t narration = m_host->GetNarrationState();
    const bool playback = narration == 2 || narration == 3;
    const int32_t state = m_host->GetClientState();
    if (state != 2 && state != 4 && !playback)
        return;
    const int32_t own = m_host->GetUserId();
    const uint32_t slots = m_host->GetClientSlots();
    const bool mirror = m_host->IsMirrorModeEnabled();
    Qe::VRWorldTransform& world = m_host->GetVRWorldTransform();
    for (int32_t n = 0; n < 32; ++n)
    {
        const bool replay = playback && n == 0;
        const bool other = n != own && (slots & (1u << n)) != 0;
        if (!replay && !other)
            continue;
        if (n > 10 && mirror)
            break;
        for (int32_t h = 0; h < 2; ++h)
        {
            glm::mat4 m = m_host->GetHandleTransform(n, h);
            if (m == glm::mat4(1.0f) || m_host->GetHardwareType(n) == 5)
                continue;
            if (mirror)
                m = m_host->MirrorSeatTransform(m, n, own);
            // A peer's pose that is not finite is not drawn.
            bool finite = true;
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    finite = finite && std::isfinite(m[c][r]);
            if (!finite)
                continue;
            m_fakeController->SetPosition(world.InverseTransformPoint(glm::vec3(m[3])));
            glm::mat4 rotation = m;
            rotation[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
            m_fakeController->SetOrientation(world.ApplyInverseRotation(rotation));
            m_fakeController->SetIsRight(h == 1);
            const glm::mat4 head = m_host->GetHeadTransform(n);
            const glm::vec3 local = world.GetTrackedWorldPosition();
            const glm::vec3 toLocal = local - glm::vec3(head[3]);
            if (!replay && !mirror && glm::length(toLocal) < 0.4f &&
                glm::dot(toLocal, glm::vec3(head[2])) > 0.0f)
                continue;
            const std::string name = m_host->GetToolName(n, h);
            if (name.empty())
                continue;
            std::shared_ptr<Tool> tool = m_toolFactory.GetRemoteTool(name, h == 1);
            if (!tool)
                continue;
            tool->SetController(m_fakeController);
            DefaultToolScene* scene = tool->GetScene();
            if (scene && !scene->IsHidden())
            {
                tool->SetPrimary(h == 1);
                scene->Draw(m_renderQueue, camera);
            }
            RemoteHand remote;
            remote.slot = n;
            remote.hand = h;
            remote.hardwareType = m_host->GetHardwareType(n);
            remote.cutplaneAngleOffset = m_host->GetCutplaneAngleOffset(n);
            remote.camera = camera;
            const auto& components = tool->GetComponents();
            for (size_t i = 0; i < components.size(); ++i)
                if (std::shared_ptr<ToolchainComponent> component = components[i])
                    component->DrawRemote(remote);
        }
    }
}
