#include "toolchain/tools/transformationtool/TransformationTool.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/pdbmanager/PDBManager.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "hud/HUD.h"
#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/collision/MeshCollider.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolDevices.h"
#include "toolchain/components/DefaultToolObjectMover.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/LinePointerComponent.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/transformationtool/TransformationToolServices.h"
#include "virtualdisplay/ScreenSaver.h"

#include <cfloat>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
constexpr int32_t kGrip = Qe::VR::IController::Grip;
constexpr int32_t kTouchpad = Qe::VR::IController::Touchpad;
constexpr int32_t kTrigger = Qe::VR::IController::Trigger;
constexpr int kWorldStateTrack = 1;
constexpr int32_t kPlaying = 2;
constexpr int32_t kClientConnected = 2;
constexpr int32_t kClientRecording = 3;
constexpr int kChooseKind = 2;
const glm::ivec4 kGold(222, 180, 87, 255);
const glm::ivec4 kBlue(76, 157, 189, 100);
const glm::ivec3 kRed(255, 0, 0);
const glm::ivec3 kPointBlue(0, 0, 255);
constexpr float kDiagonal = 0.70710677f;

// The state shared by both hands' instances.
struct Shared
{
    glm::mat4 grabStartCurrent{1.0f};
    glm::mat4 grabStartCurrentInverse{1.0f};
    glm::mat4 grabStartAttached{1.0f};
    glm::mat4 grabStartAttachedInverse{1.0f};
    glm::vec3 axisStartCurrent{0.0f};
    glm::vec3 axisStartAttached{0.0f};
    glm::vec3 pivotStartCurrent{0.0f};
    glm::vec3 pivotStartAttached{0.0f};
    bool currentSingledOut = false;
    bool attachedSingledOut = false;
    bool projectLock = false;
    std::vector<PointPair> pointPairs{PointPair{}};
    bool nextPointIsSecond = false;
};

Shared& S()
{
    static Shared shared;
    return shared;
}

bool Finite(const glm::mat4& m)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r]))
                return false;
    return true;
}

bool Finite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool Pressed(const Qe::VR::IControllerPtr& controller, int32_t button)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(button) < states.size() &&
           (states[size_t(button)] & Qe::VR::IController::kPressed) != 0;
}

int32_t ButtonState(const Qe::VR::IControllerPtr& controller, int32_t button)
{
    if (!controller)
        return 0;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(button) < states.size() ? states[size_t(button)] : 0;
}

glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p)
{
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

glm::vec3 ApplyDirection(const glm::mat4& m, const glm::vec3& v)
{
    return glm::mat3(m) * v;
}

bool IsSet(const glm::vec3& p)
{
    return p != glm::vec3(0.0f);
}

MeshSet* SetOf(VoxelProject* project)
{
    return project ? project->GetMeshSetPtr().get() : nullptr;
}

std::shared_ptr<SurfaceMesh> SelectedMesh(VoxelProject* project)
{
    MeshManager* manager = project ? project->GetMeshManager() : nullptr;
    return manager ? manager->GetSelectedMesh() : nullptr;
}

bool HasSelectedMesh(VoxelProject* project)
{
    return SelectedMesh(project) != nullptr;
}

bool SurfacesOnly(const BaseProject* project)
{
    return project && project->GetMoveMeshOnly();
}

glm::ivec3 SplitARGB(int32_t argb)
{
    const uint32_t v = uint32_t(argb);
    return glm::ivec3(int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF));
}

// The hover cross: three short lines through the point, shared with the session.
void DrawCross(GeometryRenderer& renderer, UserGeometrySync* sync, const glm::vec3& at,
               const glm::ivec3& colour)
{
    constexpr float kHalf = 0.01f;
    constexpr float kWidth = 0.001f;
    for (int axis = 0; axis < 3; ++axis)
    {
        glm::vec3 d(0.0f);
        d[axis] = kHalf;
        renderer.AddVertex(at - d, kWidth, colour);
        renderer.AddVertex(at + d, kWidth, colour);
        if (sync)
            sync->SyncLines();
        renderer.EmitLines();
    }
}

glm::ivec3 ToBytes(const glm::vec4& colour, float factor = 1.0f)
{
    return glm::ivec3(glm::clamp(glm::vec3(colour) * factor, 0.0f, 1.0f) * 255.0f);
}
} // namespace

TransformationTool::TransformationTool(Tool* tool) : ToolchainComponent(tool)
{
    S().currentSingledOut = false;
    S().attachedSingledOut = false;
    S().projectLock = false;
    ClearPointSet();
}

TransformationTool::~TransformationTool() = default;

void TransformationTool::ResetSharedState()
{
    S() = Shared();
}

TransformationToolServices* TransformationTool::Services() const
{
    return ToolServicesOf<TransformationToolServices>(m_tool->GetHost());
}

VoxelProject* TransformationTool::CurrentVoxel() const
{
    TransformationToolServices* services = Services();
    return services ? BaseProject::ToVoxelProject(services->GetProject()) : nullptr;
}

VoxelProject* TransformationTool::Attached() const
{
    TransformationToolServices* services = Services();
    return services ? services->GetAttachedProject() : nullptr;
}

bool TransformationTool::IsPlaying() const
{
    return m_tool->GetHost()->GetNarrationState() == kPlaying;
}

glm::mat4 TransformationTool::WorldOrientation(const Qe::VR::IController& controller) const
{
    const glm::mat4 m =
        m_tool->GetHost()->GetVRWorldTransform().GetRotationMatrix() * controller.GetOrientation();
    return glm::mat4(glm::mat3(m));
}

glm::vec3 TransformationTool::WorldPosition(const Qe::VR::IController& controller) const
{
    return m_tool->GetHost()->GetVRWorldTransform().TransformPoint(controller.GetPosition());
}

Qe::VR::IControllerPtr
TransformationTool::OtherController(const Qe::VR::IControllerPtr& controller) const
{
    DefaultToolDevices* devices = GetDevices();
    if (!devices)
        return nullptr;
    const Qe::VR::IControllerPtr primary = devices->GetPrimaryController();
    const Qe::VR::IControllerPtr secondary = devices->GetSecondaryController();
    return controller == primary ? secondary : primary;
}

TransformationTool* TransformationTool::OtherInstance(const Qe::VR::IControllerPtr& other) const
{
    if (!other)
        return nullptr;
    std::shared_ptr<Toolchain> chain = m_tool->GetToolchain();
    if (!chain)
        return nullptr;
    std::shared_ptr<Tool> tool = chain->GetActiveTool(other);
    if (!tool || tool.get() == m_tool)
        return nullptr;
    return tool->Find<TransformationTool>();
}

// Grab space: the anchor frame of a placed project, its own frame in surfaces-only mode.
namespace
{
struct GrabSpace
{
    const ITransformation* t = nullptr;
    bool local = false;

    glm::vec3 Map(const glm::vec3& world) const
    {
        if (!t)
            return world;
        return local ? t->WorldToLocal(world) : t->ToAnchorFrame(world);
    }
    glm::mat4 Rotation() const
    {
        if (!t)
            return glm::mat4(1.0f);
        return glm::mat4(glm::mat3(local ? t->GetRotation() : t->GetParentMatrix()));
    }
};

GrabSpace SpaceOf(const BaseProject* project, bool forceLocal = false)
{
    GrabSpace space;
    if (!project)
        return space;
    space.t = project->GetTransformation();
    space.local = forceLocal || project->GetMoveMeshOnly();
    return space;
}
} // namespace

void TransformationTool::StoreHandFrames(GrabBlock& block,
                                         const Qe::VR::IControllerPtr& controller) const
{
    if (!controller)
        return;
    const glm::vec3 position = WorldPosition(*controller);
    const glm::mat4 orientation = WorldOrientation(*controller);
    const auto frame = [&](const BaseProject* project)
    {
        const GrabSpace space = SpaceOf(project);
        return glm::translate(glm::mat4(1.0f), space.Map(position)) *
               glm::transpose(space.Rotation()) * orientation;
    };
    block.handFrameCurrent = frame(CurrentVoxel());
    block.handFrameAttached = frame(Attached());
}

std::pair<glm::vec3, glm::vec3> TransformationTool::GetHandPoints(bool attached) const
{
    const BaseProject* project = attached ? static_cast<BaseProject*>(Attached())
                                          : static_cast<BaseProject*>(CurrentVoxel());
    const bool anySurfaces = SurfacesOnly(CurrentVoxel()) || SurfacesOnly(Attached());
    const GrabSpace space = SpaceOf(project, anySurfaces);
    DefaultToolDevices* devices = GetDevices();
    Qe::VR::IControllerPtr first = devices ? devices->GetPrimaryController() : nullptr;
    Qe::VR::IControllerPtr second = devices ? devices->GetSecondaryController() : nullptr;
    if (!first)
        first = second;
    if (!first)
        return {glm::vec3(0.0f), glm::vec3(0.0f)};
    // The tip itself, mapped: the offset follows the hand, not the project's scale.
    const glm::vec3 h0 = space.Map(GetTip(first));
    const glm::vec3 h1 = second ? space.Map(GetTip(second)) : h0;
    return {h0, h1};
}

bool TransformationTool::IsTipInsideBox(const glm::vec3& point,
                                        const ITransformation& transformation, float margin)
{
    const float s = transformation.GetScale();
    if (!(s > 0.0f) || !Finite(point))
        return false;
    const float a = margin / s;
    const glm::vec3 q = transformation.WorldToLocal(point);
    glm::vec3 min;
    glm::vec3 max;
    transformation.GetBoundingBox(min, max);
    for (int i = 0; i < 3; ++i)
        if (!(min[i] < q[i] + a && max[i] > q[i] - a))
            return false;
    return true;
}

void TransformationTool::Snapshot(bool attached, const glm::mat4& x)
{
    if (attached)
    {
        S().grabStartAttached = x;
        S().grabStartAttachedInverse = glm::inverse(x);
    }
    else
    {
        S().grabStartCurrent = x;
        S().grabStartCurrentInverse = glm::inverse(x);
    }
    m_grab.state = attached ? AttachedGrabbed : CurrentGrabbed;
}

void TransformationTool::SnapshotPlacement(bool attached)
{
    BaseProject* project = attached ? static_cast<BaseProject*>(Attached())
                                    : static_cast<BaseProject*>(CurrentVoxel());
    if (ITransformation* t = project ? project->GetTransformation() : nullptr)
        Snapshot(attached, t->GetPlacementTransform());
}

void TransformationTool::SnapshotSet(bool attached)
{
    if (MeshSet* set = SetOf(attached ? Attached() : CurrentVoxel()))
        Snapshot(attached, set->GetTransform());
}

void TransformationTool::SnapshotMesh(bool attached)
{
    VoxelProject* project = attached ? Attached() : CurrentVoxel();
    MeshSet* set = SetOf(project);
    const std::shared_ptr<SurfaceMesh> mesh = SelectedMesh(project);
    if (set && mesh)
        Snapshot(attached, set->GetTransform() * mesh->GetTransform());
}

bool TransformationTool::PickMeshUnderTip(bool attached, const Qe::VR::IControllerPtr& controller)
{
    VoxelProject* project = attached ? Attached() : CurrentVoxel();
    MeshSet* set = SetOf(project);
    if (!set || !controller)
        return false;
    const glm::vec3 tip = GetTip(controller);
    for (const std::shared_ptr<SurfaceMesh>& mesh : set->GetMeshList())
    {
        MeshCollider* collider = mesh ? mesh->GetCollider() : nullptr;
        if (!collider)
            continue;
        const glm::vec3 q = Apply(glm::inverse(set->GetMeshModelMatrix(mesh)), tip);
        float closest = FLT_MAX;
        int32_t crossings = 0;
        const bool inside =
            collider->RaycastDistinct(q, glm::vec3(1.0f, 0.0f, 0.0f), 1e-6f, closest, crossings) &&
            (crossings % 2) == 1;
        if (collider->OverlapsSphere(q, kMeshProximity) || inside)
        {
            SnapshotSet(attached);
            (attached ? S().attachedSingledOut : S().currentSingledOut) = true;
            return true;
        }
    }
    return false;
}

void TransformationTool::StoreAnchors(const std::pair<glm::vec3, glm::vec3>& h)
{
    const glm::vec3 axis = h.first - h.second;
    const glm::vec3 mid = (h.first + h.second) * 0.5f;
    S().axisStartCurrent = ApplyDirection(S().grabStartCurrentInverse, axis);
    S().pivotStartCurrent = Apply(S().grabStartCurrentInverse, mid);
    S().axisStartAttached = ApplyDirection(S().grabStartAttachedInverse, axis);
    S().pivotStartAttached = Apply(S().grabStartAttachedInverse, mid);
}

void TransformationTool::ReanchorOther(const Qe::VR::IControllerPtr& other)
{
    TransformationTool* instance = OtherInstance(other);
    if (!instance)
        return;
    const int32_t o = instance->m_grab.state;
    const int32_t s = m_grab.state;
    if (o == 0 || o == s || ((s == 1 || s == 2) && o == 3) || ((o == 1 || o == 2) && s == 3))
        StoreHandFrames(instance->m_grab, other);
}

bool TransformationTool::BeginGrab(const Qe::VR::IControllerPtr& controller,
                                   const Qe::VR::IControllerPtr& other, int32_t button)
{
    VoxelProject* c = CurrentVoxel();
    VoxelProject* a = Attached();
    if (!c || !controller)
        return false;
    std::pair<glm::vec3, glm::vec3> h = GetHandPoints(false);
    if (a && SurfacesOnly(a) && (!SurfacesOnly(c) || HasSelectedMesh(a)))
        h = GetHandPoints(true);
    StoreHandFrames(m_grab, controller);
    const glm::vec3 tip = GetTip(controller);
    const bool cSurfaces = SurfacesOnly(c);
    const bool cSelected = HasSelectedMesh(c);

    bool continueWithA = a != nullptr;
    if (!cSurfaces && !a)
    {
        SnapshotPlacement(false);
        continueWithA = false;
    }
    else if (cSurfaces && cSelected)
        SnapshotMesh(false);
    else if (cSurfaces && !a)
    {
        SnapshotSet(false);
        continueWithA = false;
    }
    else if (cSurfaces && a && !HasSelectedMesh(a))
        PickMeshUnderTip(false, controller);

    if (continueWithA && a)
    {
        if (!SurfacesOnly(a))
        {
            ITransformation* ct = c->GetTransformation();
            ITransformation* at = a->GetTransformation();
            if (cSurfaces && !cSelected)
                SnapshotSet(false);
            else if (!cSurfaces)
            {
                if (ct && !S().projectLock && IsTipInsideBox(tip, *ct, 0.0f))
                {
                    SnapshotPlacement(false);
                    S().currentSingledOut = true;
                }
                else if (at && !S().projectLock && IsTipInsideBox(tip, *at, 0.0f))
                {
                    SnapshotPlacement(true);
                    S().attachedSingledOut = true;
                }
                else
                {
                    SnapshotPlacement(false);
                    SnapshotPlacement(true);
                    m_grab.state = BothGrabbed;
                }
            }
        }
        else if (HasSelectedMesh(a))
            SnapshotMesh(true);
        else if (cSurfaces && !cSelected)
        {
            PickMeshUnderTip(true, controller);
            const bool aOut = S().attachedSingledOut;
            const bool cOut = S().currentSingledOut;
            if (aOut && !cOut)
            {
                h = GetHandPoints(true);
                SnapshotSet(true);
            }
            else if (cOut && !aOut)
                SnapshotSet(false);
            else if (!aOut && !cOut)
            {
                SnapshotSet(false);
                SnapshotSet(true);
                m_grab.state = BothGrabbed;
            }
        }
        else if (!cSurfaces)
            SnapshotSet(true);
    }
    ReanchorOther(other);
    StoreAnchors(h);
    if (button == kTrigger && IsPlaying())
        if (TransformationToolServices* services = Services())
            if (NarrationPlayer* player = services->GetNarrationPlayer())
                player->PausePlaying();
    return true;
}

bool TransformationTool::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                                       int32_t button)
{
    if (!CurrentVoxel())
        return false;
    if (button == kTouchpad)
    {
        const bool primary = m_tool->IsPrimary();
        if (!ConfigManager::GetBoolVariable(primary ? "primaryTeleport" : "secondaryTeleport"))
            return true;
        TransformationToolServices* services = Services();
        KeyFrameManager* keys = services ? services->GetKeyFrameManager() : nullptr;
        ScreenSaver* saver = services ? services->GetScreenSaver() : nullptr;
        return (keys && keys->GetIsCapturing() && IsPlaying()) ||
               (saver && saver->GetIsExhibitMode());
    }
    if (m_pointSetMode != NoPointSet)
    {
        if (button != kTrigger)
            return false;
        PlacePoint(device);
        return true;
    }
    if (button != kTrigger && button != kGrip)
        return false;
    return BeginGrab(device, other, button);
}

bool TransformationTool::ComputeGrabTransforms(const Qe::VR::IControllerPtr& controller)
{
    if (!controller || !CurrentVoxel() || m_grab.state == NothingGrabbed)
        return false;
    const glm::vec3 position = WorldPosition(*controller);
    if (!Finite(position) || !Finite(controller->GetOrientation()))
        return false;
    if (glm::distance(position, m_lastPulsePosition) > kHapticStep)
    {
        m_lastPulsePosition = position;
        controller->TriggerHaptic(kHapticTick, 0);
    }
    GrabBlock now;
    StoreHandFrames(now, controller);
    m_newCurrentTransform =
        now.handFrameCurrent * glm::inverse(m_grab.handFrameCurrent) * S().grabStartCurrent;
    m_newAttachedTransform =
        now.handFrameAttached * glm::inverse(m_grab.handFrameAttached) * S().grabStartAttached;
    return Finite(m_newCurrentTransform) && Finite(m_newAttachedTransform);
}

void TransformationTool::ApplyPlacement(BaseProject& project, const glm::mat4& placement)
{
    ITransformation* t = project.GetTransformation();
    if (!t || !Finite(placement))
        return;
    t->SetLocalTransform(placement);
    if (!IsPlaying())
        project.SetIsTransformationDirty(true);
}

void TransformationTool::ApplyToSelectedMesh(VoxelProject& project, const glm::mat4& m)
{
    MeshSet* set = SetOf(&project);
    const std::shared_ptr<SurfaceMesh> mesh = SelectedMesh(&project);
    if (!set || !mesh || !Finite(m))
        return;
    const glm::mat4 own = glm::inverse(set->GetTransform()) * m;
    if (!Finite(own))
        return;
    mesh->SetTransform(own);
    set->SetIsTransformDirty(true);
    // The store takes the placement once, when the hand lets go.
    m_meshToStore = {&project, mesh->GetName()};
    if (TransformationToolServices* services = Services())
        if (MultiplayerClient* client = services->GetMultiplayerClient())
            client->UpdateMeshTransforms(mesh->GetName(), own);
}

void TransformationTool::StorePendingMesh()
{
    VoxelProject* project = m_meshToStore.first;
    const std::string name = m_meshToStore.second;
    m_meshToStore = {nullptr, std::string()};
    // Only a project still open: the pointer is compared, never followed otherwise.
    if (!project || (project != CurrentVoxel() && project != Attached()))
        return;
    MeshSet* set = SetOf(project);
    const std::shared_ptr<SurfaceMesh> mesh = set ? set->GetMesh(name) : nullptr;
    if (mesh)
        set->SaveMeshTransform(mesh->GetTransform(), name);
}

void TransformationTool::ApplyToMeshSet(VoxelProject& project, const glm::mat4& m)
{
    MeshSet* set = SetOf(&project);
    if (!set || !Finite(m))
        return;
    set->SetTransform(m);
    set->SetIsTransformDirty(true);
}

void TransformationTool::ApplyMeshSetTransform(bool attached)
{
    VoxelProject* project = attached ? Attached() : CurrentVoxel();
    if (project)
        ApplyToMeshSet(*project, attached ? m_newAttachedTransform : m_newCurrentTransform);
}

void TransformationTool::TwoHandTransform(bool surfacesAny)
{
    const int32_t s = m_grab.state;
    TransformationTool* other = OtherInstance(OtherController(m_tool->GetController()));
    if (!other)
        return;
    VoxelProject* c = CurrentVoxel();
    VoxelProject* a = Attached();
    const std::pair<glm::vec3, glm::vec3> h = GetHandPoints(s == AttachedGrabbed);
    const glm::mat4& mine =
        s == AttachedGrabbed ? m_grab.handFrameAttached : m_grab.handFrameCurrent;
    const glm::mat4& theirs =
        s == AttachedGrabbed ? other->m_grab.handFrameAttached : other->m_grab.handFrameCurrent;
    const float d0 = glm::distance(glm::vec3(mine[3]), glm::vec3(theirs[3]));
    const Qe::VR::IControllerPtr first = m_tool->GetController();
    const Qe::VR::IControllerPtr second = OtherController(first);
    if (!first || !second || !(d0 > 0.0f))
        return;
    glm::vec3 p0 = first->GetPosition();
    glm::vec3 p1 = second->GetPosition();
    if (surfacesAny)
    {
        const BaseProject* ref = s == AttachedGrabbed ? static_cast<BaseProject*>(a) : c;
        if (const ITransformation* t = ref ? ref->GetTransformation() : nullptr)
        {
            p0 = t->WorldToLocal(p0);
            p1 = t->WorldToLocal(p1);
        }
    }
    const float k = glm::distance(p0, p1) / d0;
    if (!std::isfinite(k) || !(k > 0.0f))
        return;
    const auto solve = [&](bool attached)
    {
        const glm::mat4& g = attached ? S().grabStartAttached : S().grabStartCurrent;
        const glm::mat4& gi = attached ? S().grabStartAttachedInverse : S().grabStartCurrentInverse;
        const glm::vec3 a0 = attached ? S().axisStartAttached : S().axisStartCurrent;
        const glm::vec3 pivotStart = attached ? S().pivotStartAttached : S().pivotStartCurrent;
        const glm::vec3 pivot = Apply(gi, (h.first + h.second) * 0.5f);
        const glm::vec3 axis = ApplyDirection(gi, h.first - h.second);
        const glm::vec4 q = RotationBetween(a0, axis);
        const glm::mat4 r = QuatToMatrix(QuatMix(q, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f), 0.5f));
        return g * glm::translate(glm::mat4(1.0f), pivot) * r *
               glm::scale(glm::mat4(1.0f), glm::vec3(k)) *
               glm::translate(glm::mat4(1.0f), -pivotStart);
    };
    const auto apply = [&](VoxelProject* project, bool attached)
    {
        if (!project)
            return;
        const glm::mat4 m = solve(attached);
        if (!surfacesAny)
            ApplyPlacement(*project, m);
        else if (s != BothGrabbed && HasSelectedMesh(project))
            ApplyToSelectedMesh(*project, m);
        else
            ApplyToMeshSet(*project, m);
    };
    if (s == CurrentGrabbed || s == BothGrabbed)
        apply(c, false);
    if ((s == AttachedGrabbed || s == BothGrabbed) && a != c)
        apply(a, true);
}

void TransformationTool::ApplyOneHand(bool surfacesAny)
{
    VoxelProject* c = CurrentVoxel();
    VoxelProject* a = Attached();
    if (!c)
        return;
    // The attached project as current is the same object as C': it moves once.
    if (a == c)
        a = nullptr;
    if (surfacesAny)
    {
        if (HasSelectedMesh(c))
            ApplyToSelectedMesh(*c, m_newCurrentTransform);
        else if (!a)
            ApplyMeshSetTransform(false);
        else if (!HasSelectedMesh(a) && S().currentSingledOut)
            ApplyToMeshSet(*c, m_newCurrentTransform);
        if (a)
        {
            if (HasSelectedMesh(a))
                ApplyToSelectedMesh(*a, m_newAttachedTransform);
            else if (!HasSelectedMesh(c) && S().attachedSingledOut)
                ApplyToMeshSet(*a, m_newAttachedTransform);
            else if (!S().currentSingledOut && !S().attachedSingledOut && !HasSelectedMesh(c))
            {
                ApplyMeshSetTransform(false);
                ApplyMeshSetTransform(true);
            }
        }
        return;
    }
    if (!a)
    {
        ApplyPlacement(*c, m_newCurrentTransform);
        return;
    }
    if (S().currentSingledOut)
        ApplyPlacement(*c, m_newCurrentTransform);
    else if (S().attachedSingledOut)
        ApplyPlacement(*a, m_newAttachedTransform);
    else
    {
        ApplyPlacement(*c, m_newCurrentTransform);
        ApplyPlacement(*a, m_newAttachedTransform);
    }
}

void TransformationTool::ShowBoxes(const Qe::VR::IControllerPtr& controller, bool surfacesAny)
{
    if (!ConfigManager::GetBoolVariable("showBoundingBox"))
    {
        // Without the boxes the controller shows the hold instead, and the object mover keeps
        // its hands off while this hand holds a project it singled out.
        const bool pressed = Pressed(controller, Qe::VR::IController::Trigger);
        const bool singledOut = S().currentSingledOut || (Attached() && S().attachedSingledOut);
        if (pressed && !singledOut)
            return;
        if (DefaultToolScene* scene = m_tool->GetScene())
            scene->SetGrabHighlight(pressed);
        if (DefaultToolObjectMover* mover = GetObjectMover(*m_tool))
            mover->SetHolding(pressed);
        return;
    }
    // Outlines switched on during a hold: the mover is not left locked out.
    if (DefaultToolObjectMover* mover = GetObjectMover(*m_tool); mover && mover->IsHolding())
    {
        mover->SetHolding(false);
        if (DefaultToolScene* scene = m_tool->GetScene())
            scene->SetGrabHighlight(false);
    }
    const bool shown = !(surfacesAny || m_pointSetMode == ProjectsPointSet);
    if (VoxelProject* c = CurrentVoxel())
        c->SetBoundingBoxEnabled(shown, S().currentSingledOut ? kGold : kBlue);
    VoxelProject* a = Attached();
    if (a && a != CurrentVoxel())
        a->SetBoundingBoxEnabled(shown, S().attachedSingledOut ? kGold : kBlue);
}

void TransformationTool::Update(float)
{
    const Qe::VR::IControllerPtr controller = m_tool->GetController();
    ToolchainHost* host = m_tool->GetHost();
    DrawPointer(controller);
    const int32_t userSlot = host->GetClientState() == kClientConnected ? host->GetUserId() : -1;
    VoxelProject* c = CurrentVoxel();
    DefaultToolScene* scene = m_tool->GetScene();
    if (!c)
    {
        DrawTipMarker(userSlot);
        if (scene)
            scene->SetControllerHighlight(false);
        return;
    }
    VoxelProject* a = Attached();
    const bool surfacesAny = SurfacesOnly(c) || SurfacesOnly(a);
    // The controller shows that the surfaces move, not the projects.
    if (scene)
        scene->SetControllerHighlight(surfacesAny);
    const Qe::VR::IControllerPtr other = OtherController(controller);
    const bool valid = ComputeGrabTransforms(controller);

    bool handled = false;
    const bool chainAlive = m_tool->GetToolchain() != nullptr;
    if (chainAlive)
    {
        TransformationTool* instance = OtherInstance(other);
        const int32_t s = m_grab.state;
        const int32_t o = instance ? instance->m_grab.state : 0;
        if (instance && s == o && s != 0)
        {
            // One of the two hands leads, so the pair applies one result per frame.
            if (m_tool->IsPrimary())
                TwoHandTransform(surfacesAny);
            handled = true;
        }
        else if (instance && ((s == 1 && o == 2) || (s == 2 && o == 1)))
        {
            handled = true;
            if (valid && !surfacesAny)
            {
                if (s == 1)
                    ApplyPlacement(*c, m_newCurrentTransform);
                else if (a && a != c)
                    ApplyPlacement(*a, m_newAttachedTransform);
            }
            else if (valid)
            {
                if (s == 1)
                {
                    if (HasSelectedMesh(c))
                        ApplyToSelectedMesh(*c, m_newCurrentTransform);
                    else if (a && !HasSelectedMesh(a) && S().currentSingledOut)
                        ApplyToMeshSet(*c, m_newCurrentTransform);
                    else if (!a)
                        ApplyMeshSetTransform(false);
                }
                else if (a)
                {
                    if (HasSelectedMesh(a))
                        ApplyToSelectedMesh(*a, m_newAttachedTransform);
                    else if (!HasSelectedMesh(c) && S().attachedSingledOut)
                        ApplyToMeshSet(*a, m_newAttachedTransform);
                }
            }
        }
        else if (instance && s != 0 && o != 0 && s != o)
        {
            if (o != BothGrabbed)
                m_grab.state = o;
            handled = true;
        }
        if (valid && !handled)
            ApplyOneHand(surfacesAny);
    }
    ShowBoxes(controller, surfacesAny);
    if (host->ShouldUseVirtualDisplay() && controller && !Pressed(controller, kTrigger) &&
        m_grab.state != NothingGrabbed && !Pressed(controller, kGrip))
        OnButtonUnpress(controller, other, kTrigger);
    if (m_pointSetMode != NoPointSet && (m_pointSetMode != ProjectsPointSet || a))
        UpdateRegistrationPoints();
    DrawTipMarker(userSlot);
}

void TransformationTool::TakeReleaseSnapshot(const Qe::VR::IControllerPtr& controller,
                                             const Qe::VR::IControllerPtr& other)
{
    VoxelProject* c = CurrentVoxel();
    VoxelProject* a = Attached();
    if (a == c)
        a = nullptr;
    const glm::vec3 tip1 = GetTip(controller);
    const glm::vec3 tip2 = other ? GetTip(other) : glm::vec3(0.0f);
    const bool otherPressed = Pressed(other, kTrigger);
    const bool cSurfaces = SurfacesOnly(c);
    if (cSurfaces && (HasSelectedMesh(c) || !a))
    {
        if (HasSelectedMesh(c))
            SnapshotMesh(false);
        else
            SnapshotSet(false);
        if (!a)
            return;
    }
    if (!cSurfaces && !a)
    {
        SnapshotPlacement(false);
        return;
    }
    if (!a)
        return;
    if (SurfacesOnly(a) && HasSelectedMesh(a))
        SnapshotMesh(true);
    else if (SurfacesOnly(a) && cSurfaces && !HasSelectedMesh(c))
    {
        TransformationTool* instance = OtherInstance(other);
        if (!instance)
        {
            S().attachedSingledOut = false;
            S().currentSingledOut = false;
            return;
        }
        const int32_t t = instance->m_grab.state;
        if (t == AttachedGrabbed && otherPressed)
        {
            S().attachedSingledOut = true;
            S().currentSingledOut = false;
            SnapshotSet(true);
        }
        else
        {
            S().attachedSingledOut = false;
            if (t == CurrentGrabbed && otherPressed)
            {
                S().currentSingledOut = true;
                SnapshotSet(false);
            }
            else
            {
                S().currentSingledOut = false;
                SnapshotSet(false);
                SnapshotSet(true);
                m_grab.state = BothGrabbed;
            }
        }
    }
    else if (SurfacesOnly(a) && !cSurfaces)
        SnapshotSet(true);
    else if (!SurfacesOnly(a) && cSurfaces && !HasSelectedMesh(c))
        SnapshotSet(false);
    else if (!SurfacesOnly(a) && !cSurfaces)
    {
        ITransformation* ct = c->GetTransformation();
        ITransformation* at = a->GetTransformation();
        const bool inC1 = ct && IsTipInsideBox(tip1, *ct, 0.0f);
        const bool inA1 = at && IsTipInsideBox(tip1, *at, 0.0f);
        const bool inC2 = ct && IsTipInsideBox(tip2, *ct, 0.0f);
        const bool inA2 = at && IsTipInsideBox(tip2, *at, 0.0f);
        if (inC1 && !S().projectLock)
        {
            SnapshotPlacement(false);
            S().currentSingledOut = inC2 && otherPressed;
            S().attachedSingledOut = false;
        }
        else if (inA1 && !S().projectLock)
        {
            SnapshotPlacement(true);
            S().attachedSingledOut = inA2 && otherPressed;
            S().currentSingledOut = false;
        }
        else
        {
            SnapshotPlacement(false);
            SnapshotPlacement(true);
            m_grab.state = BothGrabbed;
            if ((!inC2 && !inA2) || !otherPressed)
            {
                S().currentSingledOut = false;
                S().attachedSingledOut = false;
            }
        }
    }
}

bool TransformationTool::OnButtonUnpress(Qe::VR::IControllerPtr device,
                                         Qe::VR::IControllerPtr other, int32_t button)
{
    if (!CurrentVoxel())
        return false;
    if (m_pointSetMode != NoPointSet)
    {
        m_hoveringPoint = false;
        return true;
    }
    if (button != kGrip && button != kTrigger)
        return false;
    StorePendingMesh();
    TakeReleaseSnapshot(device, other);
    ReanchorOther(other);
    // The hand that still holds carries on from the snapshot just taken.
    if (TransformationTool* instance = OtherInstance(other))
        if (instance->m_grab.state != NothingGrabbed)
            instance->StoreAnchors(instance->GetHandPoints(instance->m_grab.state == 2));
    if (m_grab.state != NothingGrabbed)
        m_grab.handFrameCurrent = glm::mat4(1.0f);
    m_grab.state = NothingGrabbed;
    TransformationToolServices* services = Services();
    if (KeyFrameManager* keys = services ? services->GetKeyFrameManager() : nullptr)
    {
        const KeyFrameSpan span = keys->GetKeyFrameTime(kWorldStateTrack);
        if (keys->GetAreKeyFramesActive() && !(span.time == -1 && span.hold == -1))
            if (const std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(kWorldStateTrack))
                track->AddKeyFrame(span.time, span.hold, false);
    }
    ShowBoxes(device, SurfacesOnly(CurrentVoxel()) || SurfacesOnly(Attached()));
    return true;
}

// Point pairs.

void TransformationTool::SetPointSetMode(int32_t mode)
{
    if (mode < NoPointSet || mode > ProjectsPointSet)
        return;
    m_pointSetMode = mode;
    m_tool->SetPointMode(mode != NoPointSet);
}

void TransformationTool::ClearPointSet()
{
    S().pointPairs.assign(1, PointPair{});
    S().nextPointIsSecond = false;
}

void TransformationTool::ResetPointSetMode()
{
    ClearPointSet();
    m_pointSetMode = NoPointSet;
    m_tool->SetPointMode(false);
    SetSurfacesButton(false);
}

bool TransformationTool::IsNextPointSecond()
{
    return S().nextPointIsSecond;
}

bool TransformationTool::HasEnoughPointPairs()
{
    return S().pointPairs.size() > 4;
}

const std::vector<PointPair>& TransformationTool::GetPointPairs()
{
    return S().pointPairs;
}

bool TransformationTool::GetProjectLock()
{
    return S().projectLock;
}

void TransformationTool::SetProjectLock(bool lock)
{
    S().projectLock = lock;
}

void TransformationTool::PlacePoint(const Qe::VR::IControllerPtr& controller)
{
    if (m_hoveringPoint || !controller)
        return;
    const glm::vec3 tip = GetTip(controller);
    if (!Finite(tip) || S().pointPairs.size() > kMaxEntries - 1)
        return;
    TransformationToolServices* services = Services();
    VoxelProject* working = services ? services->GetCurrentProject() : nullptr;
    BaseProject* project = working;
    if (m_pointSetMode == ProjectsPointSet)
        project = S().nextPointIsSecond ? static_cast<BaseProject*>(CurrentVoxel())
                                        : static_cast<BaseProject*>(Attached());
    const ITransformation* f = project ? project->GetTransformation() : nullptr;
    if (!f)
        return;
    PointPair& open = S().pointPairs.back();
    if (!S().nextPointIsSecond)
        open.first = f->WorldToLocal(tip);
    else
    {
        open.second = f->WorldToLocal(tip);
        S().pointPairs.emplace_back();
    }
    S().nextPointIsSecond = !S().nextPointIsSecond;
}

void TransformationTool::UpdateRegistrationPoints()
{
    TransformationToolServices* services = Services();
    VoxelProject* working = services ? services->GetCurrentProject() : nullptr;
    VoxelProject* c = CurrentVoxel();
    VoxelProject* a = Attached();
    const bool projects = m_pointSetMode == ProjectsPointSet;
    VoxelProject* p = projects ? c : working;
    VoxelProject* firstProject = projects ? a : working;
    VoxelProject* secondProject = projects ? c : working;
    if (!p || !firstProject || !secondProject)
        return;
    GeometryRenderer* r2 = p->GetGrFront();
    GeometryRenderer* r1 = projects ? a->GetGrFront() : r2;
    const ITransformation* f1 = firstProject->GetTransformation();
    const ITransformation* f2 = secondProject->GetTransformation();
    ToolchainHost* host = m_tool->GetHost();
    const Qe::VR::IControllerPtr controller = m_tool->GetController();
    if (!r1 || !r2 || !f1 || !f2 || !controller)
        return;
    UserGeometrySync* sync = host->GetUserGeometrySync();
    if (projects)
    {
        glm::vec3 min;
        glm::vec3 max;
        UserGeometrySync unshared;
        const glm::ivec4 darkRed(127, 0, 0, 255);
        const glm::ivec4 darkBlue(0, 0, 127, c->GetIsBound() ? 255 : 25);
        f1->GetBoundingBox(min, max);
        r1->DrawBox(unshared, min, max, glm::mat4(1.0f), f1->RoomLengthToLocal(0.1f), 0.005f,
                    &darkRed);
        f2->GetBoundingBox(min, max);
        r2->DrawBox(unshared, min, max, glm::mat4(1.0f), f2->RoomLengthToLocal(0.1f), 0.005f,
                    &darkBlue);
    }
    const glm::vec3 tip = GetTip(controller);
    const bool dragging = ButtonState(controller, kTrigger) > 2;
    bool hovered = false;
    const auto visit = [&](glm::vec3& point, const ITransformation& f, GeometryRenderer& r,
                           const glm::ivec3& colour)
    {
        if (!IsSet(point))
            return;
        const glm::vec3 w = f.LocalToWorld(point);
        if (!hovered && glm::distance(tip, w) < kHoverRadius)
        {
            hovered = true;
            if (GeometryRenderer* g = host->GetGeometryRenderer())
                DrawCross(*g, sync, tip, colour);
            if (dragging)
                point = f.WorldToLocal(tip);
            return;
        }
        r.AddVertex(point, kPointSize, colour);
        if (sync)
            sync->SyncSpheres();
        r.EmitSWCSpheres();
    };
    for (PointPair& pair : S().pointPairs)
    {
        visit(pair.first, *f1, *r1, kRed);
        visit(pair.second, *f2, *r2, kPointBlue);
    }
    m_hoveringPoint = hovered;
}

std::optional<glm::mat4> TransformationTool::ComputeRegistration(const glm::mat4& surfaceTransform,
                                                                 bool surfaces)
{
    std::vector<PointPair>& pairs = S().pointPairs;
    if (!pairs.empty())
        pairs.pop_back();
    if (surfaces)
    {
        const glm::mat4 inverse = glm::inverse(surfaceTransform);
        for (PointPair& pair : pairs)
            pair.first = Apply(inverse, pair.first);
    }
    else
    {
        const ITransformation* at = Attached() ? Attached()->GetTransformation() : nullptr;
        const ITransformation* ct = CurrentVoxel() ? CurrentVoxel()->GetTransformation() : nullptr;
        if (!at || !ct)
            return std::nullopt;
        for (PointPair& pair : pairs)
        {
            pair.first = at->LocalToWorld(pair.first);
            pair.second = ct->LocalToWorld(pair.second);
        }
    }
    return FitPointPairs(pairs);
}

bool TransformationTool::ConfirmPointSet()
{
    TransformationToolServices* services = Services();
    VoxelProject* working = services ? services->GetCurrentProject() : nullptr;
    if (!working)
        return false;
    const Qe::VR::IControllerPtr controller = m_tool->GetController();
    const auto refuse = [&]
    {
        if (controller)
            controller->TriggerHaptic(kRejectionPulse, 0);
        return false;
    };
    if (m_pointSetMode == NoPointSet || !HasEnoughPointPairs())
        return refuse();
    if (m_pointSetMode == SurfacesPointSet)
    {
        MeshSet* set = SetOf(working);
        if (!set)
            return refuse();
        // A refused fit leaves the points where the user placed them.
        const std::vector<PointPair> kept = S().pointPairs;
        const std::optional<glm::mat4> fit = ComputeRegistration(set->GetTransform(), true);
        if (!fit)
        {
            S().pointPairs = kept;
            return refuse();
        }
        set->SetTransform(*fit);
        set->SetIsTransformDirty(true);
    }
    else
    {
        VoxelProject* a = Attached();
        ITransformation* at = a ? a->GetTransformation() : nullptr;
        if (!at || a == CurrentVoxel())
            return refuse();
        const std::vector<PointPair> kept = S().pointPairs;
        const std::optional<glm::mat4> fit = ComputeRegistration(glm::mat4(1.0f), false);
        if (!fit)
        {
            S().pointPairs = kept;
            return refuse();
        }
        if (Qe::EventManager* events = services->GetEventManager())
        {
            Qe::BasicEvents::GUIAction toggle;
            toggle.action = "ToggleSelection";
            toggle.argument = "2";
            events->Dispatch(toggle, Qe::AllChannels);
        }
        at->SetTransform(*fit * at->GetUnscaledTransform());
        a->SetIsTransformationDirty(true);
    }
    SetPointSetMode(NoPointSet);
    return true;
}

// Radial actions.

void TransformationTool::ToggleRotateData()
{
    TransformationToolServices* services = Services();
    BaseProject* project = services ? services->GetProject() : nullptr;
    if (!project)
        return;
    MultiplayerClient* client = services->GetMultiplayerClient();
    const bool next = !project->GetRotateZ();
    if (!client || !client->IsActiveState())
    {
        project->SetRotateZ(next);
        return;
    }
    client->UpdateSpinData(next);
    if (client->GetState() == kClientRecording)
        project->SetRotateZ(next);
}

void TransformationTool::TogglePointer()
{
    m_pointerOn = !m_pointerOn;
    if (auto* radial = m_tool->Find<RadialMenuComponent>())
        radial->SetButtonLabel(RadialDown, m_pointerOn ? "Turn Off Pointer" : "Turn On Pointer");
}

void TransformationTool::ResetSurfaces()
{
    TransformationToolServices* services = Services();
    if (!services || !CurrentVoxel())
        return;
    // Every mesh's stored placement is overwritten: the user confirms first.
    services->ShowPrompt(
        "Surface transformations will be reset to their defaults.", "Reset surfaces?", "Cancel",
        "Reset", "", [] {}, [this] { ResetSurfacesNow(); }, {});
}

void TransformationTool::ResetSurfacesNow()
{
    VoxelProject* c = CurrentVoxel();
    if (!c)
        return;
    MultiplayerClient* client = Services() ? Services()->GetMultiplayerClient() : nullptr;
    const auto reset = [&](VoxelProject* project)
    {
        MeshSet* set = SetOf(project);
        if (!set)
            return;
        if (const std::shared_ptr<SurfaceMesh> selected = SelectedMesh(project))
            selected->SetTransform(glm::mat4(1.0f));
        set->SetTransform(glm::mat4(1.0f));
        set->SetIsTransformDirty(true);
        for (const std::shared_ptr<SurfaceMesh>& mesh : set->GetMeshList())
        {
            mesh->SetTransform(glm::mat4(1.0f));
            set->SaveMeshTransform(glm::mat4(1.0f), mesh->GetName());
            if (client)
                client->UpdateMeshTransforms(mesh->GetName(), mesh->GetTransform());
        }
    };
    reset(c);
    if (Attached() != c)
        reset(Attached());
}

void TransformationTool::SetSurfacesButton(bool on)
{
    m_surfacesLabel = on ? "Transform All Objects" : "Transform Surfaces Only";
    if (auto* radial = m_tool->Find<RadialMenuComponent>())
    {
        radial->SetButtonIcon(RadialRight, on ? m_surfaceOnlyOffIcon : m_surfaceOnlyOnIcon);
        radial->SetButtonLabel(RadialRight, m_surfacesLabel);
    }
}

void TransformationTool::ToggleSurfacesOnly()
{
    VoxelProject* c = CurrentVoxel();
    if (!c)
        return;
    const auto rule = [](VoxelProject& project)
    {
        MeshSet* set = SetOf(&project);
        PDBManager* pdb = project.GetPDBManager();
        return ((set && set->HasMeshes()) || (pdb && pdb->HasPDBs())) && !project.GetMoveMeshOnly();
    };
    const bool on = rule(*c);
    c->SetMoveMeshOnly(on);
    MeshSet* set = SetOf(c);
    if (set && set->HasMeshes())
    {
        VoxelProject* a = Attached();
        if (a && a != c)
            a->SetMoveMeshOnly(rule(*a));
        if (TransformationTool* other = OtherInstance(OtherController(m_tool->GetController())))
        {
            other->m_grab.state = NothingGrabbed;
            other->m_surfaceOnlyOffIcon = m_surfaceOnlyOffIcon;
            other->m_surfaceOnlyOnIcon = m_surfaceOnlyOnIcon;
            other->SetSurfacesButton(on);
        }
        m_grab.state = NothingGrabbed;
        SetSurfacesButton(on);
    }
    else if (!c->GetMoveMeshOnly())
    {
        if (HUD* hud = Services() ? Services()->GetHUD() : nullptr)
            hud->ShowText("Project doesn't contain Meshes", 1000);
    }
}

void TransformationTool::OnWristSelectionAction(const std::string& text)
{
    const Qe::VR::IControllerPtr controller = m_tool->GetController();
    if (!controller)
        return;
    OnButtonUnpress(controller, OtherController(controller), kTrigger);
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || !end || *end != '\0')
        return;
    if (v < 2)
        SetSurfacesButton(false);
}

void TransformationTool::ReadParameters(const pugi::xml_node&)
{
    // Without a GL context (tools read without a window) the icons could not be made.
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_teleportIcon = textures.GetTexture("Transformation_Teleport.pvr", true);
        m_resetMeshIcon = textures.GetTexture("Transformation_ResetMesh.pvr", true);
        m_laserPointerIcon = textures.GetTexture("Transformation_LaserPointer.pvr", true);
        m_surfaceOnlyOnIcon = textures.GetTexture("Transformation_SurfaceOnly_ON.pvr", true);
        m_surfaceOnlyOffIcon = textures.GetTexture("Transformation_SurfaceOnly_OFF.pvr", true);
        m_rotateDataIcon = textures.GetTexture("RotateData.pvr", true);
    }
    auto* radial = m_tool->Find<RadialMenuComponent>();
    if (!radial)
        return;
    const auto set = [&](RadialSlot slot, const Qe::TexturePtr& icon, const char* label,
                         RadialMenuBase::Callback action)
    {
        radial->SetButtonIcon(slot, icon);
        radial->SetButtonCallback(slot, kChooseKind, std::move(action));
        radial->SetButtonLabel(slot, label);
    };
    set(RadialLeft, m_resetMeshIcon, "Reset Surfaces", [this] { ResetSurfaces(); });
    set(RadialRight, m_surfaceOnlyOnIcon, "Transform Surfaces Only",
        [this] { ToggleSurfacesOnly(); });
    set(RadialDown, m_laserPointerIcon, "Turn On Pointer", [this] { TogglePointer(); });
    set(RadialUp, m_rotateDataIcon, "Rotate Data", [this] { ToggleRotateData(); });
}

void TransformationTool::DrawPointer(const Qe::VR::IControllerPtr& controller)
{
    ToolchainHost* host = m_tool->GetHost();
    const int32_t state = host->GetClientState();
    if (m_pointerOn && controller)
    {
        glm::ivec3 colour = ToBytes(host->GetColorVariable("Accent"));
        if (state == 2 || state == 3 || state == 4)
            colour = SplitARGB(ConfigManager::GetIntVariable("avatarColorARGB"));
        if (LinePointerComponent* pointer = GetLinePointer())
            pointer->DrawRay(controller, 0.25f, 0.002f, colour, true);
    }
    if (state == kClientConnected)
    {
        const bool v = host->IsMirrorModeEnabled();
        if (v && !m_mirrorModeSeen)
        {
            m_pointerOn = true;
            if (auto* radial = m_tool->Find<RadialMenuComponent>())
                radial->SetButtonLabel(RadialDown, "Turn Off Pointer");
        }
        m_mirrorModeSeen = v;
    }
}

void TransformationTool::DrawTipMarker(int32_t userSlot)
{
    DrawMarker(m_tool->GetController(), userSlot);
}

void TransformationTool::DrawRemote(const RemoteHand& remote)
{
    DrawMarker(m_tool->GetController(), remote.slot);
}

void TransformationTool::DrawMarker(const Qe::VR::IControllerPtr& controller, int32_t userSlot)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    if (!controller || !renderer || m_pointSetMode != NoPointSet)
        return;
    if ((host->IsCapturingKeyFrames() && userSlot == -1) || host->IsCapturingPreview())
        return;
    const glm::vec3 tip = GetTip(controller);
    const glm::mat4 o = WorldOrientation(*controller);
    if (!Finite(tip) || !Finite(o))
        return;
    const glm::vec3 c0(o[0]);
    const glm::vec3 c1(o[1]);
    const glm::vec3 c2(o[2]);
    const glm::vec3 axes[3] = {-kDiagonal * (c1 + c2), c0, kDiagonal * (c1 - c2)};
    const bool grabbing = m_grab.state != NothingGrabbed;
    const float width = grabbing ? 0.002f : 0.001f;
    const float brightness = grabbing ? 1.25f : 1.0f;
    const int32_t n = host->GetNarrationState();
    glm::ivec3 colour;
    if (n == 1)
        colour = SplitARGB(ConfigManager::GetIntVariable("avatarColorARGB"));
    else
        colour = ToBytes(host->GetColorVariable("AccentSolid"), brightness);
    const glm::ivec4 rgba(colour, 255);
    for (const glm::vec3& a : axes)
    {
        renderer->AddVertex(tip - 0.02f * a, width, rgba);
        renderer->AddVertex(tip + 0.02f * a, width, rgba);
        renderer->EmitLines();
        for (float side : {-1.0f, 1.0f})
        {
            renderer->AddVertex(tip + side * 0.05f * a, 0.0f, rgba);
            renderer->AddVertex(tip + side * 0.02f * a, 0.005f, rgba);
            renderer->EmitCylinders();
        }
    }
}
