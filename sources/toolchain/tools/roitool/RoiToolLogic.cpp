#include "toolchain/tools/roitool/RoiToolLogic.h"

#include "toolchain/tools/roitool/detail/RoiToolAccess.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "hud/HUD.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/ProjectIO.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolDevices.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/roitool/RoiToolRules.h"
#include "toolchain/tools/roitool/RoiToolScene.h"
#include "toolchain/tools/roitool/RoiToolServices.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <glm/gtc/matrix_transform.hpp>
#include <vector>

bool RoiToolLogic::s_surfacesPending = false;

namespace
{
constexpr int kTrigger = Qe::VR::IController::Trigger;
constexpr int kGrip = Qe::VR::IController::Grip;
constexpr int kTouchpad = Qe::VR::IController::Touchpad;
void Pulse(const Qe::VR::IControllerPtr& controller, float strength)
{
    if (controller)
        controller->TriggerHaptic(strength, 0);
}

} // namespace

RoiToolLogic::RoiToolLogic(Tool* tool) : ToolchainComponent(tool)
{
    s_surfacesPending = false;
}

RoiToolLogic::~RoiToolLogic() = default;

const char* RoiToolLogic::HintIconFile(int code)
{
    static const char* const files[] = {"",          "newROI.pvr", "resize.pvr",       "drag.pvr",
                                        "paint.pvr", "merge.pvr",  "color_picker.pvr", "trash.pvr",
                                        "erase.pvr"};
    return code > 0 && code < 9 ? files[code] : "";
}

RoiToolServices* RoiToolLogic::Services() const
{
    return RoiToolAccess::Services(*m_tool);
}

VoxelProject* RoiToolLogic::CurrentProject() const
{
    return RoiToolAccess::CurrentProject(*m_tool);
}

std::shared_ptr<DenseVoxelRenderer> RoiToolLogic::Renderer() const
{
    return RoiToolAccess::Renderer(*m_tool);
}

RoiToolLogic* RoiToolLogic::OtherHandLogic() const
{
    std::shared_ptr<Toolchain> chain = m_tool->GetToolchain();
    std::shared_ptr<Tool> other = chain ? chain->GetActiveTool(!m_tool->IsPrimary()) : nullptr;
    return other ? other->Find<RoiToolLogic>() : nullptr;
}

RoiToolScene* RoiToolLogic::RoiScene() const
{
    return dynamic_cast<RoiToolScene*>(GetScene());
}

void RoiToolLogic::LoadIcons()
{
    // Loaded at the first menu build, on the GL thread with its context (a tool read
    // without a context, as hosts and fuzzing read the tool document, never needs them).
    if (m_paintIcon)
        return;
    TextureManager& textures = TextureManager::Instance();
    m_paintIcon = textures.GetTexture("paint.pvr", false);
    m_newIcon = textures.GetTexture("new.pvr", false);
    m_lockIcon = textures.GetTexture("lock.pvr", false);
    m_unlockIcon = textures.GetTexture("unlock.pvr", false);
    m_trashIcon = textures.GetTexture("trash.pvr", false);
    m_colorPickerIcon = textures.GetTexture("color_picker.pvr", false);
    m_mergeIcon = textures.GetTexture("merge.pvr", false);
    m_closeIcon = textures.GetTexture("x.pvr", false);
}

void RoiToolLogic::ReadParameters(const pugi::xml_node&)
{
    m_hintIcon = 0;
    m_pickOp = [this] { PickAtTip(); };
    m_mergeOp = [this] { MergeAtTip(); };
    m_deleteOp = [this] { DeleteAtTip(); };
    m_clearPickOp = [this]
    {
        VoxelProject* project = CurrentProject();
        ROIManager* roi = project ? project->GetROIManager() : nullptr;
        if (s_surfacesPending || !roi || !roi->GetLocked())
            return;
        if (std::shared_ptr<DenseVoxelRenderer> dvr = Renderer())
            dvr->ResetIdPair();
    };
}

void RoiToolLogic::SetBrushSize(int steps)
{
    m_brushRadius = RoiToolRules::BrushRadius(steps);
}

void RoiToolLogic::Reset()
{
    m_isTriggerHeld = false;
    m_isPromptShown = false;
    s_surfacesPending = false;
    RebuildRadialMenu();
    RefreshMaskStatistics(true, false);
}

void RoiToolLogic::RefreshMaskStatistics(bool propagate, bool selectMode)
{
    VoxelProject* project = CurrentProject();
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    if (!project || !dvr)
        return;
    ROIManager* roi = project->GetROIManager();
    const bool locked = roi && roi->GetLocked();
    if (OctreeDriver* octree = project->GetOctree())
        octree->SetCountVolume(locked && !selectMode);
    if (RoiToolScene* scene = RoiScene())
        scene->MarkStatsDirty(locked, propagate);
}

void RoiToolLogic::DispatchShowMaskOctree(bool checked)
{
    RoiToolServices* services = Services();
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    Qe::EventManager* events = menus ? menus->GetEventManager() : nullptr;
    if (!events)
        return;
    Qe::BasicEvents::GUIAction action;
    action.action = "show_mask_octree";
    action.checked = checked;
    action.valueA = -999.9f;
    action.ongoing = false;
    events->Dispatch(action, 1);
}

bool RoiToolLogic::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                 int32_t button)
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (!roi)
        return false;
    if (button == kTrigger)
        return PressTrigger(device ? device : m_tool->GetController());
    if (button == kTouchpad)
    {
        if (!s_surfacesPending)
            RebuildRadialMenu();
        return true;
    }
    if (button == kGrip)
    {
        if (roi->GetMaskEditMode() == kPaint)
        {
            m_isErasing = true;
            Pulse(m_tool->GetController(), 2.0f);
        }
        return true;
    }
    return false;
}

bool RoiToolLogic::PressTrigger(const Qe::VR::IControllerPtr& device)
{
    VoxelProject& project = *CurrentProject();
    ROIManager& roi = *project.GetROIManager();
    OctreeDriver* octree = project.GetOctree();
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    m_isTriggerHeld = true;
    const bool resizing = roi.GetEnableResizingForMaskOctree();
    if (roi.GetLocked() && !resizing)
        return PressInMaskMode(project, roi);

    const bool editing =
        resizing ? true : (roi.GetLocked() ? false : (dvr && dvr->GetIsMaskPreviewEnabled()));
    if (!editing)
    {
        if (!(octree && octree->GetIsMaskPreviewEnabled()))
        {
            StartRoiAtOctreeCell(GetTipInProject(device));
            DispatchShowMaskOctree(true);
        }
        return true;
    }
    RoiToolLogic* otherLogic = OtherHandLogic();
    if (otherLogic && otherLogic->IsBusyWithBox())
        return true;
    m_dragStart = GetTipInProject(device);
    const bool hand = m_tool->IsPrimary();
    const int corner = roi.GetHighlightedCornerIndex(hand);
    const int edge = roi.GetHighlightedEdgeIndex(hand);
    if (corner >= 0 || edge >= 0)
    {
        if (corner >= 0)
            m_isDraggingCorner = true;
        else
            m_isDraggingEdge = true;
        if (otherLogic)
            otherLogic->m_isHandleHighlighted = false;
        roi.HighlightCorner(-1, !hand);
        roi.HighlightEdge(-1, !hand);
        Pulse(device, 2.0f);
    }
    else if (!roi.GetLocked() && !roi.GetIsRoiDrawn())
    {
        m_isCreatingBox = true;
        m_isBoxFinished = false;
        roi.SetRoiBB(m_dragStart, m_dragStart, true);
    }
    return true;
}

bool RoiToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr other,
                                   int32_t button)
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (!roi)
        return false;
    if (button == kTrigger)
        return ReleaseTrigger(device ? device : m_tool->GetController());
    if (button != kGrip)
        return false;
    if (m_isHandleHighlighted)
    {
        roi->HighlightCorner(-1, m_tool->IsPrimary());
        roi->HighlightEdge(-1, m_tool->IsPrimary());
    }
    m_isDraggingEdge = m_isHandleHighlighted = m_isDraggingCorner = m_isCreatingBox = false;
    if (roi->GetMaskEditMode() != kPaint)
        return true;
    m_isErasing = false;
    // The grip ends the stroke it erased with, as a trigger release would.
    if (roi->GetLocked())
        OnButtonUnpress(device, other, kTrigger);
    return true;
}

bool RoiToolLogic::ReleaseTrigger(const Qe::VR::IControllerPtr& device)
{
    VoxelProject& project = *CurrentProject();
    ROIManager& roi = *project.GetROIManager();
    OctreeDriver* octree = project.GetOctree();
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    m_isTriggerHeld = false;
    project.CreateHistogram();
    project.CalculateColoc();
    const bool locked = roi.GetLocked();
    const bool resizing = roi.GetEnableResizingForMaskOctree();
    if (locked && !resizing)
        return ReleaseInMaskMode(project, roi);

    m_isDraggingCorner = m_isDraggingEdge = false;
    if (locked && resizing)
        RefreshMaskStatistics(true, false);
    else if (!locked && !resizing &&
             !(m_isCreatingBox && octree && octree->GetIsMaskPreviewEnabled()))
    {
        // A plain box locks on its release; one that the mask preview lets the user draw is
        // finished by the release that ends the drawing and locks on the next.
        if (dvr && dvr->GetIsMaskPreviewEnabled() && octree)
            octree->SetCountVolume(true);
        roi.SetAreMenusDirty(true, true);
        roi.SetLocked(true);
        if (dvr)
            dvr->SetMaskID(uint16_t(roi.GetMaskID()));
        if (!s_surfacesPending)
            RebuildRadialMenu();
        return true;
    }
    if (!m_isCreatingBox)
        return false;
    m_isCreatingBox = false;
    m_isBoxFinished = true;
    roi.SetIsRoiDrawn(true);
    roi.SetPerformRoi(true);
    m_releaseTip = GetTipInProject(device);
    roi.SetRoiBB(m_dragStart, m_releaseTip, true);
    return true;
}

void RoiToolLogic::StartRoiAtOctreeCell(const glm::vec3& tip)
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (!roi)
        return;
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    if (dvr)
        dvr->SetMaskPreviewEnabled(true);
    m_isCreatingBox = false;
    m_isBoxFinished = true;
    roi->SetIsRoiDrawn(true);
    roi->SetLocked(true);
    roi->SetEnableResizingForMaskOctree(true);
    glm::vec3 min(0.0f);
    glm::vec3 max(0.0f);
    if (ITransformation* transformation = project->GetTransformation())
        transformation->GetBoundingBox(min, max);
    const int height = project->GetProjectFile().GetPyramidHeight();
    const auto [low, high] = RoiToolRules::OctreeCellBox(tip, min, max, height);
    roi->SetRoiBB(low, high, true);
    if (OctreeDriver* octree = project->GetOctree())
    {
        octree->SetResolutionMode(1);
        octree->UpdateFixedLevel(0, true);
    }
    roi->SetAreMenusDirty(true, true);
    roi->SetMaskEditMode(kPaint);
    if (dvr)
        dvr->SetMaskEditPending(true);
}

void RoiToolLogic::LockRoi(bool lock)
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    if (!roi || !octree)
        return;
    octree->AppendMaskOctreeIndex(true);
    if (lock)
    {
        if (octree->GetIsSavingMaskBlock())
        {
            RoiToolServices* services = Services();
            if (HUD* hud = services ? services->GetHUD() : nullptr)
                hud->ShowText("Saving mask blocks; please wait and try again soon.", 3000);
            return;
        }
        roi->SetEnableResizingForMaskOctree(false);
        roi->SetSelectedRoiID(0);
        const auto [level, fixed] = roi->GetCachedMaskResolutionSettings();
        octree->SetResolutionMode(fixed ? 1 : 0);
        octree->UpdateMaxFixedLevelByRoi(roi->GetMin(), roi->GetMax());
        octree->UpdateFixedLevel(level, fixed);
    }
    else
    {
        for (int block = octree->GetNextMaskBlockToSave(); block != -1;
             block = octree->GetNextMaskBlockToSave())
            roi->SaveMaskBlock(block, true);
        roi->SetEnableResizingForMaskOctree(true);
        octree->ClearMaskNodes(true, false);
        octree->ClearCache();
        roi->CacheMaskResolutionSettings(
            {octree->GetFixedLevel(), octree->GetResolutionMode() == 1});
        octree->SetResolutionMode(1);
        octree->UpdateFixedLevel(0, true);
    }
    roi->SetAreMenusDirty(true, true);
}

void RoiToolLogic::DeactivateRoi()
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (!roi)
        return;
    roi->SelectRoiByID(0);
    auto& views = project->GetMultivariateDataMap();
    if (auto found = views.find(MVD::DataSource(2)); found != views.end() && found->second)
        found->second->Refresh();
    if (OctreeDriver* octree = project->GetOctree())
    {
        octree->AppendMaskOctreeIndex(true);
        octree->ClearMaskNodes(false, false);
    }
    DispatchShowMaskOctree(false);
}

void RoiToolLogic::NewMask()
{
    RoiToolServices* services = Services();
    if (!services)
        return;
    std::vector<VoxelProject*> projects{services->GetCurrentProject()};
    // The attached project follows unless it is the current one itself.
    if (services->HasBoundProject() && services->GetAttachedProject() != projects[0])
        projects.push_back(services->GetAttachedProject());
    for (VoxelProject* project : projects)
    {
        ROIManager* roi = project ? project->GetROIManager() : nullptr;
        if (!roi)
            continue;
        const int current = roi->GetMaskID();
        const int next = roi->GetNextUnusedMaskID(current);
        if (next == 0)
            if (HUD* hud = services->GetHUD())
                hud->ShowText("No unused masks found.", 3000);
        project->SetMaskID(uint16_t(next != 0 ? next : current), false);
        roi->SetAreMenusDirty(true, true);
    }
}

void RoiToolLogic::RebuildRadialMenu()
{
    auto* radial = m_tool->Find<HexaRadialMenuComponent>();
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    if (!radial || !roi)
        return;
    LoadIcons();
    constexpr int kSelection = 2;
    if (!roi->GetIsRoiDrawn())
    {
        for (RadialSlot slot : {RadialUpRight, RadialDownRight, RadialUpLeft, RadialDownLeft,
                                RadialLeft, RadialRight})
            radial->ClearButton(slot);
        return;
    }
    if (roi->GetIs2DSegmentationMode())
        return;
    const bool resizing = roi->GetEnableResizingForMaskOctree();
    // One callable locks or unlocks by the resizing flag read now.
    auto lock = [this, resizing] { LockRoi(resizing); };
    auto set = [&](RadialSlot slot, const char* label, const Qe::TexturePtr& icon,
                   std::function<void()> callback)
    {
        radial->SetButtonCallback(slot, kSelection, std::move(callback));
        radial->SetButtonIcon(slot, icon);
        radial->SetButtonLabel(slot, label);
    };
    if (resizing)
    {
        set(RadialRight, "Lock ROI", m_lockIcon, lock);
        set(RadialLeft, "Deactivate ROI", m_closeIcon, [this] { DeactivateRoi(); });
        for (RadialSlot slot : {RadialUpRight, RadialDownRight, RadialUpLeft, RadialDownLeft})
            radial->ClearButton(slot);
        return;
    }
    auto mode = [this](int editMode)
    {
        return [this, editMode]
        {
            VoxelProject* p = CurrentProject();
            if (ROIManager* r = p ? p->GetROIManager() : nullptr)
                r->SetMaskEditMode(editMode);
        };
    };
    set(RadialRight, "New Mask", m_newIcon, [this] { NewMask(); });
    set(RadialUpRight, "Paint Mode", m_paintIcon, mode(kPaint));
    set(RadialLeft, "Merge Mode", m_mergeIcon,
        [this, merge = mode(kMerge)]
        {
            if (m_clearPickOp)
                m_clearPickOp();
            merge();
        });
    set(RadialDownLeft, "Delete Mode", m_trashIcon, mode(kDelete));
    set(RadialUpLeft, "Select Mode", m_colorPickerIcon, mode(kSelect));
    set(RadialDownRight, "Unlock ROI", m_unlockIcon, lock);
}

void RoiToolLogic::ShowSurfacesPrompt(bool show)
{
    RoiToolServices* services = Services();
    if (!show)
    {
        if (CurrentProject())
            RebuildRadialMenu();
        return;
    }
    MenuStateMachine* menus = services ? services->GetMenuStateMachine() : nullptr;
    if (!menus)
        return;
    auto answered = [this](bool save)
    {
        VoxelProject* project = CurrentProject();
        if (!project)
            return;
        if (save)
        {
            if (MeshManager* meshes = project->GetMeshManager())
                meshes->SaveNewMeshes(project->GetMeshSetPtr());
        }
        else if (std::shared_ptr<MeshSet> set = project->GetMeshSetPtr())
            set->RemoveLastMeshes();
        s_surfacesPending = false;
        m_isTriggerHeld = m_isPromptShown = false;
        RebuildRadialMenu();
        RefreshMaskStatistics(true, false);
    };
    menus->ShowPrompt(
        "Indicate whether you'd like to save or discard the created surfaces.", "Save surfaces?",
        "Discard", "Save", "", [answered] { answered(false); }, [answered] { answered(true); },
        nullptr);
}
