#include "toolchain/tools/oniontrackertool/OnionTrackerToolLogic.h"

#include "configsettings/ConfigManager.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "hud/HUD.h"
#include "interactiveobject/InteractiveObject.h"
#include "interactiveobject/ObjectScene.h"
#include "menustates/ConfirmationPrompt.h"
#include "projects/BaseProject.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/IController.h"
#include "sharedconstants/AnnotationPalette.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolScene.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolServices.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

#include <algorithm>
#include <string>

namespace
{
constexpr float kConfirm = 1.0f;
constexpr float kTick = 0.5f;
constexpr int kShowMessageMs = 2000;
// The highlight reaches four grab radii around a point.
constexpr float kHighlightReach = 4.0f;

AnnotationToolServices* Projects(const ToolchainHost* host)
{
    return ToolServicesOf<AnnotationToolServices>(host);
}

bool GripPressed(const Qe::VR::IControllerPtr& controller)
{
    if (!controller)
        return false;
    const std::vector<int32_t>& states = controller->GetButtonStates();
    return size_t(Qe::VR::IController::Grip) < states.size() &&
           (states[size_t(Qe::VR::IController::Grip)] & Qe::VR::IController::kPressed) != 0;
}
} // namespace

OnionTrackerToolLogic::~OnionTrackerToolLogic() = default;

VoxelProject* OnionTrackerToolLogic::Project() const
{
    AnnotationToolServices* services = Projects(m_tool->GetHost());
    return services ? BaseProject::ToVoxelProject(services->GetProject()) : nullptr;
}

OnionTrackingManager* OnionTrackerToolLogic::Manager() const
{
    AnnotationToolServices* services = Projects(m_tool->GetHost());
    BaseProject* project = services ? services->GetProject() : nullptr;
    return project ? project->GetOnionTrackingManager() : nullptr;
}

OnionTrackerToolScene* OnionTrackerToolLogic::Scene() const
{
    return dynamic_cast<OnionTrackerToolScene*>(m_tool->GetScene());
}

glm::vec3 OnionTrackerToolLogic::TipInProject(VoxelProject& project) const
{
    const glm::vec3 world = GetTip(m_tool->GetController());
    ITransformation* placement = project.GetTransformation();
    return placement ? placement->WorldToLocal(world) : world;
}

void OnionTrackerToolLogic::Pulse(float strength) const
{
    if (const Qe::VR::IControllerPtr& controller = m_tool->GetController())
        controller->TriggerHaptic(strength, 0);
}

bool OnionTrackerToolLogic::IsDisabled()
{
    VoxelProject* project = Project();
    return project && project->GetFrameCount() == 1;
}

void OnionTrackerToolLogic::ReadParameters(const pugi::xml_node&)
{
    if (!OpenGL::Get().IsLoaded())
        return;
    TextureManager& textures = TextureManager::Instance();
    m_showIcon = textures.GetTexture("show.pvr", true);
    m_hideIcon = textures.GetTexture("hide.pvr", true);
    m_newIcon = textures.GetTexture("new.pvr", true);
    m_colorPickerIcon = textures.GetTexture("color_picker.pvr", true);
    m_closeIcon = textures.GetTexture("x.pvr", true);
}

void OnionTrackerToolLogic::SetupRadialMenu()
{
    RadialMenuComponent* radial = m_tool->Find<RadialMenuComponent>();
    if (!radial)
        return;
    ToolchainHost* host = m_tool->GetHost();
    radial->SetButtonIcon(RadialRight, m_newIcon);
    radial->SetButtonLabel(RadialRight, "New Track");
    radial->SetButtonCallback(RadialRight, RadialMenuBase::Select,
                              [this, host]
                              {
                                  AnnotationToolServices* services = Projects(host);
                                  VoxelProject* current =
                                      services ? services->GetCurrentProject() : nullptr;
                                  if (current && current->GetOnionTrackingManager())
                                      current->GetOnionTrackingManager()->SetCurrentSeriesID(
                                          current->GetOnionTrackingManager()->GetNextID());
                                  m_isSelectingTrack = false;
                              });
    AnnotationToolServices* services = Projects(host);
    VoxelProject* current = services ? services->GetCurrentProject() : nullptr;
    OnionTrackingManager* shownBy = current ? current->GetOnionTrackingManager() : nullptr;
    const bool shown = shownBy && shownBy->GetShowPoints();
    radial->SetButtonIcon(RadialUp, shown ? m_hideIcon : m_showIcon);
    radial->SetButtonLabel(RadialUp, shown ? "Hide Tracking Points" : "Show Tracking Points");
    radial->SetButtonCallback(
        RadialUp, RadialMenuBase::Select,
        [host, shownBy, shown]
        {
            AnnotationToolServices* now = Projects(host);
            if (now && now->HasBoundProject() && now->GetAttachedProject() &&
                now->GetAttachedProject()->GetOnionTrackingManager())
                now->GetAttachedProject()->GetOnionTrackingManager()->SetShowPoints(!shown);
            // The manager of the project current at set-up, while it
            // still is one of the open projects.
            VoxelProject* current = now ? now->GetCurrentProject() : nullptr;
            if (current && current->GetOnionTrackingManager() == shownBy && shownBy)
                shownBy->SetShowPoints(!shown);
        });
    if (m_isColorSeriesMode)
    {
        radial->ClearButton(RadialLeft);
        return;
    }
    radial->SetButtonIcon(RadialLeft, m_isSelectingTrack ? m_closeIcon : m_colorPickerIcon);
    radial->SetButtonLabel(RadialLeft, m_isSelectingTrack ? "Stop Selecting" : "Select Track");
    radial->SetButtonCallback(RadialLeft, RadialMenuBase::Select,
                              [this, host]
                              {
                                  AnnotationToolServices* now = Projects(host);
                                  if (now && now->GetProject())
                                      m_isSelectingTrack = !m_isSelectingTrack;
                              });
}

void OnionTrackerToolLogic::PressTrigger(VoxelProject& project, OnionTrackingManager& manager)
{
    m_isTriggerHeld = true;
    AnnotationToolServices* services = Projects(m_tool->GetHost());
    auto* extra = ToolServicesOf<OnionTrackerToolServices>(m_tool->GetHost());
    if (!manager.GetShowPoints())
    {
        manager.SetShowPoints(true);
        if (services && services->HasBoundProject() && services->GetAttachedProject() &&
            services->GetAttachedProject()->GetOnionTrackingManager())
            services->GetAttachedProject()->GetOnionTrackingManager()->SetShowPoints(true);
        if (HUD* hud = extra ? extra->GetHUD() : nullptr)
            hud->ShowText("Showing tracking points", kShowMessageMs);
    }
    const int frame = project.GetCurrentFrameId();
    const glm::vec3 position = TipInProject(project);
    OnionTrackerToolScene* scene = Scene();
    const int color = scene ? scene->GetColor() : 0;

    if (m_isSelectingTrack)
    {
        if (m_highlightedHandle)
        {
            manager.SetCurrentSeriesID(m_highlightedHandle);
            Pulse(kConfirm);
            m_isSelectingTrack = false;
        }
        return;
    }
    if (color == OnionTrackerToolScene::kEraser)
    {
        if (!m_highlightedHandle)
            return;
        if (ConfigManager::GetBoolVariable("eraseEntireOnionSeries"))
        {
            ConfirmationPrompt* prompt = extra ? extra->GetConfirmationPrompt() : nullptr;
            if (!prompt)
                return;
            const std::shared_ptr<InteractiveObject> handle = m_highlightedHandle;
            OnionTrackingManager* asked = &manager;
            ToolchainHost* host = m_tool->GetHost();
            prompt->Reset();
            prompt->SetMessage("Are you sure you want to delete series " +
                                   std::to_string(manager.GetSeriesID(handle)) + "?",
                               "Delete Series?");
            prompt->SetFirstButtonText("Delete");
            prompt->SetFirstButtonCallback(
                [this, host, handle, asked]
                {
                    // The series goes only while its project is still the room's.
                    AnnotationToolServices* now = Projects(host);
                    BaseProject* room = now ? now->GetProject() : nullptr;
                    if (room && room->GetOnionTrackingManager() == asked)
                        asked->DeleteSeries(handle);
                    m_isTriggerHeld = false;
                });
            prompt->SetSecondButtonText("Cancel");
            prompt->SetSecondButtonCallback([this] { m_isTriggerHeld = false; });
            prompt->Show();
            return;
        }
        if (manager.RemovePointFromSeries(frame, m_highlightedHandle))
        {
            Pulse(kConfirm);
            if (!project.IsPlaying() && ConfigManager::GetBoolVariable("advanceFrameOnRelease"))
                project.LoadFrame(std::max(frame - (scene ? scene->GetFrameSkip() : 1), 0), true);
        }
        return;
    }
    if (m_isColorSeriesMode && m_highlightedHandle)
    {
        manager.ChangeSeriesColor(GetOnionColorValue(color), m_highlightedHandle);
        return;
    }
    if (manager.DoesMapContainID(manager.GetCurrentSeriesID()))
        manager.PlacePoint(position);
    else
        manager.CreatePointSeries(frame, position, GetOnionColorValue(color));
    m_highlightedHandle = manager.GetCurrentGrabHandle();
    if (services && services->GetCurrentProject())
    {
        m_isDragging = true;
        m_lastHapticPosition = position;
        if (m_highlightedHandle)
        {
            if (!m_highlightedHandle->GetGrabbed() && m_highlightedHandle->onGrab)
                m_highlightedHandle->onGrab();
            m_highlightedHandle->SetGrabbed(true);
        }
        manager.SetIsDragging(true, m_tool->IsPrimary());
    }
    Pulse(kConfirm);
}

bool OnionTrackerToolLogic::OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                          int32_t button)
{
    VoxelProject* project = Project();
    OnionTrackingManager* manager = Manager();
    if (button == Qe::VR::IController::Touchpad)
    {
        if (project)
            SetupRadialMenu();
        else if (RadialMenuComponent* radial = m_tool->Find<RadialMenuComponent>())
            for (RadialSlot slot : {RadialUp, RadialLeft, RadialRight})
                radial->ClearButton(slot);
        return false;
    }
    if (button == Qe::VR::IController::Grip)
    {
        OnionTrackerToolScene* scene = Scene();
        if (project && scene && scene->GetColor() != OnionTrackerToolScene::kEraser)
            scene->SetColor(OnionTrackerToolScene::kEraser);
        return false;
    }
    if (button != Qe::VR::IController::Trigger || !project || !manager)
        return false;
    PressTrigger(*project, *manager);
    return true;
}

bool OnionTrackerToolLogic::OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                            int32_t button)
{
    if (button == Qe::VR::IController::Grip)
    {
        if (OnionTrackerToolScene* scene = Scene())
            scene->SetColor(scene->GetPreviousColor());
        return false;
    }
    if (button != Qe::VR::IController::Trigger)
        return false;
    m_isTriggerHeld = false;
    AnnotationToolServices* services = Projects(m_tool->GetHost());
    VoxelProject* current = services ? services->GetCurrentProject() : nullptr;
    OnionTrackingManager* manager = Manager();
    if (m_isDragging && current && manager)
    {
        m_isDragging = false;
        if (m_highlightedHandle)
        {
            if (m_highlightedHandle->GetGrabbed() && m_highlightedHandle->onRelease)
                m_highlightedHandle->onRelease();
            m_highlightedHandle->SetGrabbed(false);
        }
        manager->SetIsDragging(false, m_tool->IsPrimary());
        manager->UpdateWorldState();
        Pulse(kConfirm);
        VoxelProject* project = Project();
        OnionTrackerToolScene* scene = Scene();
        if (project && !current->IsPlaying() &&
            ConfigManager::GetBoolVariable("advanceFrameOnRelease"))
            project->LoadFrame(project->GetCurrentFrameId() + (scene ? scene->GetFrameSkip() : 1),
                               true);
    }
    return true;
}

void OnionTrackerToolLogic::Update(float)
{
    OnionTrackerToolScene* scene = Scene();
    if (scene && scene->GetColor() == OnionTrackerToolScene::kEraser &&
        !GripPressed(m_tool->GetController()))
        scene->SetColor(scene->GetPreviousColor());
    VoxelProject* project = Project();
    OnionTrackingManager* manager = Manager();
    if (!project || !manager || !m_tool->GetController())
        return;
    const glm::vec3 position = TipInProject(*project);
    const float scale =
        project->GetTransformation() ? project->GetTransformation()->GetScale() : 1.0f;
    if (m_isDragging)
    {
        if (glm::distance(position, m_lastHapticPosition) > kTickDistance / scale)
        {
            m_lastHapticPosition = position;
            Pulse(kTick);
        }
        manager->PlacePoint(position);
    }
    else
    {
        std::shared_ptr<InteractiveObject> candidate = manager->GetCurrentGrabHandle();
        const bool eraser = scene && scene->GetColor() == OnionTrackerToolScene::kEraser;
        if (m_isColorSeriesMode || eraser || m_isSelectingTrack)
            candidate = manager->GetObjectScene()
                            ? manager->GetObjectScene()->GetClosestObject(
                                  position, GetOnionPointRadius() / scale * kHighlightReach)
                            : nullptr;
        if (candidate && candidate != m_highlightedHandle && !m_isTriggerHeld)
            Pulse(kConfirm);
        m_highlightedHandle = candidate;
    }
    // A held trigger without a drag may have a confirmation open: the highlight stays.
    if (!(m_isTriggerHeld && !m_isDragging))
        manager->SetHighlightedPoint(m_highlightedHandle);
}
