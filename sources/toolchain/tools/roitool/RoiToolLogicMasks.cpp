// The mask mode of the region-of-interest tool's logic and its per-frame update.
#include "toolchain/tools/roitool/RoiToolLogic.h"

#include "configsettings/ConfigManager.h"
#include "foundation/meshmanager/MeshManager.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/ProjectIO.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/DefaultToolDevices.h"
#include "toolchain/components/DefaultToolScene.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/roitool/RoiToolRules.h"
#include "toolchain/tools/roitool/RoiToolScene.h"
#include "toolchain/tools/roitool/RoiToolServices.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <glm/gtc/matrix_transform.hpp>
#include <limits>

namespace RoiToolMaskMode
{
constexpr int kTriggerButton = Qe::VR::IController::Trigger;
constexpr int kNarrationPlaying = 2;

void HapticPulse(const Qe::VR::IControllerPtr& controller, float strength)
{
    if (controller)
        controller->TriggerHaptic(strength, 0);
}

bool Pressed(const Qe::VR::IControllerPtr& controller, int button)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(button) < states.size() &&
           (states[size_t(button)] & Qe::VR::IController::kPressed) != 0;
}

std::pair<int, float> Nearest(const std::vector<glm::vec3>& points, const glm::mat4& toWorld,
                              const glm::vec3& tip)
{
    int best = -1;
    float distance = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < points.size(); ++i)
    {
        const float d = glm::distance(glm::vec3(toWorld * glm::vec4(points[i], 1.0f)), tip);
        if (d < distance)
        {
            distance = d;
            best = int(i);
        }
    }
    return {best, distance};
}

void Sphere(GeometryRenderer* renderer, const glm::vec3& at, float size, const glm::ivec4& color)
{
    if (!renderer)
        return;
    renderer->AddVertex(at, size, color);
    renderer->EmitSWCSpheres();
}
} // namespace RoiToolMaskMode

using namespace RoiToolMaskMode;

bool RoiToolLogic::PressInMaskMode(VoxelProject& project, ROIManager& roi)
{
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    switch (roi.GetMaskEditMode())
    {
    case kPaint:
        HapticPulse(m_tool->GetController(), 1.0f);
        break;
    case kSelect:
        m_pickOp();
        m_isTriggerHeld = false;
        break;
    case kMerge:
        if (dvr && dvr->GetProbedMaskID() != 0)
            m_mergeOp();
        else
            m_pickOp();
        m_isTriggerHeld = true;
        break;
    case kDelete:
        m_deleteOp();
        m_isTriggerHeld = true;
        break;
    case kDilate:
        project.DilateMasks(true);
        break;
    default:
        break;
    }
    return true;
}

bool RoiToolLogic::ReleaseInMaskMode(VoxelProject& project, ROIManager& roi)
{
    HapticPulse(m_tool->GetController(), 1.0f);
    m_isTriggerHeld = false;
    const int mode = roi.GetMaskEditMode();
    RefreshMaskStatistics(true, mode == kSelect);
    if (mode == kDilate)
        project.DilateMasks(false);
    // A pick or a merge makes the picked mask current; a deletion leaves the current one.
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    if ((mode == kSelect || mode == kMerge) && dvr)
    {
        const uint16_t picked = dvr->GetProbedMaskID();
        if (picked != 0 && picked != roi.GetMaskID())
        {
            project.SetMaskID(picked, false);
            roi.SetAreMenusDirty(true, true);
        }
    }
    return true;
}

void RoiToolLogic::RequestAtTip(int operation)
{
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    if (s_surfacesPending || !roi || !roi->GetLocked() || !dvr || !transformation)
        return;
    const glm::vec3 position = transformation->WorldToLocal(GetTip(m_tool->GetController()));
    dvr->RequestProbe(position, RoiToolRules::PickRadius(transformation->GetScale()), operation);
    if (dvr->GetIsMaskPreviewEnabled())
        if (OctreeDriver* octree = project->GetOctree())
            octree->ResetMaskRasterUpdated(false);
}

void RoiToolLogic::MergeAtTip()
{
    VoxelProject* project = CurrentProject();
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    if (s_surfacesPending || !project || !dvr || !project->GetROIManager())
        return;
    const glm::ivec2 pair = dvr->GetIdPair();
    project->GetROIManager()->PushUndoIdPair(glm::uvec2(uint32_t(pair.x), uint32_t(pair.y)));
    RequestAtTip(1);
}

void RoiToolLogic::DeleteAtTip()
{
    VoxelProject* project = CurrentProject();
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    if (s_surfacesPending || !project || !dvr || !project->GetROIManager())
        return;
    project->GetROIManager()->PushUndoIdPair(glm::uvec2(uint32_t(dvr->GetIdPair().x), 0u));
    RequestAtTip(2);
}

glm::mat4 RoiToolLogic::DeviceWorldMatrix() const
{
    const Qe::VR::IControllerPtr& device = m_tool->GetController();
    glm::mat4 pose(1.0f);
    if (device)
    {
        pose = device->GetOrientation();
        pose[3] = glm::vec4(device->GetPosition() + glm::vec3(device->GetOrientation()[3]), 1.0f);
    }
    return m_tool->GetHost()->GetVRWorldTransform().GetMatrix() * pose;
}

void RoiToolLogic::Publish(VoxelProject&, const MaskStroke& stroke)
{
    RoiToolServices* services = Services();
    MultiplayerClient* client = services ? services->GetMultiplayerClient() : nullptr;
    if (client && client->IsActiveState() && RoiToolRules::IsFiniteStroke(stroke))
        client->UpdateRoiMask(stroke);
}

void RoiToolLogic::Paint(VoxelProject& project, ROIManager& roi, DenseVoxelRenderer& dvr)
{
    ITransformation* transformation = project.GetTransformation();
    if (!transformation || !(transformation->GetScale() > 0.0f))
        return;
    const glm::vec3 tip = GetTip(m_tool->GetController());
    const glm::vec3 position = transformation->WorldToLocal(tip);
    const float radius = m_brushRadius / transformation->GetScale();
    const int brushType = ConfigManager::GetIntVariable("ROIBrushType");
    const glm::mat4 orientation = glm::inverse(DeviceWorldMatrix()) * transformation->GetRotation();
    // A matrix that is not finite (a lost pose) paints nothing and is not shared.
    if (!RoiToolRules::IsFiniteStroke(
            RoiToolRules::PaintStroke(position, radius, 0u, orientation, brushType)))
        return;
    if (brushType == 1)
        dvr.SetCubeRotation(dvr.GetFlatStroke() ? glm::mat4(1.0f) : orientation);
    dvr.SetBrush(position, radius, m_isErasing, brushType);
    if (dvr.GetIsMaskPreviewEnabled())
        if (OctreeDriver* octree = project.GetOctree())
            octree->ResetMaskRasterUpdated(false);
    RoiToolRules::StrokeSwitches switches;
    switches.eraseCurrent = ConfigManager::GetBoolVariable("eraseCurrentMask");
    switches.erasing = m_isErasing;
    switches.blank = ConfigManager::GetBoolVariable("maskBlank");
    switches.cutPlanes = ConfigManager::GetBoolVariable("cutplaneMaskInteraction");
    switches.paintedOnly = ConfigManager::GetBoolVariable("overwriteExistingMaskOnly");
    switches.flat = dvr.GetFlatStroke();
    Publish(project,
            RoiToolRules::PaintStroke(
                position, radius, RoiToolRules::StrokeFlags(uint16_t(roi.GetMaskID()), switches),
                orientation, brushType));
}

void RoiToolLogic::MaskSection(VoxelProject& project, ROIManager& roi, bool hideHints)
{
    std::shared_ptr<DenseVoxelRenderer> dvr = Renderer();
    OctreeDriver* octree = project.GetOctree();
    GeometryRenderer* renderer = m_tool->GetHost()->GetGeometryRenderer();
    const glm::vec3 tip = GetTip(m_tool->GetController());
    const int id = roi.GetMaskID();
    m_brushColor =
        m_isErasing ? glm::ivec4(255) : RoiToolRules::MaskColor(roi.GetMaskColorByID(id), id);
    glm::ivec4 color = m_brushColor;
    const bool resizing = roi.GetEnableResizingForMaskOctree();
    const int mode = roi.GetMaskEditMode();
    if (m_isTriggerHeld && !resizing && dvr)
    {
        if (mode == kPaint)
        {
            m_hintIcon = m_isErasing ? 8 : 4;
            color = glm::ivec4(glm::ivec3(glm::vec3(color) * 0.75f), color.a);
            Paint(project, roi, *dvr);
        }
        else if (mode == kMerge && dvr->GetProbedMaskID() != 0)
            m_mergeOp();
        else if (mode == kDelete)
            m_deleteOp();
    }
    if (roi.ResetNeedRunCountShader())
    {
        if (octree)
            octree->SetCountVolume(true);
        if (RoiToolScene* scene = RoiScene())
            scene->MarkStatsDirty(true, true);
    }
    const bool preview = dvr && dvr->GetIsMaskPreviewEnabled();
    if (resizing)
    {
        if (!hideHints)
            Sphere(renderer, tip, 0.004f, {200, 100, 0, 255});
        if (mode == kPaint && preview && octree)
            octree->HandleUpdatedMaskBlocks(true);
        return;
    }
    if (mode == kPaint)
    {
        m_hintIcon = m_isErasing ? 8 : 4;
        ITransformation* transformation = project.GetTransformation();
        const int brushType = ConfigManager::GetIntVariable("ROIBrushType");
        const bool flat = dvr && dvr->GetFlatStroke();
        if (!hideHints && renderer && transformation)
        {
            const glm::mat4 rotation = transformation->GetRotation();
            if (brushType == 0)
            {
                renderer->AddVertex(tip, m_brushRadius, color);
                if (flat)
                {
                    renderer->AddVertex(tip + 0.001f * glm::vec3(rotation[2]), 0.001f, color);
                    renderer->EmitCylinders();
                }
                else
                    renderer->EmitSWCSpheres();
            }
            else if (brushType == 1)
            {
                const float r = m_brushRadius;
                const glm::mat4 at = glm::translate(glm::mat4(1.0f), tip);
                // The hand's turn only: its position is the tip's already.
                glm::mat4 turn = DeviceWorldMatrix();
                turn[3] = glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
                const glm::mat4 turned =
                    flat ? at * rotation * glm::scale(glm::mat4(1.0f), glm::vec3(r, r, 0.0005f))
                         : at * turn * glm::scale(glm::mat4(1.0f), glm::vec3(r));
                renderer->AddBox(turned, color);
                renderer->EmitBoxes();
            }
        }
        if (preview && octree)
            octree->HandleUpdatedMaskBlocks(true);
        return;
    }
    glm::ivec4 marker(0);
    switch (mode)
    {
    case kSelect:
        m_hintIcon = 6;
        marker = {200, 200, 200, 255};
        break;
    case kMerge:
        m_hintIcon = 5;
        marker = dvr && dvr->GetProbedMaskID() != 0 ? glm::ivec4(255, 255, 0, 255)
                                                    : glm::ivec4(51, 51, 0, 255);
        break;
    case kDelete:
        m_hintIcon = 7;
        marker = {255, 0, 0, 255};
        break;
    case kDilate:
        marker = {0, 0, 255, 255};
        break;
    default:
        break;
    }
    if (!hideHints)
        Sphere(renderer, tip, 0.004f, marker);
}

void RoiToolLogic::Update(float)
{
    ToolchainHost* host = m_tool->GetHost();
    RoiToolServices* services = Services();
    VoxelProject* project = CurrentProject();
    ROIManager* roi = project ? project->GetROIManager() : nullptr;
    DefaultToolScene* scene = GetScene();
    if (!roi || host->IsCapturingPreview())
    {
        if (scene)
            scene->SetHighlighted(false);
        if (m_isPromptShown)
        {
            m_isPromptShown = false;
            if (VirtualDisplay* display = services ? services->GetVirtualDisplay() : nullptr)
                for (int view : {11, 10})
                    display->SetViewVisible(view, false);
        }
        m_isTriggerHeld = false;
        return;
    }
    const bool hideHints = (host->IsCapturingKeyFrames() || host->IsCapturingPreview()) &&
                           host->GetNarrationState() != kNarrationPlaying;

    bool busy = false;
    bool prompt = false;
    if (s_surfacesPending)
    {
        MeshManager* meshes = project->GetMeshManager();
        busy = meshes && meshes->HasPendingTasks();
        prompt = !busy;
    }
    m_hintIcon = 0;
    const Qe::VR::IControllerPtr& device = m_tool->GetController();
    if (device && m_isPromptShown && !prompt)
        if (auto* radial = m_tool->Find<HexaRadialMenuComponent>())
            radial->OnButtonUnpress(device, nullptr, Qe::VR::IController::Touchpad);
    if (prompt != m_isPromptShown)
    {
        ShowSurfacesPrompt(prompt);
        m_isPromptShown = prompt;
    }
    if (scene)
        scene->SetHighlighted(busy && s_surfacesPending);

    const bool locked = roi->GetLocked();
    const bool resizing = roi->GetEnableResizingForMaskOctree();
    m_tool->SetButtonLabelState(locked ? 1 : 0);
    if (locked && !m_isPromptShown)
    {
        MaskSection(*project, *roi, hideHints);
        if (!resizing)
        {
            DrawHint(hideHints);
            return;
        }
    }
    BoxSection(*project, *roi, hideHints);
    DrawHint(hideHints);
}

void RoiToolLogic::BoxSection(VoxelProject& project, ROIManager& roi, bool hideHints)
{
    ToolchainHost* host = m_tool->GetHost();
    const Qe::VR::IControllerPtr& device = m_tool->GetController();
    // A release the events missed ends the press as a release would.
    if (device && m_isTriggerHeld && !Pressed(device, kTriggerButton))
    {
        DefaultToolDevices* devices = GetDevices();
        Qe::VR::IControllerPtr other = devices ? devices->GetOtherController() : nullptr;
        OnButtonUnpress(device, other, kTriggerButton);
    }
    ITransformation* transformation = project.GetTransformation();
    if (!transformation)
        return;
    const glm::mat4 toWorld = transformation->GetCorrectedTransform();
    const glm::vec3 tip = GetTip(device);
    const glm::vec3 tipInProject = transformation->WorldToLocal(tip);
    const bool hand = m_tool->IsPrimary();
    if (m_isCreatingBox)
    {
        roi.SetRoiBB(m_dragStart, tipInProject, true);
        roi.SetPerformRoi(true);
    }
    else if (!roi.GetRoiCorners().empty() && !m_isDraggingEdge && !m_isDraggingCorner)
        HighlightHandles(roi, toWorld, tipInProject, tip);
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    if (!hideHints && renderer)
    {
        renderer->AddVertex(tip, 0.003f, glm::ivec4(255, 0, 0, 127));
        if (UserGeometrySync* sync = host->GetUserGeometrySync())
            sync->SyncSpheres();
        renderer->EmitSWCSpheres();
    }
    const bool resizing = roi.GetEnableResizingForMaskOctree();
    if (!resizing && !roi.GetLocked())
        m_hintIcon = 1;
    OctreeDriver* octree = project.GetOctree();
    if (m_isDraggingCorner)
    {
        m_dragStart = tipInProject;
        roi.DragCorner(tipInProject, hand);
        roi.SetPerformRoi(true);
        m_hintIcon = 2;
        if (octree)
            octree->UpdateMaxFixedLevelByRoi(roi.GetMin(), roi.GetMax());
    }
    else if (m_isDraggingEdge)
    {
        m_dragStart = tipInProject;
        roi.DragEdge(tipInProject, hand);
        roi.SetPerformRoi(true);
        m_hintIcon = 3;
    }
    RoiToolServices* services = Services();
    if (services && services->HasBoundProject() &&
        (m_isBoxFinished || m_isDraggingCorner || m_isDraggingEdge))
    {
        VoxelProject* attached = services->GetAttachedProject();
        ROIManager* other = attached && attached != &project ? attached->GetROIManager() : nullptr;
        if (other)
        {
            other->SetRoiBB(roi.GetMin(), roi.GetMax(), true);
            other->SetPerformRoi(true);
        }
    }
    if (m_isBoxFinished)
    {
        roi.SetPerformRoi(true);
        m_isBoxFinished = false;
    }
}

void RoiToolLogic::HighlightHandles(ROIManager& roi, const glm::mat4& toWorld, const glm::vec3&,
                                    const glm::vec3& tip)
{
    RoiToolLogic* other = OtherHandLogic();
    if (other && other->IsBusyWithBox())
        return;
    const bool hand = m_tool->IsPrimary();
    std::vector<glm::vec3> middles;
    for (const auto& [a, b] : roi.GetRoiEdges())
        middles.push_back((a + b) * 0.5f);
    const std::vector<glm::vec3> corners = roi.GetRoiCorners();
    const auto [ci, dc] = Nearest(corners, toWorld, tip);
    const auto [ei, de] = Nearest(middles, toWorld, tip);
    const bool blocked = roi.GetLocked() && !roi.GetEnableResizingForMaskOctree();
    bool corner = true;
    if (dc >= RoiToolRules::kHandleReach || de < dc || blocked)
    {
        if (de >= RoiToolRules::kHandleReach || blocked || ei < 0)
        {
            roi.HighlightCorner(-1, hand);
            roi.HighlightEdge(-1, hand);
            m_isHandleHighlighted = false;
            return;
        }
        corner = false;
    }
    const float d = corner ? dc : de;
    const int index = corner ? ci : ei;
    const glm::ivec4 color = RoiToolRules::HandleMarkerColor(d);
    const bool taken = d < RoiToolRules::kHandleGrab;
    if (corner)
    {
        roi.HighlightCorner(taken ? index : -1, hand);
        roi.HighlightEdge(-1, hand);
    }
    else
    {
        roi.HighlightEdge(taken ? index : -1, hand);
        roi.HighlightCorner(-1, hand);
    }
    if (taken)
        m_hintIcon = corner ? 2 : 3;
    m_isHandleHighlighted = true;
    const glm::vec3 local = corner ? corners[size_t(index)] : middles[size_t(index)];
    Sphere(m_tool->GetHost()->GetGeometryRenderer(), glm::vec3(toWorld * glm::vec4(local, 1.0f)),
           0.0075f, color);
}

void RoiToolLogic::DrawHint(bool hideHints)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& device = m_tool->GetController();
    const std::string file = HintIconFile(m_hintIcon);
    if (hideHints || file.empty() || !renderer || !device)
        return;
    const glm::mat4 w = DeviceWorldMatrix();
    const glm::vec3 x(w[0]), y(w[1]), z(w[2]);
    // Beside the tip, along the hand's axes (the hand's position is the tip's already).
    const glm::vec3 p = GetTip(device);
    const float along = ConfigManager::GetBoolVariable("showButtonLabels") ? 0.07f : 0.03f;
    const glm::vec3 o = p + along * x + 0.01f * y + 0.025f * z;
    for (const glm::vec3& corner : {o, o + 0.05f * x, o + 0.05f * z})
        renderer->AddVertex(corner, 0.0f, glm::ivec4(0));
    renderer->SetBillboardTexture(TextureManager::Instance().GetTexture(file, false),
                                  glm::ivec2(256, 256), glm::ivec2(0, 0));
    renderer->EmitAlphaBillboards(false);
    VoxelProject* project = CurrentProject();
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    if (m_hintIcon != 2 || !m_isDraggingCorner || !octree)
        return;
    const std::string text = "<b>Max Res:</b>\n" + std::to_string(octree->GetMaxFixedLevel() + 1) +
                             " of " +
                             std::to_string(project->GetProjectFile().GetPyramidHeight() + 1);
    const glm::ivec2 size(256, 128);
    Qe::TexturePtr label = host->GetLabelTexture(text, glm::vec4(1.0f), glm::vec4(0.01f), 2, size);
    if (!label)
        return;
    renderer->SetBillboardTexture(label, size, size / 2);
    const float labelAlong = ConfigManager::GetBoolVariable("showButtonLabels") ? 0.155f : 0.115f;
    renderer->AddVertex(p + glm::mat3(w) * glm::vec3(labelAlong, 0.01f, 0.05f), 0.0004f,
                        glm::ivec4(255));
    renderer->EmitBillboards();
}
