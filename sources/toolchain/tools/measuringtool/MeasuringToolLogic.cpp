#include "toolchain/tools/measuringtool/MeasuringToolLogic.h"

#include "configsettings/ConfigManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/measuringtool/MeasuringToolMenuHandler.h"
#include "toolchain/tools/measuringtool/MeasuringToolScene.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int kSelect = 2;
const glm::ivec4 kTipColor(0, 240, 15, 255);
const glm::ivec4 kDeleteColor(255, 0, 0, 255);
constexpr float kTipSize = 0.003f;
constexpr float kDash = 0.02f;
constexpr float kLineSize = 0.001f;
constexpr float kMarkerHalfLength = 0.01f;
// The angle's label sits below its vertex along the project's z axis.
const glm::vec3 kAngleLabelOffset(0.0f, 0.0f, -0.012f);
const glm::ivec2 kLiveAngleSize(49, 15);

bool Held(const Qe::VR::IControllerPtr& controller, int button)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(button) < states.size() &&
           (states[size_t(button)] & Qe::VR::IController::kPressed) != 0;
}
} // namespace

MeasuringToolLogic::~MeasuringToolLogic() = default;

bool MeasuringToolLogic::PassesCutPlanes(const glm::vec3& p, const std::vector<glm::vec4>& planes)
{
    for (const glm::vec4& plane : planes)
    {
        const glm::vec3 n(plane);
        const float d = plane.w;
        const float s = (p.x + d * n.x) * n.x + (p.y + d * n.y) * n.y + (p.z + d * n.z) * n.z;
        if (!(s >= 0.0f))
            return false;
    }
    return true;
}

VoxelProject* MeasuringToolLogic::CurrentProject() const
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

MeasuringToolManager* MeasuringToolLogic::Manager() const
{
    VoxelProject* project = CurrentProject();
    return project ? project->GetMeasuringToolManager() : nullptr;
}

MeasuringToolScene* MeasuringToolLogic::ReadOut() const
{
    return dynamic_cast<MeasuringToolScene*>(GetScene());
}

glm::vec3 MeasuringToolLogic::GetTipInProject(VoxelProject& project) const
{
    ITransformation* transformation = project.GetTransformation();
    const glm::vec3 world = GetTip(m_tool->GetController());
    return transformation ? transformation->WorldToLocal(world) : world;
}

bool MeasuringToolLogic::GripHeld() const
{
    return Held(m_tool->GetController(), Qe::VR::IController::Grip);
}

void MeasuringToolLogic::Pulse(const Qe::VR::IControllerPtr& controller) const
{
    if (controller)
        controller->TriggerHaptic(kPulse, 0);
}

void MeasuringToolLogic::DropDistance()
{
    m_totalLength = 0.0f;
    m_points.clear();
    m_segmentLengths.clear();
}

void MeasuringToolLogic::StoreDistance(MeasuringToolManager& manager)
{
    if (m_points.size() < 2)
        return;
    manager.AddDistanceMeasurement(m_points, m_segmentLengths);
    manager.AddDistanceMeasurementLabel(
        0.5f * (m_points[m_points.size() - 1] + m_points[m_points.size() - 2]));
}

void MeasuringToolLogic::ReadParameters(const pugi::xml_node&)
{
    m_anglePointCount = 0;
    DropDistance();
    // Textures need the GL context (a host without a window reads the parameters too).
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_showIcon = textures.GetTexture("show.pvr", true);
        m_hideIcon = textures.GetTexture("hide.pvr", true);
        m_rulerIcon = textures.GetTexture("Measure_Ruler.pvr", true);
        m_angleIcon = textures.GetTexture("Measure_Angle.pvr", true);
        m_checkMarkIcon = textures.GetTexture("checkMark.pvr", true);
    }
    ConfigureRadial();
}

void MeasuringToolLogic::ConfigureRadial()
{
    HexaRadialMenuComponent* radial = m_tool->Find<HexaRadialMenuComponent>();
    m_finishMeasurement = [this] { FinishMeasurement(); };
    if (!radial)
        return;
    radial->SetButtonIcon(HexaButtonSlot(0), m_hideIcon);
    radial->SetButtonCallback(HexaButtonSlot(0), kSelect, [this] { ToggleMeasurementsVisible(); });
    radial->SetButtonLabel(HexaButtonSlot(0), "Hide Measurements");
    radial->SetButtonIcon(HexaButtonSlot(3), m_checkMarkIcon);
    radial->SetButtonCallback(HexaButtonSlot(3), kSelect, m_finishMeasurement);
    radial->SetButtonLabel(HexaButtonSlot(3), "Finish Measurement");
    radial->SetButtonIcon(HexaButtonSlot(2), m_angleIcon);
    radial->SetButtonCallback(HexaButtonSlot(2), kSelect, [this] { ToggleAngleMode(); });
    radial->SetButtonLabel(HexaButtonSlot(2), "Angle Mode");
}

void MeasuringToolLogic::ShowVisibilityButton(bool visible)
{
    if (HexaRadialMenuComponent* radial = m_tool->Find<HexaRadialMenuComponent>())
    {
        radial->SetButtonIcon(HexaButtonSlot(0), visible ? m_hideIcon : m_showIcon);
        radial->SetButtonLabel(HexaButtonSlot(0),
                               visible ? "Hide Measurements" : "Show Measurements");
    }
}

void MeasuringToolLogic::ShowModeButton(bool angleMode)
{
    // The button names the mode it switches to.
    if (HexaRadialMenuComponent* radial = m_tool->Find<HexaRadialMenuComponent>())
    {
        radial->SetButtonIcon(HexaButtonSlot(2), angleMode ? m_rulerIcon : m_angleIcon);
        radial->SetButtonLabel(HexaButtonSlot(2), angleMode ? "Distance Mode" : "Angle Mode");
    }
}

bool MeasuringToolLogic::OnButtonPress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                       int32_t button)
{
    MeasuringToolManager* manager = Manager();
    if (!manager || button != Qe::VR::IController::Trigger)
        return false;
    m_isClickConsumed = false;
    m_isTriggerHeld = true;
    manager->SetMeasurementsVisible(true);
    const bool hand = m_tool->IsPrimary();
    m_pickKind = manager->GetHover(hand).kind;
    if (m_pickKind != 0 && !GripHeld())
    {
        // A drag drops the chain under construction.
        m_anglePointCount = 0;
        DropDistance();
        m_isEditing = true;
        m_editBroadcastTimer = 0.0f;
        manager->SetFollowWorldState(false);
        Pulse(device ? device : m_tool->GetController());
        const MeasurementHover record = manager->GetHover(hand);
        MeasuringToolScene* scene = ReadOut();
        if (scene && record.kind == 1)
        {
            const auto lists = manager->GetDistanceMeasurements();
            scene->SetIsAngleMode(false);
            if (record.measurement >= 0 && size_t(record.measurement) < lists.size() &&
                record.anchor >= 0 &&
                size_t(record.anchor) < lists[size_t(record.measurement)].size())
            {
                const auto& anchor = lists[size_t(record.measurement)][size_t(record.anchor)];
                scene->SetLocalLength(anchor.segmentLength);
                scene->SetTotalLength(anchor.cumulativeLength);
            }
        }
        else if (scene && record.kind == 2)
        {
            const auto angles = manager->GetAngleMeasurements();
            scene->SetIsAngleMode(true);
            if (record.measurement >= 0 && size_t(record.measurement) < angles.size())
                scene->SetAngle(angles[size_t(record.measurement)].angle);
        }
    }
    return true;
}

bool MeasuringToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                         int32_t button)
{
    VoxelProject* project = CurrentProject();
    MeasuringToolManager* manager = project ? project->GetMeasuringToolManager() : nullptr;
    if (!manager)
        return false;
    const bool hand = m_tool->IsPrimary();
    if (button == Qe::VR::IController::Grip)
    {
        manager->ClearHover(hand);
        return false;
    }
    if (button != Qe::VR::IController::Trigger)
        return false;
    const Qe::VR::IControllerPtr& controller = device ? device : m_tool->GetController();
    m_isTriggerHeld = false;
    m_editBroadcastTimer = 0.0f;
    MeasuringToolScene* scene = ReadOut();
    if (GripHeld())
    {
        manager->DeleteHoveredMeasurement(hand);
        manager->ClearHover(hand);
        DropDistance();
        // A drag ended by a deletion gives the shared lists back to the session as well.
        if (m_isEditing)
            manager->SetFollowWorldState(true);
        m_isEditing = false;
        m_isClickConsumed = true;
        return true;
    }
    if (m_isEditing)
    {
        manager->SaveDistanceMeasurements();
        m_anglePointCount = 0;
        DropDistance();
        m_isEditing = false;
        manager->SetFollowWorldState(true);
        m_isClickConsumed = true;
        if (scene)
        {
            const bool angle = manager->GetAngleMode();
            scene->SetIsAngleMode(angle);
            scene->SetAngle(0.0f);
            scene->SetLocalLength(0.0f);
            scene->SetTotalLength(0.0f);
        }
    }
    if (m_isClickConsumed)
        return true;
    const glm::vec3 tip = GetTipInProject(*project);
    if (manager->GetAngleMode())
    {
        ++m_anglePointCount;
        if (m_anglePointCount == 1)
            m_angleFirstPoint = tip;
        else if (m_anglePointCount == 2)
            m_angleVertex = tip;
        else
        {
            manager->AddAngleMeasurement(m_angleFirstPoint, m_angleVertex, tip);
            manager->AddAngleMeasurementLabel(m_angleVertex + kAngleLabelOffset);
            m_anglePointCount = 0;
        }
        Pulse(controller);
        return true;
    }
    if (ConfigManager::GetBoolVariable("measureWithinCutplanes"))
    {
        OctreeDriver* octree = project->GetOctree();
        if (octree && !PassesCutPlanes(tip, octree->GetCutPlaneList()))
        {
            Pulse(controller);
            return true;
        }
    }
    m_segmentLengths.push_back(m_points.empty() ? 0.0f : glm::distance(m_points.back(), tip));
    m_totalLength += m_segmentLengths.back();
    m_points.push_back(tip);
    if (scene)
        scene->SetTotalLength(m_totalLength);
    if (ConfigManager::GetBoolVariable("measureLineSegments") && m_points.size() == 2 &&
        m_finishMeasurement)
        m_finishMeasurement();
    Pulse(controller);
    return true;
}

void MeasuringToolLogic::FinishMeasurement()
{
    MeasuringToolManager* manager = Manager();
    if (!manager)
        return;
    StoreDistance(*manager);
    DropDistance();
    Pulse(m_tool->GetController());
    m_isClickConsumed = true;
}

void MeasuringToolLogic::ToggleAngleMode()
{
    MeasuringToolManager* manager = Manager();
    if (!manager)
        return;
    manager->SetAngleMode(!manager->GetAngleMode());
    if (auto* menu = m_tool->Find<MeasuringToolMenuHandler>())
        menu->RefreshAngleCheckbox();
    ShowModeButton(manager->GetAngleMode());
}

void MeasuringToolLogic::ToggleMeasurementsVisible()
{
    MeasuringToolManager* manager = Manager();
    if (!manager)
        return;
    const bool visible = !manager->GetMeasurementsVisible();
    manager->SetMeasurementsVisible(visible);
    if (manager->GetAngleMode())
        m_anglePointCount = 0;
    else
    {
        StoreDistance(*manager);
        DropDistance();
    }
    ShowVisibilityButton(visible);
}

void MeasuringToolLogic::Update(float seconds)
{
    VoxelProject* project = CurrentProject();
    MeasuringToolManager* manager = project ? project->GetMeasuringToolManager() : nullptr;
    ITransformation* transformation = project ? project->GetTransformation() : nullptr;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!manager || !transformation || !controller)
    {
        m_anglePointCount = 0;
        DropDistance();
        m_isEditing = false;
        return;
    }
    ToolchainHost* host = m_tool->GetHost();
    const glm::vec3 tip = GetTipInProject(*project);
    const glm::vec3 worldTip = transformation->LocalToWorld(tip);
    const bool capturing = host->IsCapturingKeyFrames();
    const bool grip = GripHeld();
    if (grip)
        DrawDeleteMarker();
    else if (!capturing && !m_isEditing)
        if (GeometryRenderer* renderer = host->GetGeometryRenderer())
        {
            renderer->AddVertex(worldTip, kTipSize, kTipColor);
            if (UserGeometrySync* sync = host->GetUserGeometrySync())
                sync->SyncPoints();
            renderer->EmitPoints();
        }
    const bool hand = m_tool->IsPrimary();
    // During a drag the pick stays as it was taken.
    if (!capturing && !m_isEditing)
        m_pickKind = manager->FindHover(worldTip, hand)->kind;
    if (m_isEditing && !grip)
        Drag(*project, *manager, tip, seconds);
    else if (!m_isEditing)
        DrawConstruction(*project, *manager, tip);
}

void MeasuringToolLogic::Drag(VoxelProject&, MeasuringToolManager& manager, const glm::vec3& tip,
                              float seconds)
{
    const bool hand = m_tool->IsPrimary();
    const MeasurementHover record = manager.GetHover(hand);
    // The lists changed under the drag (the other hand, the menu or a peer): the record is
    // gone and the drag moves nothing more until its release saves what is there.
    if (!manager.MoveHoveredPoint(hand, tip))
        return;
    MeasuringToolScene* scene = ReadOut();
    m_editBroadcastTimer += seconds;
    const bool share = m_editBroadcastTimer >= kDragShareSeconds;
    if (share)
        m_editBroadcastTimer = 0.0f;
    if (record.kind == 1)
    {
        const auto lists = manager.GetDistanceMeasurements();
        const auto& anchor = lists[size_t(record.measurement)][size_t(record.anchor)];
        if (scene)
        {
            scene->SetTotalLength(anchor.cumulativeLength);
            scene->SetLocalLength(anchor.segmentLength);
        }
        if (share)
            manager.ShareDistanceMeasurements();
    }
    else
    {
        const auto angles = manager.GetAngleMeasurements();
        if (scene)
            scene->SetAngle(angles[size_t(record.measurement)].angle);
        if (share)
            manager.ShareAngleMeasurements();
    }
}

void MeasuringToolLogic::DrawConstruction(VoxelProject& project, MeasuringToolManager& manager,
                                          const glm::vec3& tip)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    ITransformation* transformation = project.GetTransformation();
    MeasuringToolScene* scene = ReadOut();
    const glm::vec3 worldTip = transformation->LocalToWorld(tip);
    const bool drawing = renderer && !host->IsCapturingKeyFrames();
    if (manager.GetAngleMode())
    {
        if (m_anglePointCount <= 0)
            return;
        const glm::vec3 first = transformation->LocalToWorld(m_angleFirstPoint);
        const glm::vec3 vertex = transformation->LocalToWorld(m_angleVertex);
        if (drawing)
            MeasuringToolManager::DrawDashedLine(renderer, m_anglePointCount == 1 ? first : vertex,
                                                 worldTip, kDash, kLineSize, kTipColor);
        if (m_anglePointCount != 2)
            return;
        const float angle =
            MeasuringToolManager::ComputeAngle(m_angleFirstPoint, m_angleVertex, tip);
        if (scene)
            scene->SetAngle(angle);
        if (!drawing)
            return;
        MeasuringToolManager::DrawDashedLine(renderer, first, vertex, kDash, kLineSize, kTipColor);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f\u00b0", double(angle));
        const int32_t style = TextEngine::Instance().GetFontStyle("ScaleBar");
        const Qe::TexturePtr texture = host->GetLabelTexture(
            text, glm::vec4(255.0f), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f), style, kLiveAngleSize);
        if (texture)
        {
            renderer->SetBillboardTexture(texture, kLiveAngleSize, glm::ivec2(24, 7));
            renderer->AddVertex(vertex - glm::vec3(0.0f, 0.0f, 0.01f), 0.0012f, glm::ivec4(255));
            renderer->EmitBillboards();
        }
        return;
    }
    if (m_points.empty())
        return;
    const float local = glm::distance(m_points.back(), tip);
    if (scene)
    {
        scene->SetLocalLength(local);
        scene->SetTotalLength(local + m_totalLength);
    }
    if (!drawing)
        return;
    const glm::vec3 last = transformation->LocalToWorld(m_points.back());
    MeasuringToolManager::DrawDashedLine(renderer, last, worldTip, kDash, kLineSize, kTipColor);
    for (size_t i = m_points.size() - 1; i-- > 0;)
        MeasuringToolManager::DrawDashedLine(renderer, transformation->LocalToWorld(m_points[i]),
                                             transformation->LocalToWorld(m_points[i + 1]), kDash,
                                             kLineSize, kTipColor);
    for (const glm::vec3& point : m_points)
        renderer->AddVertex(transformation->LocalToWorld(point), kTipSize, kTipColor);
    if (UserGeometrySync* sync = host->GetUserGeometrySync())
        sync->SyncPoints();
    renderer->EmitPoints();
}

void MeasuringToolLogic::DrawDeleteMarker()
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    if (!renderer || !m_tool->GetController())
        return;
    const glm::vec3 tip = GetTip(m_tool->GetController());
    for (int axis = 0; axis < 3; ++axis)
    {
        glm::vec3 d(0.0f);
        d[axis] = kMarkerHalfLength;
        renderer->AddVertex(tip - d, kLineSize, kDeleteColor);
        renderer->AddVertex(tip + d, kLineSize, kDeleteColor);
    }
    if (UserGeometrySync* sync = host->GetUserGeometrySync())
        sync->SyncLines();
    renderer->EmitLines();
}
