#include "toolchain/tools/cutplanetool/CutPlane.h"

#include "configsettings/ConfigManager.h"
#include "foundation/cutplanemanager/CutPlaneManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/Project.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IVR.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/cutplanetool/CutPlaneGeometry.h"
#include "toolchain/tools/cutplanetool/CutPlaneToolMenuHandler.h"
#include "toolchain/tools/cutplanetool/CutPlaneToolScene.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <glm/gtc/matrix_transform.hpp>
#include <optional>
#include <vector>

namespace
{
// A choice the menu starts from. The tool's parameters are read by the engine after it has
// loaded the settings, and also by a host that reads a tool document without them: there an
// absent choice is off, and nothing is reset or said about it.
bool StoredChoice(const char* name)
{
    if (ConfigManager::m_loaded)
        return ConfigManager::GetBoolVariable(name);
    const std::optional<bool> stored = ConfigManager::m_variables.Find<bool>(name);
    return stored.value_or(false);
}

constexpr float kDegrees = 0.017453292f;
constexpr float kPulseMilliseconds = 2.0f;

AnnotationToolServices* ServicesOf(const Tool* tool)
{
    return ToolServicesOf<AnnotationToolServices>(tool->GetHost());
}

bool Pressed(const Qe::VR::IControllerPtr& controller, int button)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(button) < states.size() && states[size_t(button)] >= 2;
}

glm::mat4 RotateX(float degrees)
{
    return glm::rotate(glm::mat4(1.0f), degrees * kDegrees, glm::vec3(1.0f, 0.0f, 0.0f));
}

bool Finite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

CutPlane::CutPlane(Tool* tool) : ToolchainComponent(tool) {}

CutPlane::~CutPlane() = default;

std::string CutPlane::HandKey(const char* base, bool right)
{
    return std::string(base) + (right ? "R" : "L");
}

VoxelProject* CutPlane::CurrentProject() const
{
    AnnotationToolServices* services = ServicesOf(m_tool);
    return services ? services->GetCurrentProject() : nullptr;
}

CutPlaneToolScene* CutPlane::Scene() const
{
    return dynamic_cast<CutPlaneToolScene*>(GetScene());
}

CutPlaneToolMenuHandler* CutPlane::Menu() const
{
    return dynamic_cast<CutPlaneToolMenuHandler*>(m_tool->GetMenuHandler());
}

HexaRadialMenuComponent* CutPlane::Radial() const
{
    return m_tool->Find<HexaRadialMenuComponent>();
}

bool CutPlane::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    if (button != Qe::VR::IController::Trigger)
        return false;
    m_isCutting = true;
    return true;
}

bool CutPlane::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    if (button != Qe::VR::IController::Trigger)
        return false;
    m_isCutting = false;
    return true;
}

void CutPlane::ReadParameters(const pugi::xml_node&)
{
    LoadIcons({{&m_lockCutIcon, "Cutplane_LockCut.pvr"},
               {&m_resetCutIcon, "Cutplane_ResetCut.pvr"},
               {&m_slabOnIcon, "Cutplane_SlabON.pvr"},
               {&m_slabOffIcon, "Cutplane_SlabOFF.pvr"},
               {&m_patchOnIcon, "Cutplane_PatchON.pvr"},
               {&m_patchOffIcon, "Cutplane_PatchOFF.pvr"}});
    if (HexaRadialMenuComponent* radial = Radial())
    {
        const bool right = m_tool->IsPrimary();
        SetSelectButton(*radial, HexaButtonSlot(0), "Next Cutplane", m_lockCutIcon,
                        [this] { NextCut(); });
        // The icons start as the ON ones whatever is stored; the labels follow the state.
        SetSelectButton(*radial, HexaButtonSlot(1),
                        StoredChoice(HandKey("showPatch", right).c_str()) ? "Hide Raw Data Patch"
                                                                          : "Show Raw Data Patch",
                        m_patchOnIcon, [this] { TogglePatch(); });
        SetSelectButton(*radial, HexaButtonSlot(2), "Reset Cuts", m_resetCutIcon,
                        [this] { ResetCuts(); });
        SetSelectButton(*radial, HexaButtonSlot(3),
                        StoredChoice(HandKey("useSlabClipping", right).c_str())
                            ? "Use Plane Cuts"
                            : "Use Slab Clipping",
                        m_slabOnIcon, [this] { ToggleSlabClipping(); });
    }
    m_showAllPlanes = StoredChoice("showAllPlanes");
}

void CutPlane::Update(float)
{
    VoxelProject* project = CurrentProject();
    if (!project)
        return;
    const Qe::VR::IControllerPtr controller = m_tool->GetController();
    ToolchainHost* host = m_tool->GetHost();
    // A release the virtual display swallowed ends the cut all the same.
    if (host->ShouldUseVirtualDisplay() && controller &&
        !Pressed(controller, Qe::VR::IController::Trigger) && m_isCutting)
        m_isCutting = false;
    const bool right = controller ? controller->GetIsRight() : m_tool->IsPrimary();
    FollowDial(right);
    if (controller)
    {
        Qe::VR::IVR* vr = host->GetVR();
        const int32_t kind = vr ? vr->GetDeviceType() : int32_t(Qe::VR::NoHeadset);
        const glm::mat4 matrix = BladeFrame(*controller, UsesOwnMatrix(kind, false));
        const glm::vec3 position = controller->GetPosition();
        DrawBlades(ConfigManager::GetFloatVariable("cutplaneAngleOffset"), matrix, position, right);
        if (m_isCutting)
            Cut(matrix, position, right);
    }
    if (host->IsCapturingKeyFrames() || host->IsCapturingPreview())
        return;
    if (m_showAllPlanes)
        for (int slot = 0; slot < kSlots; ++slot)
            DrawCutOutline(slot);
    else if (OctreeDriver* octree = project->GetOctree())
        DrawCutOutline(octree->GetCutplaneIndex());
}

void CutPlane::FollowDial(bool right)
{
    CutPlaneToolScene* scene = Scene();
    if (!scene)
        return;
    const int now = scene->GetCurrentStep();
    const int before = scene->GetPreviousStep();
    const int last = CutPlaneToolScene::kDialSteps - 1;
    const bool up = (before == last && now == 0) || (now > before && !(before == 0 && now == last));
    const bool down =
        (before == 0 && now == last) || (now < before && !(before == last && now == 0));
    if (!up && !down)
        return;
    const float width = ConfigManager::GetFloatVariable(HandKey("slabWidth", right).c_str());
    const float step = GetSlabWidthStep();
    if (CutPlaneToolMenuHandler* menu = Menu())
        menu->SetSlabWidth(up ? width - step : width + step, right);
    if (m_isCutting)
        ApplySlab();
    if (SwipeControl* swipe = m_tool->GetSwipeControl())
        swipe->CancelMovement();
}

void CutPlane::Cut(const glm::mat4& controllerMatrix, const glm::vec3& controllerPosition,
                   bool right)
{
    VoxelProject* project = CurrentProject();
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    if (!transformation || !octree)
        return;
    Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    const glm::vec3 tip = controllerPosition + glm::vec3(controllerMatrix[3]) -
                          kTipOffset * glm::vec3(controllerMatrix[2]);
    const glm::mat4 blade =
        controllerMatrix * RotateX(ConfigManager::GetFloatVariable("cutplaneAngleOffset"));
    const bool orthogonal = octree->GetIsOrthogonalPatchesEnabled();
    const bool patch =
        !orthogonal && ConfigManager::GetBoolVariable(HandKey("showPatch", right).c_str());
    glm::vec3 cutPoint = tip;
    float edge = 0.0f;
    if (orthogonal || patch)
    {
        // The patch sits ahead of the controller toward the other hand, 2 cm clear of the
        // tip, and the cut passes through its centre.
        const float defaultScale = transformation->GetNormalisedScale();
        edge = transformation->GetScale() *
               ConfigManager::GetFloatVariable(HandKey("slicePatchSize", right).c_str()) /
               (defaultScale > 0.0f ? defaultScale : 1.0f);
        const float off = -0.02f - edge / 2.0f;
        const float side = right ? off : edge / 2.0f + 0.02f;
        cutPoint =
            tip + side * glm::vec3(blade[0]) + off * glm::vec3(blade[2]) + glm::vec3(blade[3]);
    }
    m_tip = world.TransformPoint(cutPoint);
    m_direction = glm::vec3((world.GetMatrix() * blade) * glm::vec4(0.0f, -1.0f, 0.0f, 0.0f));
    if (ConfigManager::GetBoolVariable(HandKey("useSlabClipping", right).c_str()))
        ApplySlab();
    else
        ApplyPlaneCut();
    if (orthogonal || patch)
    {
        const glm::vec3 centre = transformation->WorldToLocal(m_tip);
        const glm::mat4 pose = ComputePatchPose(blade);
        if (patch)
        {
            if (CutPlaneToolScene* scene = Scene())
                scene->RenderPatch(centre, pose, edge);
        }
        else
            octree->SetOrthogonalPatches(centre, pose, edge);
    }
    if (m_snapToAxis)
        DrawSliceLabel();
}

bool CutPlane::ProjectNormal(const ITransformation& transformation, bool snap,
                             glm::vec3& normal) const
{
    const glm::vec3 carried =
        transformation.GetCorrectionScale() *
        glm::vec3(transformation.GetInverseUnscaledTransform() * glm::vec4(m_direction, 0.0f));
    const float length = glm::length(carried);
    if (!Finite(carried) || !(length > 0.0f) || !std::isfinite(length))
        return false;
    normal = carried / length;
    if (snap)
        normal = NearestAxis(normal);
    return true;
}

namespace
{
// The plane through a world point with a normal in the project's coordinates.
glm::vec4 PlaneThrough(const ITransformation& transformation, const glm::vec3& normal,
                       const glm::vec3& world)
{
    const glm::vec3 local =
        glm::vec3(transformation.GetInverseTransform() * glm::vec4(world, 1.0f));
    return glm::vec4(normal, -glm::dot(normal, local));
}
} // namespace

bool CutPlane::ApplyPlaneCut()
{
    VoxelProject* project = CurrentProject();
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    glm::vec3 normal(0.0f);
    if (!transformation || !ProjectNormal(*transformation, m_snapToAxis, normal))
        return false;
    const glm::vec4 plane = PlaneThrough(*transformation, normal, m_tip);
    if (!IsUsablePlane(plane))
        return false;
    project->SetCutPlaneObject(plane, true);
    AnnotationToolServices* services = ServicesOf(m_tool);
    // The built meaning of a bound project excludes the current one, so the attached
    // project is never cut twice.
    if (services && services->HasBoundProject())
        if (VoxelProject* attached = services->GetAttachedProject())
        {
            ITransformation* own = attached->GetTransformation();
            glm::vec3 attachedNormal(0.0f);
            if (own && attached != project && ProjectNormal(*own, false, attachedNormal))
            {
                const glm::vec4 attachedPlane = PlaneThrough(*own, attachedNormal, m_tip);
                if (IsUsablePlane(attachedPlane))
                    attached->SetCutPlaneObject(attachedPlane, true);
            }
        }
    ShareCutPlanes(*project);
    RecordKeyFrame();
    if (CutPlaneToolMenuHandler* menu = Menu())
        menu->MarkCutListDirty(true);
    return true;
}

bool CutPlane::ApplySlab()
{
    VoxelProject* project = CurrentProject();
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    glm::vec3 normal(0.0f);
    if (!transformation || !ProjectNormal(*transformation, m_snapToAxis, normal))
        return false;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    const bool right = controller ? controller->GetIsRight() : m_tool->IsPrimary();
    const float width = ConfigManager::GetFloatVariable(HandKey("slabWidth", right).c_str());
    const glm::vec3 far = m_tip + transformation->GetScale() * width * m_direction;
    const glm::vec4 first = PlaneThrough(*transformation, normal, m_tip);
    const glm::vec3 farLocal =
        glm::vec3(transformation->GetInverseTransform() * glm::vec4(far, 1.0f));
    const glm::vec4 second(-normal, glm::dot(normal, farLocal));
    if (!IsUsablePlane(first) || !IsUsablePlane(second))
        return false;
    project->SetSlab(first, second, true);
    AnnotationToolServices* services = ServicesOf(m_tool);
    if (services && services->HasBoundProject())
        if (VoxelProject* attached = services->GetAttachedProject())
            if (attached != project)
                attached->SetSlab(first, second, false);
    RecordKeyFrame();
    return true;
}

float CutPlane::GetSlabWidthStep() const
{
    VoxelProject* project = CurrentProject();
    if (!project)
        return 0.0f;
    const ProjectIO::Project file = project->GetProjectFile();
    return SlabWidthRangeOf(file.GetProjectDimensions(), file.GetVoxelSize()).step;
}

void CutPlane::ShareCutPlanes(VoxelProject& project) const
{
    AnnotationToolServices* services = ServicesOf(m_tool);
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    OctreeDriver* octree = project.GetOctree();
    if (!client || !octree)
        return;
    std::vector<glm::vec4> planes = octree->GetCutPlaneList();
    client->UpdateCutplanes(planes);
}

void CutPlane::RecordKeyFrame() const
{
    AnnotationToolServices* services = ServicesOf(m_tool);
    RecordWorldStateKeyFrame(services ? services->GetToolKeyFrames() : nullptr);
}

void CutPlane::Pulse() const
{
    if (const Qe::VR::IControllerPtr& controller = m_tool->GetController())
        controller->TriggerHaptic(kPulseMilliseconds, 0);
}

void CutPlane::NextCut()
{
    VoxelProject* project = CurrentProject();
    if (!project)
        return;
    project->NextCutplaneObject();
    Pulse();
    AnnotationToolServices* services = ServicesOf(m_tool);
    if (services && services->HasBoundProject())
        if (VoxelProject* attached = services->GetAttachedProject())
            if (attached != project)
                attached->NextCutplaneObject();
}

void CutPlane::ResetCuts()
{
    AnnotationToolServices* services = ServicesOf(m_tool);
    if (VoxelProject* project = CurrentProject())
    {
        project->ResetCutPlaneObject();
        project->SetHasOnScreenCutPlaneConfig(false);
        if (services && services->HasBoundProject())
            if (VoxelProject* attached = services->GetAttachedProject())
                if (attached != project)
                {
                    attached->ResetCutPlaneObject();
                    attached->SetHasOnScreenCutPlaneConfig(false);
                }
    }
    if (MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr)
    {
        std::vector<glm::vec4> planes(size_t(kSlots), glm::vec4(0.0f));
        client->UpdateCutplanes(planes);
    }
    RecordKeyFrame();
    if (CutPlaneToolMenuHandler* menu = Menu())
        menu->MarkCutListDirty(true);
    Pulse();
}

void CutPlane::ShowSlabClippingState(bool on)
{
    if (HexaRadialMenuComponent* radial = Radial())
    {
        radial->SetButtonIcon(HexaButtonSlot(3), on ? m_slabOffIcon : m_slabOnIcon);
        radial->SetButtonLabel(HexaButtonSlot(3), on ? "Use Plane Cuts" : "Use Slab Clipping");
    }
}

void CutPlane::ShowPatchState(bool on)
{
    if (HexaRadialMenuComponent* radial = Radial())
    {
        radial->SetButtonIcon(HexaButtonSlot(1), on ? m_patchOffIcon : m_patchOnIcon);
        radial->SetButtonLabel(HexaButtonSlot(1),
                               on ? "Hide Raw Data Patch" : "Show Raw Data Patch");
    }
}

void CutPlane::ToggleSlabClipping()
{
    const std::string key = HandKey("useSlabClipping", m_tool->IsPrimary());
    const bool on = !ConfigManager::GetBoolVariable(key.c_str());
    ConfigManager::SetBoolVariable(key.c_str(), on);
    if (CutPlaneToolMenuHandler* menu = Menu())
        menu->SetSlabClippingChecked(on);
    ShowSlabClippingState(on);
}

void CutPlane::TogglePatch()
{
    const std::string key = HandKey("showPatch", m_tool->IsPrimary());
    const bool on = !ConfigManager::GetBoolVariable(key.c_str());
    ConfigManager::SetBoolVariable(key.c_str(), on);
    if (CutPlaneToolMenuHandler* menu = Menu())
        menu->SetShowPatchChecked(on);
    ShowPatchState(on);
}

glm::mat4 CutPlane::BladeFrame(const Qe::VR::IController& controller, bool own)
{
    return own ? controller.GetOrientation() : controller.GetPointerMatrix();
}

bool CutPlane::UsesOwnMatrix(int32_t headsetKind, bool remote)
{
    // Of the hardware types participants publish, 6 takes the own matrix as well.
    return headsetKind == Qe::VR::OculusHeadset || (remote && headsetKind == 6);
}

void CutPlane::DrawRemote(const RemoteHand& remote)
{
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (controller)
        DrawBlades(remote.cutplaneAngleOffset,
                   BladeFrame(*controller, UsesOwnMatrix(remote.hardwareType, true)),
                   controller->GetPosition(), remote.hand == 1);
}
