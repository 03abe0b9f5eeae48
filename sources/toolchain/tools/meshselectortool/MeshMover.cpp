#include "toolchain/tools/meshselectortool/MeshMover.h"

#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "keyframes/KeyFrameManager.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
bool Finite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

bool TriggerPressed(const Qe::VR::IControllerPtr& controller)
{
    const std::vector<int32_t>& states = controller->GetButtonStates();
    const size_t trigger = size_t(Qe::VR::IController::Trigger);
    return trigger < states.size() && states[trigger] >= Qe::VR::IController::kPressed;
}

std::shared_ptr<SurfaceMesh> Selected(VoxelProject* project)
{
    MeshManager* manager = project ? project->GetMeshManager() : nullptr;
    return manager ? manager->GetSelectedMesh() : nullptr;
}
} // namespace

MeshMover::~MeshMover() = default;

glm::mat4 MeshMover::HandPose(const Qe::VR::IControllerPtr& controller, VoxelProject& project) const
{
    const Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    const glm::vec3 w = world.TransformPoint(controller->GetPosition());
    const glm::mat4 orientation =
        world.GetRotationMatrix() * glm::mat4(glm::mat3(controller->GetOrientation()));
    const ITransformation* t = project.GetTransformation();
    if (!t)
        return orientation;
    const glm::mat4 r = glm::transpose(glm::mat4(glm::mat3(t->GetRotation())));
    return glm::translate(glm::mat4(1.0f), t->WorldToLocal(w)) * r * orientation;
}

VoxelProject* MeshMover::GrabbedProject() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (!services || !m_project)
        return nullptr;
    // Only a project still open: the pointer is compared, never followed otherwise.
    if (m_project == BaseProject::ToVoxelProject(services->GetProject()) ||
        m_project == services->GetAttachedProject())
        return m_project;
    return nullptr;
}

void MeshMover::BeginGrab(const Qe::VR::IControllerPtr& controller)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    VoxelProject* main = services ? BaseProject::ToVoxelProject(services->GetProject()) : nullptr;
    if (!main || !controller)
        return;
    VoxelProject* attached = services->GetAttachedProject();
    VoxelProject* project = Selected(main) ? main : (Selected(attached) ? attached : nullptr);
    const std::shared_ptr<SurfaceMesh> mesh = Selected(project);
    if (!mesh || !project->GetMeshSetPtr())
        return;
    const glm::mat4 pose = HandPose(controller, *project);
    const glm::mat4 start = project->GetMeshSetPtr()->GetTransform() * mesh->GetTransform();
    if (!Finite(pose) || !Finite(start))
    {
        VE_LOG_WARNING("The mesh \"%s\" is not grabbed: the hand or the mesh has no valid pose",
                       mesh->GetName().c_str());
        return;
    }
    m_grabPose = pose;
    m_meshAtGrab = start;
    m_project = project;
    m_meshName = mesh->GetName();
    m_grabState = project == main ? MovingMain : MovingAttached;
    if (NarrationPlayer* player = services->GetNarrationPlayer())
        if (player->GetState() == 2)
            player->PausePlaying();
}

void MeshMover::Update(float)
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (m_grabState == Idle || !controller)
        return;
    VoxelProject* project = GrabbedProject();
    const std::shared_ptr<MeshSet> set = project ? project->GetMeshSetPtr() : nullptr;
    const std::shared_ptr<SurfaceMesh> mesh = set ? set->GetMesh(m_meshName) : nullptr;
    if (!mesh || mesh != Selected(project))
    {
        VE_LOG_WARNING("The grab of the mesh \"%s\" ends: %s", m_meshName.c_str(),
                       mesh ? "it is no longer selected" : "it is gone");
        m_grabState = Idle;
        m_project = nullptr;
        m_meshName.clear();
        return;
    }
    const Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    const glm::vec3 w = world.TransformPoint(controller->GetPosition());
    if (glm::distance(w, m_lastPulsePosition) > kTickDistance)
    {
        m_lastPulsePosition = w;
        controller->TriggerHaptic(kTickStrength, 0);
    }
    const glm::mat4 moved =
        HandPose(controller, *project) * glm::inverse(m_grabPose) * m_meshAtGrab;
    const glm::mat4 own = glm::inverse(set->GetTransform()) * moved;
    if (m_tool->GetToolchain() && Finite(own))
    {
        mesh->SetTransform(own);
        set->SetIsTransformDirty(true);
        auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
        if (MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr)
            client->UpdateMeshTransforms(m_meshName, own);
    }
    if (m_tool->GetHost()->ShouldUseVirtualDisplay() && !TriggerPressed(controller))
        EndGrab(controller);
}

void MeshMover::Store()
{
    VoxelProject* project = GrabbedProject();
    const std::shared_ptr<MeshSet> set = project ? project->GetMeshSetPtr() : nullptr;
    const std::shared_ptr<SurfaceMesh> mesh = set ? set->GetMesh(m_meshName) : nullptr;
    if (mesh)
        set->SaveMeshTransform(mesh->GetTransform(), m_meshName);
}

void MeshMover::EndGrab(const Qe::VR::IControllerPtr&)
{
    if (m_grabState == Idle)
        return;
    // The store takes the placement once, when the hand lets go.
    Store();
    m_grabState = Idle;
    m_project = nullptr;
    m_meshName.clear();
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    RecordWorldStateKeyFrame(services ? services->GetToolKeyFrames() : nullptr);
}
