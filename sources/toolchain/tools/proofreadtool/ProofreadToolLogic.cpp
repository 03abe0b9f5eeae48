#include "toolchain/tools/proofreadtool/ProofreadToolLogic.h"

#include "foundation/swcmanager/SWCManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qevr/IController.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/proofreadtool/ProofreadToolServices.h"

#include <glm/glm.hpp>

namespace
{
const glm::ivec4 kHighlightColor(90, 20, 255, 255);
constexpr float kUndoPulse = 2.0f;
// The skeleton transform's scale, measured on a unit diagonal.
const glm::vec4 kUnitDiagonal(0.57735026f, 0.57735026f, 0.57735026f, 0.0f);

float ScaleOf(const BaseProject& project)
{
    const ITransformation* placement = project.GetTransformation();
    return placement ? placement->GetScale() : 1.0f;
}
} // namespace

ProofreadToolLogic::~ProofreadToolLogic() = default;

BaseProject* ProofreadToolLogic::Project() const
{
    auto* services = ToolServicesOf<ProofreadToolServices>(m_tool->GetHost());
    return services ? services->GetProject() : nullptr;
}

bool ProofreadToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                       int32_t button)
{
    if (button == Qe::VR::IController::Trigger)
    {
        m_isTriggerHeld = true;
        m_triggerHoldTime = 0.0f;
        return true;
    }
    if (button == Qe::VR::IController::Touchpad)
    {
        m_isTouchpadHeld = true;
        m_touchpadHoldTime = 0.0f;
        return true;
    }
    return false;
}

void ProofreadToolLogic::Update(float seconds)
{
    if (m_isTriggerHeld)
        m_triggerHoldTime += seconds;
    if (m_isTouchpadHeld)
        m_touchpadHoldTime += seconds;
    BaseProject* project = Project();
    if (!project || !project->GetSWCManager())
    {
        m_hoveredNode = -1;
        return;
    }
    Hover(*project);
    if (m_hoveredNode != -1)
        DrawHighlight(*project);
    if (m_isTouchpadHeld && m_touchpadHoldTime >= kUndoSeconds)
    {
        m_hasUndone = true;
        m_touchpadHoldTime = 0.0f;
        const Qe::VR::IControllerPtr& controller = m_tool->GetController();
        if (project->GetSWCManager()->UndoLastVisit(project) && controller)
            controller->TriggerHaptic(kUndoPulse, 0);
    }
}

void ProofreadToolLogic::Hover(BaseProject& project)
{
    m_hoveredNode = -1;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller)
        return;
    // The tip in the coordinates of the project whose skeleton is walked (the room's one),
    // whichever project is current.
    const glm::vec3 world = GetTip(controller);
    const ITransformation* placement = project.GetTransformation();
    const glm::vec3 tip = placement ? placement->WorldToLocal(world) : world;
    SWCManager& skeleton = *project.GetSWCManager();
    glm::vec3 query = tip;
    const NearestPointResult nearest = skeleton.GetNearestNode(query);
    if (nearest.id < 0)
        return;
    const float gap = (glm::distance(tip, nearest.position) - nearest.radius) * ScaleOf(project);
    if (gap < kHoverDistance && skeleton.IsReady(nearest.id))
        m_hoveredNode = nearest.id;
}

void ProofreadToolLogic::DrawHighlight(BaseProject& project)
{
    GeometryRenderer* renderer = m_tool->GetHost()->GetGeometryRenderer();
    if (!renderer)
        return;
    SWCManager& skeleton = *project.GetSWCManager();
    const VertexLookupResult vertex = skeleton.GetVertex(m_hoveredNode);
    const ITransformation* placement = project.GetTransformation();
    const glm::vec3 world = placement ? placement->LocalToWorld(vertex.position) : vertex.position;
    const float skeletonScale = glm::length(skeleton.GetTransform() * kUnitDiagonal);
    const float size = ScaleOf(project) * (vertex.radius * kHighlightRadiusFactor) * skeletonScale;
    renderer->AddVertex(world, size, kHighlightColor);
    renderer->EmitSWCSpheres();
}

void ProofreadToolLogic::TeleportToNext(BaseProject& project)
{
    auto* services = ToolServicesOf<ProofreadToolServices>(m_tool->GetHost());
    const glm::vec3 tracked = m_tool->GetHost()->GetVRWorldTransform().GetTrackedWorldPosition();
    project.GetSWCManager()->TeleportToNextNode(
        &project, services ? services->GetCamera() : nullptr, tracked);
}

bool ProofreadToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                         int32_t button)
{
    if (button != Qe::VR::IController::Trigger && button != Qe::VR::IController::Touchpad)
        return false;
    BaseProject* project = Project();
    if (!project || !project->GetSWCManager())
        return false;
    SWCManager& skeleton = *project->GetSWCManager();
    if (button == Qe::VR::IController::Trigger)
    {
        if (m_triggerHoldTime < kClickSeconds && m_hoveredNode != -1)
        {
            m_currentNode = m_hoveredNode;
            skeleton.SetVisited(m_currentNode);
            // The visit list is saved at every visit, so that a crash loses none.
            skeleton.WriteJSON(project);
            if (skeleton.IsLeaf(m_currentNode))
                TeleportToNext(*project);
        }
        m_isTriggerHeld = false;
        m_triggerHoldTime = 0.0f;
        return true;
    }
    if (m_touchpadHoldTime < kClickSeconds && !m_hasUndone)
        TeleportToNext(*project);
    m_hasUndone = false;
    m_isTouchpadHeld = false;
    m_touchpadHoldTime = 0.0f;
    return true;
}
