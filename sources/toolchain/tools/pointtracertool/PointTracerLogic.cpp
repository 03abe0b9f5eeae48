#include "toolchain/tools/pointtracertool/PointTracerLogic.h"

#include "configsettings/ConfigManager.h"
#include "foundation/pointtracemanager/PointTraceManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "keyframes/KeyFrameManager.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IController.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/pointtracertool/PointTracerToolScene.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

namespace
{
const glm::ivec4 kRed(255, 0, 0, 255);
constexpr float kPulse = 1.0f;
constexpr float kDash = 0.02f;

AnnotationToolServices* Services(const ToolchainHost* host)
{
    return ToolServicesOf<AnnotationToolServices>(host);
}
} // namespace

PointTracerLogic::~PointTracerLogic() = default;

VoxelProject* PointTracerLogic::Project() const
{
    AnnotationToolServices* services = Services(m_tool->GetHost());
    return services ? BaseProject::ToVoxelProject(services->GetProject()) : nullptr;
}

PointTracerToolScene* PointTracerLogic::Scene() const
{
    return dynamic_cast<PointTracerToolScene*>(m_tool->GetScene());
}

glm::vec3 PointTracerLogic::TipInProject(VoxelProject& project) const
{
    const glm::vec3 world = GetTip(m_tool->GetController());
    ITransformation* placement = project.GetTransformation();
    return placement ? placement->WorldToLocal(world) : world;
}

bool PointTracerLogic::IsDisabled()
{
    VoxelProject* project = Project();
    return project && project->GetFrameCount() == 1;
}

void PointTracerLogic::ReadParameters(const pugi::xml_node&)
{
    if (OpenGL::Get().IsLoaded())
    {
        TextureManager& textures = TextureManager::Instance();
        m_eraseIcon = textures.GetTexture("erase.pvr", true);
        m_newIcon = textures.GetTexture("new.pvr", true);
        m_showIcon = textures.GetTexture("show.pvr", true);
        m_hideIcon = textures.GetTexture("hide.pvr", true);
        m_nextIcon = textures.GetTexture("next_icon.pvr", true);
        m_previousIcon = textures.GetTexture("previous_icon.pvr", true);
    }
    RadialMenuComponent* radial = m_tool->Find<RadialMenuComponent>();
    if (!radial)
        return;
    radial->SetButtonIcon(RadialDown, m_eraseIcon);
    radial->SetButtonLabel(RadialDown, "Erase Mode");
    radial->SetButtonCallback(RadialDown, RadialMenuBase::Select, [this] { ToggleEraser(); });
    radial->SetButtonIcon(RadialRight, m_nextIcon);
    radial->SetButtonLabel(RadialRight, "Next Frame");
    radial->SetButtonCallback(RadialRight, RadialMenuBase::Select,
                              [this]
                              {
                                  if (VoxelProject* project = Project())
                                      project->LoadNextFrame();
                              });
    radial->SetButtonIcon(RadialLeft, m_previousIcon);
    radial->SetButtonLabel(RadialLeft, "Previous Frame");
    radial->SetButtonCallback(RadialLeft, RadialMenuBase::Select,
                              [this]
                              {
                                  if (VoxelProject* project = Project())
                                      project->LoadPreviousFrame();
                              });
}

void PointTracerLogic::ToggleEraser()
{
    PointTracerToolScene* scene = Scene();
    AnnotationToolServices* services = Services(m_tool->GetHost());
    if (!scene || !services || !services->GetProject())
        return;
    RadialMenuComponent* radial = m_tool->Find<RadialMenuComponent>();
    if (scene->GetColor() == PointTracerToolScene::kEraser)
    {
        scene->RestorePreviousColor();
        if (radial)
        {
            radial->SetButtonIcon(RadialDown, m_eraseIcon);
            radial->SetButtonLabel(RadialDown, "Erase Mode");
        }
        return;
    }
    scene->SetColor(PointTracerToolScene::kEraser);
    if (radial)
    {
        radial->SetButtonIcon(RadialDown, m_newIcon);
        radial->SetButtonLabel(RadialDown, "Draw Mode");
    }
}

bool PointTracerLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    if (button == Qe::VR::IController::Trigger)
        return true;
    if (button != Qe::VR::IController::Touchpad)
        return false;
    AnnotationToolServices* services = Services(m_tool->GetHost());
    BaseProject* project = services ? services->GetProject() : nullptr;
    PointTraceManager* manager = project ? project->GetPointTraceManager() : nullptr;
    RadialMenuComponent* radial = m_tool->Find<RadialMenuComponent>();
    if (!manager || !radial)
        return false;
    const bool shown = manager->GetShowPoints();
    radial->SetButtonIcon(RadialUp, shown ? m_hideIcon : m_showIcon);
    radial->SetButtonLabel(RadialUp, shown ? "Hide Points" : "Show Points");
    ToolchainHost* host = m_tool->GetHost();
    radial->SetButtonCallback(
        RadialUp, RadialMenuBase::Select,
        [host, shown]
        {
            // The projects are looked up when the button is chosen.
            AnnotationToolServices* now = Services(host);
            if (!now)
                return;
            if (now->HasBoundProject() && now->GetAttachedProject() &&
                now->GetAttachedProject()->GetPointTraceManager())
                now->GetAttachedProject()->GetPointTraceManager()->SetShowPoints(!shown);
            BaseProject* room = now->GetProject();
            if (room && room->GetPointTraceManager())
                room->GetPointTraceManager()->SetShowPoints(!shown);
        });
    return false;
}

bool PointTracerLogic::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                       int32_t button)
{
    if (button != Qe::VR::IController::Trigger)
        return false;
    VoxelProject* project = Project();
    PointTraceManager* manager = project ? project->GetPointTraceManager() : nullptr;
    PointTracerToolScene* scene = Scene();
    if (!manager || !scene)
        return false;
    const glm::vec3 tip = TipInProject(*project);
    const int frame = project->GetCurrentFrameId();
    const int color = scene->GetColor();
    if (color == PointTracerToolScene::kEraser)
    {
        const PointTraceManager::NearestPoint nearest = manager->GetNearestPoint(tip);
        const float scale =
            project->GetTransformation() ? project->GetTransformation()->GetScale() : 1.0f;
        if (nearest.frame >= 0 && glm::distance(nearest.position, tip) < kEraseDistance / scale)
            manager->ErasePoint(nearest.index, PointTraceManager::Frame(nearest.frame));
        return true;
    }
    if (frame >= 0)
        manager->InsertPoint(color, PointTraceManager::Frame(frame), tip);
    if (const Qe::VR::IControllerPtr& controller = m_tool->GetController())
        controller->TriggerHaptic(kPulse, 0);
    return true;
}

void PointTracerLogic::Update(float)
{
    m_drewGuides = false;
    VoxelProject* project = Project();
    PointTraceManager* manager = project ? project->GetPointTraceManager() : nullptr;
    PointTracerToolScene* scene = Scene();
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    UserGeometrySync* sync = host->GetUserGeometrySync();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    ITransformation* placement = project ? project->GetTransformation() : nullptr;
    if (!manager || !scene || !renderer || !controller || !placement)
        return;
    const float radius = manager->GetDefaultPointRadius();
    const glm::vec3 tipWorld = GetTip(controller);
    const glm::vec3 tip = placement->WorldToLocal(tipWorld);
    const int color = scene->GetColor();
    if (color == PointTracerToolScene::kEraser)
    {
        renderer->AddVertex(tipWorld, radius, kRed);
        renderer->EmitPoints();
        const PointTraceManager::NearestPoint nearest = manager->GetNearestPoint(tip);
        if (nearest.frame >= 0 &&
            glm::distance(nearest.position, tip) < kEraseDistance / placement->GetScale())
        {
            const glm::vec3 at = placement->LocalToWorld(nearest.position);
            for (int axis = 0; axis < 3; ++axis)
            {
                glm::vec3 d(0.0f);
                d[axis] = 5.0f * radius;
                renderer->AddVertex(at - d, radius, kRed);
                renderer->AddVertex(at + d, radius, kRed);
                if (sync)
                    sync->SyncLines();
                renderer->EmitLines();
            }
        }
        return;
    }
    if (host->IsCapturingKeyFrames())
        return;
    const glm::ivec3 rgb = PointTraceManager::GetColorByID(color);
    const std::vector<Qe::VR::IController::Axis>& axes = controller->GetAxes();
    const bool light = axes.size() > 1 && axes[1].first > kLightTrigger;
    if (light && sync)
    {
        const int frame = project->GetCurrentFrameId();
        const glm::ivec4 guide(rgb, 100);
        for (const PointTraceManager::Position& end :
             {manager->GetPositionLowerBoundAtFrame(color, PointTraceManager::Frame(frame)),
              manager->GetPositionUpperBoundAtFrame(color, PointTraceManager::Frame(frame))})
            if (end.first)
            {
                renderer->DrawDashedLine(*sync, placement->LocalToWorld(end.second), tipWorld,
                                         kDash, radius * 0.5f, &guide);
                m_drewGuides = true;
            }
    }
    renderer->AddVertex(tipWorld, radius * ConfigManager::GetFloatVariable("radiusMultiplier"),
                        glm::ivec4(rgb, 255));
    if (sync)
        sync->SyncPoints();
    renderer->EmitPoints();
}
