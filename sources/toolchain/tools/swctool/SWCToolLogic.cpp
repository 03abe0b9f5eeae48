#include "toolchain/tools/swctool/SWCToolLogic.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/voxels/octreedriver/DataSliceRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "hud/HUD.h"
#include "logging/Print.h"
#include "projectfileio/Project.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "sharedconstants/LabelPalette.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/swctool/SWCToolKeys.h"
#include "toolchain/tools/swctool/SWCToolMenuHandler.h"
#include "toolchain/tools/swctool/SWCToolScene.h"
#include "toolchain/tools/swctool/SWCToolServices.h"
#include "toolchain/tools/swctool/SWCTypeList.h"
#include "toolchain/tools/swctool/SnapPatch.h"
#include "toolchain/tools/toolshared/AxisCross.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr float kCrossHalfLength = 0.01f;
constexpr float kCrossLineWidth = 0.001f;
const glm::ivec4 kHoverColor(9, 255, 0, 200);
const glm::ivec4 kTouchedLineColor(100, 0, 0, 200);
const glm::ivec4 kLineColor(0, 0, 255, 200);
const glm::ivec4 kSnapColor(255, 0, 0, 200);
const glm::vec3 kDiagonal(0.57735f, 0.57735f, 0.57735f);

bool StateHas(const Qe::VR::IControllerPtr& controller, int button, int32_t bits)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(button) < states.size() && (states[size_t(button)] & bits) != 0;
}

void Pulse(const Qe::VR::IControllerPtr& controller, float strength)
{
    if (controller)
        controller->TriggerHaptic(strength, 0);
}

// The last read-back snapping patch: grown to fit, never shrunk.
std::vector<uint8_t>& PatchImage()
{
    static std::vector<uint8_t> image;
    return image;
}

// The snapping patch's frame and corners (project coordinates): W has the controller's axes
// in project space, h half the patch size.
struct Patch
{
    glm::mat4 w{1.0f};
    glm::vec3 tip{0.0f};
    float h = 0.0f;

    glm::vec3 At(const glm::vec3& local) const
    {
        return tip + h * glm::vec3(w * glm::vec4(local, 0.0f));
    }
    glm::vec3 Centre() const { return At({0.0f, 0.0f, -0.5f}); }
};
} // namespace

const std::vector<uint8_t>& SWCToolLogic::GetPatchImage()
{
    return PatchImage();
}

SWCToolLogic::SWCToolLogic(Tool* tool)
    : ToolchainComponent(tool), m_pathNotFound(std::make_shared<std::atomic<bool>>(false)),
      m_build(std::make_shared<HelperGraphBuild>())
{
}

int32_t SWCToolLogic::GetNodeType() const
{
    // A damaged type list still gives the tool its first usable type.
    if (!m_nodeTypeKnown)
    {
        m_nodeType = SWCTypeList::FromSettings().FirstType();
        m_nodeTypeKnown = true;
    }
    return m_nodeType;
}

SWCToolLogic::~SWCToolLogic()
{
    // The build's task and completion see the token; a running build is waited for (it
    // holds the mutex for its whole run).
    m_build->cancelled = true;
    {
        std::lock_guard<std::mutex> wait(m_build->mutex);
    }
    WaitForPathPreviews();
}

void SWCToolLogic::WaitForPathPreviews()
{
    for (std::future<void>& task : m_pathTasks)
        if (task.valid())
            task.wait();
    m_pathTasks.clear();
}

VoxelProject* SWCToolLogic::CurrentProject() const
{
    auto* services = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
    return services ? services->GetCurrentProject() : nullptr;
}

SWCManager* SWCToolLogic::Skeleton() const
{
    VoxelProject* project = CurrentProject();
    return project ? project->GetSWCManager() : nullptr;
}

SWCToolScene* SWCToolLogic::ToolScene() const
{
    return dynamic_cast<SWCToolScene*>(GetScene());
}

SWCToolMenuHandler* SWCToolLogic::Menu() const
{
    return dynamic_cast<SWCToolMenuHandler*>(m_tool->GetMenuHandler());
}

RadialMenuComponent* SWCToolLogic::Radial() const
{
    return m_tool->Find<RadialMenuComponent>();
}

Qe::VR::IControllerPtr SWCToolLogic::Controller() const
{
    return m_tool->GetController();
}

bool SWCToolLogic::Primary() const
{
    return m_tool->IsPrimary();
}

int32_t SWCToolLogic::SnapChannel() const
{
    return ConfigManager::GetIntVariable(SWCHandKey("assistedTracingCh.", Primary()).c_str());
}

bool SWCToolLogic::RadiusLocked() const
{
    return ConfigManager::GetBoolVariable(SWCHandKey("lockRadius", Primary()).c_str());
}

float SWCToolLogic::ProjectScale() const
{
    VoxelProject* project = CurrentProject();
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    return placement ? placement->GetScale() : 1.0f;
}

float SWCToolLogic::SkeletonScale() const
{
    SWCManager* skeleton = Skeleton();
    return skeleton ? glm::length(glm::vec3(skeleton->GetTransform() * glm::vec4(kDiagonal, 0.0f)))
                    : 1.0f;
}

glm::vec3 SWCToolLogic::ToWorld(const glm::vec3& projectPosition) const
{
    VoxelProject* project = CurrentProject();
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    return placement ? placement->LocalToWorld(projectPosition) : projectPosition;
}

bool SWCToolLogic::NodeExists(int64_t id, bool skeleton) const
{
    SWCManager* manager = Skeleton();
    if (!manager || id < 0)
        return false;
    if (!skeleton)
        return id < manager->GetHelperNodeCount();
    // An unknown id answers the tiny radius at the origin.
    const VertexLookupResult vertex = manager->GetVertex(id, true);
    return !(vertex.radius == 0.000001f && vertex.position == glm::vec3(0.0f));
}

void SWCToolLogic::ReadParameters(const pugi::xml_node&)
{
    // Without a GL context (tools read without a window) there is nothing to render into
    // and the icons would make GL objects; the buttons then show no icons.
    if (!OpenGL::Get().IsLoaded())
    {
        SetMode(SWCPlace);
        return;
    }
    m_patchFrameBuffer.Init(SnapEstimate::kSide, SnapEstimate::kSide, false, true, true, false);
    TextureManager& textures = TextureManager::Instance();
    m_showIcon = textures.GetTexture("show.pvr", true);
    m_hideIcon = textures.GetTexture("hide.pvr", true);
    m_nextIcon = textures.GetTexture("next_icon.pvr", true);
    m_checkIcon = textures.GetTexture("checkMark.pvr", true);
    m_xIcon = textures.GetTexture("x.pvr", true);
    m_spinIcon = textures.GetTexture("spin.pvr", true);
    m_blankIcon = textures.GetTexture("blank.pvr", true);
    m_arrowIcon = textures.GetTexture("Decorator_Arrow.pvr", true);
    m_arrowXIcon = textures.GetTexture("Decorator_ArrowX.pvr", true);
    SetMode(SWCPlace);
}

void SWCToolLogic::SetButton(int slot, const Qe::TexturePtr& icon, void (SWCToolLogic::*action)(),
                             const char* label)
{
    RadialMenuComponent* radial = Radial();
    if (!radial)
        return;
    radial->SetButtonIcon(slot, icon);
    if (action)
        radial->SetButtonCallback(slot, RadialMenuBase::Select,
                                  [this, action] { (this->*action)(); });
    else
        radial->SetButtonCallback(slot, RadialMenuBase::Select, {});
    radial->SetButtonLabel(slot, label);
}

void SWCToolLogic::ClearButton(int slot)
{
    SetButton(slot, m_blankIcon, nullptr, "");
}

void SWCToolLogic::SetMode(int32_t mode)
{
    std::unique_lock<std::mutex> lock(m_build->mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    SWCManager* skeleton = Skeleton();
    switch (mode)
    {
    case SWCLink:
    {
        m_assistedActive = true;
        StartHelperGraph();
        SetButton(RadialLeft, m_nextIcon, &SWCToolLogic::ToggleLinkingMode, "Disable Linking Mode");
        ClearButton(RadialRight);
        const bool all = skeleton && skeleton->GetVisualizeAllHelperGraphEdges();
        SetButton(RadialUp, all ? m_hideIcon : m_showIcon, &SWCToolLogic::ToggleGraph,
                  all ? "Hide Graph" : "Show Graph");
        break;
    }
    case SWCTrace:
    {
        m_assistedActive = true;
        SetButton(RadialLeft, m_xIcon, &SWCToolLogic::DeleteCurrentTrace, "Delete Current Trace ");
        SetButton(RadialRight, m_checkIcon, &SWCToolLogic::AcceptCurrentTrace,
                  "Accept Current Trace");
        const bool direct = skeleton && skeleton->GetIsDirectLinkingEnabled();
        SetButton(RadialUp, direct ? m_arrowXIcon : m_arrowIcon, &SWCToolLogic::ToggleDirectLinking,
                  direct ? "Disable Direct Linking" : "Enable Direct Linking");
        SetButton(RadialDown, m_spinIcon, &SWCToolLogic::UndoTraceStep, "Undo Trace Step");
        break;
    }
    case SWCHidden:
        ClearButton(RadialLeft);
        ClearButton(RadialRight);
        SetButton(RadialUp, m_showIcon, &SWCToolLogic::ToggleTraces, "Show Traces");
        ClearButton(RadialDown);
        break;
    case SWCDelete:
        if (m_mode == SWCTrace)
            AcceptCurrentTrace();
        else
            FinishCurrentSegment();
        ClearButton(RadialLeft);
        ClearButton(RadialRight);
        ClearButton(RadialUp);
        break;
    default:
        m_assistedActive = false;
        SetButton(RadialLeft, m_nextIcon, &SWCToolLogic::ToggleLinkingMode, "Enable Linking Mode");
        SetButton(RadialRight, m_checkIcon, &SWCToolLogic::FinishCurrentSegment,
                  "Finish Current Segment");
        SetButton(RadialUp, m_hideIcon, &SWCToolLogic::ToggleTraces, "Hide Traces");
        break;
    }
    m_traceStartNode = -1;
    m_previousMode = m_mode;
    m_mode = mode;
    lock.unlock();
    if (SWCToolMenuHandler* menu = Menu())
        menu->RefreshModeCheckboxes();
}

bool SWCToolLogic::OnButtonTouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    if (button == Qe::VR::IController::Touchpad)
        m_touchpadTouched = true;
    return false;
}

bool SWCToolLogic::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    if (button == Qe::VR::IController::Touchpad)
        m_touchpadTouched = false;
    return false;
}

void SWCToolLogic::AdoptRadius()
{
    SWCToolScene* scene = ToolScene();
    SWCManager* skeleton = Skeleton();
    if (!scene || !skeleton || RadiusLocked())
        return;
    const float radius = skeleton->GetVertex(m_currentNode, true).radius;
    // The nearest step: the product of the inverse conversions lands a hair below a whole
    // step as often as above it.
    const float step = ProjectScale() * radius * SkeletonScale() * 333.33334f;
    if (std::isfinite(step))
        scene->SetRadiusStep(int(std::lround(step)));
}

bool SWCToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    VoxelProject* project = CurrentProject();
    SWCManager* skeleton = project ? project->GetSWCManager() : nullptr;
    if (!skeleton)
        return true;
    if (button != Qe::VR::IController::Trigger)
        return false;
    m_triggerHeld = true;
    m_triggerHoldTime = 0.0f;
    glm::vec3 point = SnapChannel() != 0 ? m_snappedPoint : GetTipInProject(Controller());
    const float radius = m_nodeRadius / ProjectScale() / SkeletonScale();
    const bool finite = std::isfinite(m_nodeRadius) && std::isfinite(radius) &&
                        std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
    switch (m_mode)
    {
    case SWCPlace:
    {
        if (!finite)
            break;
        const int64_t id = skeleton->InsertPoint(point, radius, GetNodeType());
        if (id < 0)
        {
            VE_LOG_WARNING(
                "The skeleton tool inserted no node: its position or radius is not usable");
            break;
        }
        m_currentNode = id;
        SetMode(SWCExtend);
        break;
    }
    case SWCSelect:
        if (m_hoveredNode != -1)
        {
            m_currentNode = m_hoveredNode;
            SetMode(SWCExtend);
            AdoptRadius();
        }
        break;
    case SWCExtend:
        if (m_hoveredNode == -1)
        {
            if (!finite)
                break;
            const int64_t id = skeleton->InsertPoint(point, radius, GetNodeType());
            if (id < 0)
            {
                VE_LOG_WARNING(
                    "The skeleton tool inserted no node: its position or radius is not usable");
                break;
            }
            if (!skeleton->InsertEdge(id, m_currentNode))
                VE_LOG_WARNING("The skeleton tool's new node %lld is not joined to node %lld",
                               static_cast<long long>(id), static_cast<long long>(m_currentNode));
            m_currentNode = id;
        }
        else
        {
            skeleton->InsertEdge(m_hoveredNode, m_currentNode);
            m_currentNode = m_hoveredNode;
            AdoptRadius();
        }
        break;
    case SWCMove:
        SetMode(SWCSelect);
        break;
    case SWCHidden:
        skeleton->SetShowSWC(true);
        m_currentNode = -1;
        SetMode(m_assistedActive ? SWCLink : SWCPlace);
        break;
    case SWCSholl:
        if (m_hoveredNode != -1)
            skeleton->SetShollOrigin(m_hoveredNode);
        break;
    case SWCLink:
        if (std::isfinite(m_nodeRadius) && m_hoveredNode != -1)
        {
            Pulse(Controller(), 1.0f);
            m_currentNode = m_hoveredNode;
            m_path = {m_hoveredNode};
            SetMode(SWCTrace);
            m_traceStartNode = m_hoveredNode;
        }
        break;
    default:
        break;
    }
    return false;
}

bool SWCToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    VoxelProject* project = CurrentProject();
    SWCManager* skeleton = project ? project->GetSWCManager() : nullptr;
    if (!skeleton || button != Qe::VR::IController::Trigger)
        return false;
    m_triggerHeld = false;
    m_triggerHoldTime = 0.0f;
    if (m_mode == SWCMove)
        SetMode(SWCPlace);
    else if (m_mode == SWCSholl)
    {
        auto* services = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
        skeleton->ComputeShollAnalysis(project->GetProjectFile().GetVoxelUnit(),
                                       services ? services->GetCaptureManager() : nullptr);
    }
    else if (m_mode == SWCTrace)
        TraceRelease();
    return true;
}

void SWCToolLogic::Update(float seconds)
{
    const Qe::VR::IControllerPtr controller = Controller();
    const bool grip =
        StateHas(controller, Qe::VR::IController::Grip, Qe::VR::IController::kPressed);
    if (grip && m_mode != SWCDelete)
        SetMode(SWCDelete);
    else if (!grip && m_mode == SWCDelete)
        SetMode(m_previousMode);
    if (m_triggerHeld)
        m_triggerHoldTime += seconds;

    SWCManager* skeleton = Skeleton();
    if (!skeleton)
        return;
    if (m_mode != SWCHidden && !skeleton->GetShowSWC())
        SetMode(SWCHidden);
    else if (m_mode == SWCHidden && skeleton->GetShowSWC())
        SetMode(m_assistedActive ? SWCLink : SWCPlace);

    if (SWCToolScene* scene = ToolScene())
        m_nodeRadius = float(scene->GetRadiusStep()) * kRadiusPerStep;
    HoverPick();
    Draw();

    const bool hovered = m_hoveredNode != -1;
    switch (m_mode)
    {
    case SWCPlace:
        if (!m_triggerHeld && hovered)
            SetMode(SWCSelect);
        break;
    case SWCSelect:
        if (!m_triggerHeld && !hovered)
            SetMode(SWCPlace);
        else if (m_triggerHeld && m_triggerHoldTime >= kHoldSeconds)
            SetMode(SWCMove);
        break;
    case SWCDelete:
        if (m_triggerHeld && hovered)
        {
            skeleton->DeletePoint(m_hoveredNode);
            if (m_currentNode == m_hoveredNode)
                m_currentNode = -1;
            m_hoveredNode = -1;
        }
        break;
    case SWCExtend:
        if (m_triggerHoldTime >= kHoldSeconds)
        {
            m_currentNode = -1;
            SetMode(SWCSelect);
        }
        break;
    case SWCMove:
        if (m_triggerHeld && hovered)
        {
            glm::vec3 tip = GetTipInProject(controller);
            skeleton->UpdatePosition(m_hoveredNode, tip);
        }
        break;
    case SWCEditType:
        if (m_triggerHeld && hovered)
            skeleton->UpdateType(m_hoveredNode, GetNodeType());
        break;
    case SWCSholl:
        ShollRadius();
        break;
    case SWCTrace:
        TracePreview();
        break;
    default:
        break;
    }
    m_lastHoveredNode = m_hoveredNode;
    if (ConfigManager::GetBoolVariable(SWCHandKey("swcCut", Primary()).c_str()))
        CutSkeleton();
}

namespace
{
Patch MakePatch(const ToolchainHost& host, const Qe::VR::IController& controller,
                ITransformation& placement, const glm::vec3& tip, float size)
{
    Patch patch;
    const glm::mat4 pose = const_cast<ToolchainHost&>(host).GetVRWorldTransform().TransformPose(
        controller.GetOrientation(), controller.GetPosition());
    patch.w = placement.GetInverseTransform() * pose;
    patch.tip = tip;
    patch.h = size / 2.0f;
    return patch;
}
} // namespace

void SWCToolLogic::HoverPick()
{
    SWCManager* skeleton = Skeleton();
    VoxelProject* project = CurrentProject();
    const Qe::VR::IControllerPtr controller = Controller();
    if (!skeleton || !project || !controller || !project->GetTransformation())
        return;
    glm::vec3 query = GetTipInProject(controller);
    if (SnapChannel() != 0)
        query =
            MakePatch(*m_tool->GetHost(), *controller, *project->GetTransformation(), query,
                      ConfigManager::GetFloatVariable(SWCHandKey("patchSize", Primary()).c_str()))
                .Centre();
    const bool inSkeleton = !IsTracing();
    glm::vec3 asked = query;
    const NearestPointResult nearest = skeleton->GetNearestPoint(asked, inSkeleton);
    const bool hovered =
        nearest.id != -1 && !m_touchpadTouched &&
        (glm::distance(nearest.position, query) - nearest.radius) * ProjectScale() < kHoverReach;
    if (hovered)
    {
        m_hoveredNode = nearest.id;
        const glm::mat4 toSkeleton = glm::inverse(skeleton->GetTransform());
        skeleton->SetHoveredNode(true, glm::vec3(toSkeleton * glm::vec4(nearest.position, 1.0f)));
        if (m_mode == SWCLink && m_hoveredNode != m_lastHoveredNode)
            Pulse(controller, 1.0f);
        return;
    }
    if (m_hoveredNode != -1)
        skeleton->ClearOnTheFlyTrace();
    m_hoveredNode = -1;
    skeleton->SetHoveredNode(false, glm::vec3(0.0f));
    m_pathNotFound->store(false);
}

void SWCToolLogic::DrawSphere(const glm::vec3& world, float size, const glm::ivec4& color)
{
    GeometryRenderer* renderer = m_tool->GetHost()->GetGeometryRenderer();
    if (!renderer)
        return;
    renderer->AddVertex(world, size, color);
    renderer->EmitSWCSpheres();
}

void SWCToolLogic::DrawPlacePreview(const glm::ivec4& lineColor)
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr controller = Controller();
    if (!renderer || !controller)
        return;
    if (SnapChannel() != 0)
    {
        Snap();
        return;
    }
    const glm::vec3 tip = GetTip(controller);
    renderer->AddVertex(tip, m_nodeRadius, lineColor);
    if (UserGeometrySync* sync = host->GetUserGeometrySync())
        sync->SyncSpheres();
    if (ConfigManager::GetBoolVariable("cylinderPreviewSWC"))
    {
        const glm::mat4 pose = host->GetVRWorldTransform().TransformPose(
            controller->GetOrientation(), controller->GetPosition());
        renderer->AddVertex(tip + 0.01f * glm::vec3(pose[1]), m_nodeRadius, lineColor);
        renderer->EmitCylinders();
    }
    else
        renderer->EmitSWCSpheres();
}

void SWCToolLogic::Draw()
{
    ToolchainHost* host = m_tool->GetHost();
    SWCManager* skeleton = Skeleton();
    const Qe::VR::IControllerPtr controller = Controller();
    if (!skeleton || !controller || host->IsCapturingKeyFrames())
        return;
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const bool inSkeleton = !IsTracing();
    const float scale = ProjectScale() * SkeletonScale();
    for (const int64_t id : {m_hoveredNode, m_traceStartNode})
    {
        if (id == -1 || !NodeExists(id, inSkeleton))
            continue;
        const VertexLookupResult vertex = skeleton->GetVertex(id, inSkeleton);
        DrawSphere(ToWorld(vertex.position), std::max(scale * 2.0f * vertex.radius, 0.002f),
                   kHoverColor);
    }
    const glm::ivec4 lineColor = m_touchpadTouched ? kTouchedLineColor : kLineColor;
    const glm::vec3 tip = GetTip(controller);
    switch (m_mode)
    {
    case SWCExtend:
        if (renderer && NodeExists(m_currentNode, true))
        {
            const glm::vec3 from = ToWorld(skeleton->GetVertex(m_currentNode, true).position);
            const glm::vec3 to = SnapChannel() != 0 ? ToWorld(m_snappedPoint) : tip;
            renderer->AddVertex(from, kCrossLineWidth, lineColor);
            renderer->AddVertex(to, kCrossLineWidth, lineColor);
            renderer->EmitLines();
        }
        DrawPlacePreview(lineColor);
        break;
    case SWCPlace:
        DrawPlacePreview(lineColor);
        break;
    case SWCDelete:
        DrawAxisCross(renderer, host->GetUserGeometrySync(), tip, kCrossHalfLength, kCrossLineWidth,
                      {255, 0, 0, 127});
        break;
    case SWCLink:
        DrawAxisCross(renderer, host->GetUserGeometrySync(), tip, kCrossHalfLength, kCrossLineWidth,
                      {0, 0, 255, 127});
        break;
    case SWCTrace:
        DrawAxisCross(renderer, host->GetUserGeometrySync(), tip, kCrossHalfLength, kCrossLineWidth,
                      {0, 255, 0, 127});
        if (m_pathNotFound->load())
            if (auto* services = ToolServicesOf<SWCToolServices>(host))
                if (HUD* hud = services->GetHUD())
                    hud->ShowText("Path not found", 200);
        break;
    case SWCEditType:
        DrawSphere(tip, 0.01f, glm::ivec4(GetLabelColorInt(GetNodeType()), 255));
        break;
    case SWCSholl:
        if (!m_triggerHeld)
            DrawSphere(tip, 0.0025f, {50, 50, 120, 127});
        break;
    default:
        break;
    }
    HelperGraphMessages();
}

void SWCToolLogic::Snap()
{
    VoxelProject* project = CurrentProject();
    const Qe::VR::IControllerPtr controller = Controller();
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    OctreeDriver* octree = project ? project->GetOctree() : nullptr;
    std::shared_ptr<DataSliceRenderer> slices = project ? project->GetDataSliceRenderer() : nullptr;
    if (!placement || !octree || !slices || !controller)
        return;
    const Patch patch =
        MakePatch(*m_tool->GetHost(), *controller, *placement, GetTipInProject(controller),
                  ConfigManager::GetFloatVariable(SWCHandKey("patchSize", Primary()).c_str()));
    if (!std::isfinite(patch.h) || !(patch.h > 0.0f))
        return;
    const glm::vec3 right(patch.w[0]);
    const glm::vec3 forward = -glm::vec3(patch.w[2]);
    const glm::vec3 c1 = patch.tip - (patch.h / 2.0f) * right;
    const glm::vec3 c2 = patch.tip + (patch.h / 2.0f) * right;
    const glm::vec3 c3 = c1 + patch.h * forward;
    for (const glm::vec3& corner : {c1, c2, c3})
    {
        const glm::vec3 world = ToWorld(corner);
        slices->AddVertex(world, 0.0f, 255, 255, 255, 255);
    }
    const glm::vec3 a = ToWorld(patch.Centre());
    const glm::vec3 b = ToWorld(patch.At({0.0f, 0.0f, -1.0f}));
    const glm::vec3 c = ToWorld(patch.At({0.5f, 0.0f, -0.5f}));
    const glm::vec3 d = ToWorld(patch.At({0.0f, 0.01f, -0.5f}));
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(c - a, 0.0f);
    m[1] = glm::vec4(b - a, 0.0f);
    m[2] = glm::vec4(d - a, 0.0f);
    m[3] = glm::vec4(a, 1.0f);
    Qe::FBO* slice = octree->RenderSlice(glm::inverse(m), glm::mat4(1.0f), true);
    if (!slice || !m_patchFrameBuffer.GetColorTexture())
        return;
    const int side = SnapEstimate::kSide;
    const std::vector<uint8_t>& image =
        ReadPatch(*slice, m_patchFrameBuffer, SnapChannel(), PatchImage());
    slices->SetTexture(m_patchFrameBuffer.GetColorTexture());
    slices->CommitSlices();
    if (image.size() < size_t(side) * size_t(side))
        return;
    const SnapEstimate estimate = SnapEstimate::Estimate(image.data(), size_t(side));
    m_snappedPoint = patch.At(
        {float(estimate.cx) / float(side) - 0.5f, 0.0f, -float(estimate.cy) / float(side)});
    const float e = estimate.radius / float(side);
    m_nodeRadius = patch.h *
                   glm::length(glm::vec3(placement->GetCorrectedTransform() * patch.w *
                                         glm::vec4(e, e, e, 0.0f))) /
                   std::sqrt(3.0f);
    DrawSphere(ToWorld(m_snappedPoint), m_nodeRadius, kSnapColor);
}

void SWCToolLogic::ShollRadius()
{
    SWCManager* skeleton = Skeleton();
    VoxelProject* project = CurrentProject();
    const Qe::VR::IControllerPtr controller = Controller();
    if (!skeleton || !project || !controller || !m_triggerHeld)
        return;
    const SWCP::Vertex origin = skeleton->GetShollOrigin();
    const int interval = ConfigManager::GetIntVariable("shollRadiusInterval");
    if (origin.radius == 0.0f || interval <= 0)
        return;
    const glm::vec3 tip = GetTipInProject(controller);
    const float d =
        glm::distance(glm::vec3(float(origin.x), float(origin.y), float(origin.z)), tip);
    const double shells = std::round(double(d) / double(interval));
    if (!std::isfinite(shells) || shells > 1e6)
        return;
    const int r = int(double(interval) * shells);
    if (r > 0)
        skeleton->SetShollRadius(float(r));
    std::string unit = project->GetProjectFile().GetVoxelUnit();
    if (unit.empty())
        unit = "units";
    char text[128];
    std::snprintf(text, sizeof text, "%d %s", r, unit.c_str());
    DrawLabel(project->GetGrFront(), text, tip, 92);
}

void SWCToolLogic::DrawLabel(GeometryRenderer* renderer, const std::string& text,
                             const glm::vec3& position, int dpi)
{
    if (!renderer)
        return;
    TextEngine& engine = TextEngine::Instance();
    const glm::ivec2 previousDpi = engine.GetDPI();
    engine.SetDPI(dpi, dpi);
    const int32_t style = engine.GetFontStyle("Large");
    const glm::ivec2 size = engine.MeasureText(text, style);
    Qe::TexturePtr texture =
        m_tool->GetHost()->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f), style, size);
    engine.SetDPI(previousDpi.x, previousDpi.y);
    if (!texture)
        return;
    renderer->AddVertex(position, 0.00025f, glm::ivec4(255));
    renderer->SetBillboardTexture(texture, size, size / 2);
    renderer->EmitBillboards();
}

void SWCToolLogic::CutSkeleton()
{
    auto* services = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
    VoxelProject* project = CurrentProject();
    const Qe::VR::IControllerPtr controller = Controller();
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    if (!services || !placement || !controller)
        return;
    const Qe::VRWorldTransform& world = m_tool->GetHost()->GetVRWorldTransform();
    const glm::mat4 pose =
        world.TransformPose(controller->GetOrientation(), controller->GetPosition());
    const glm::vec3 n = -glm::vec3(pose[1]);
    const glm::vec3 p = world.TransformPoint(controller->GetPosition());
    const auto planeIn = [&](ITransformation& frame)
    {
        const glm::vec3 local = glm::vec3(frame.GetInverseTransform() * glm::vec4(p, 1.0f));
        const glm::vec3 normal =
            glm::normalize(frame.GetCorrectionScale() *
                           glm::vec3(frame.GetInverseUnscaledTransform() * glm::vec4(n, 0.0f)));
        return glm::vec4(normal, -glm::dot(normal, local));
    };
    const glm::vec4 plane = planeIn(*placement);
    if (!std::isfinite(plane.x) || !std::isfinite(plane.y) || !std::isfinite(plane.z) ||
        !std::isfinite(plane.w))
        return;
    project->SetCutPlaneObject(plane, false);
    VoxelProject* attached = services->GetAttachedProject();
    if (services->HasBoundProject() && attached && attached != project &&
        attached->GetTransformation())
        attached->SetCutPlaneObject(planeIn(*attached->GetTransformation()), false);
}

void SWCToolLogic::ToggleLinkingMode()
{
    SetMode(m_mode == SWCLink ? SWCPlace : SWCLink);
}

void SWCToolLogic::FinishCurrentSegment()
{
    auto* services = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
    BaseProject* bound = services ? services->GetProject() : nullptr;
    if (bound && bound->GetSWCManager())
        bound->GetSWCManager()->SetShollRadius(0.0f);
    m_currentNode = -1;
    if (m_mode != SWCEditType && m_mode != SWCSholl && m_mode != SWCLink)
        m_mode = SWCSelect;
}

void SWCToolLogic::ToggleTraces()
{
    auto* services = ToolServicesOf<SWCToolServices>(m_tool->GetHost());
    VoxelProject* project = CurrentProject();
    SWCManager* skeleton = Skeleton();
    if (!services || !skeleton)
        return;
    const bool shown = skeleton->GetShowSWC();
    skeleton->SetShowSWC(!shown);
    VoxelProject* attached = services->GetAttachedProject();
    if (services->HasBoundProject() && attached && attached != project && attached->GetSWCManager())
        attached->GetSWCManager()->SetShowSWC(!shown);
    if (shown)
    {
        if (m_mode == SWCTrace)
            skeleton->TempTracingToSWC(GetNodeType());
        SetMode(SWCHidden);
    }
    else
        SetMode(m_assistedActive ? SWCLink : SWCPlace);
    m_currentNode = -1;
}
