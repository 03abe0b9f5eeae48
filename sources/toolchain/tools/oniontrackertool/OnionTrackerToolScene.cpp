#include "toolchain/tools/oniontrackertool/OnionTrackerToolScene.h"

#include "configsettings/ConfigManager.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qevr/IController.h"
#include "sharedconstants/AnnotationPalette.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolLogic.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/DialToolScene.h"

#include <cstdio>

namespace
{
const glm::ivec4 kWhite(255, 255, 255, 255);
const glm::ivec4 kRed(255, 0, 0, 255);

VoxelProject* RoomProject(const ToolchainHost* host)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(host);
    return services ? BaseProject::ToVoxelProject(services->GetProject()) : nullptr;
}
} // namespace

OnionTrackerToolScene::~OnionTrackerToolScene() = default;

int OnionTrackerToolScene::SetColor(int color)
{
    const int replaced = m_color;
    if (replaced != kEraser)
        m_previousColor = replaced;
    m_color = color;
    return replaced;
}

bool OnionTrackerToolScene::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                          int32_t button)
{
    if (button == Qe::VR::IController::Touchpad && device && !device->GetAxes().empty())
        m_dial.BeginTouch(glm::vec2(device->GetAxes()[0].first, device->GetAxes()[0].second));
    return true;
}

bool OnionTrackerToolScene::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                            int32_t button)
{
    if (button == Qe::VR::IController::Touchpad)
        m_dial.EndTouch();
    return true;
}

void OnionTrackerToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_screen.Init();
    m_dial = TouchpadDial();
    m_dial.SetStepCount(kDetents);
    m_dial.SetWrap(true);
    m_dial.SetInertia(false);
    m_dial.SetAngle(0.0f);
    m_dial.SetVelocity(0.0f);
    // A detent change stops the swipe movement the thumb would otherwise make.
    m_dial.SetStepCallback(
        [this]
        {
            if (SwipeControl* swipe = m_tool->GetSwipeControl())
                swipe->CancelMovement();
        });
    m_lastDetent = m_previousDetent = m_dial.GetStepIndex();
}

void OnionTrackerToolScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_displayNode = TakeDisplayNode(m_model);
}

void OnionTrackerToolScene::StepDial(int oldDetent, int newDetent)
{
    VoxelProject* project = RoomProject(m_tool->GetHost());
    if (!project || oldDetent == newDetent)
        return;
    const bool wrapDown = oldDetent == 0 && newDetent == kDetents - 1;
    const bool wrapUp = oldDetent == kDetents - 1 && newDetent == 0;
    const int current = project->GetCurrentFrameId();
    if (wrapDown || (!wrapUp && newDetent < oldDetent))
        project->LoadFrame(current + m_frameSkip, true);
    else
        project->LoadFrame(current - m_frameSkip, true);
}

void OnionTrackerToolScene::Update(float seconds)
{
    if (!RoomProject(m_tool->GetHost()))
        return;
    m_dial.Update(m_tool->GetController(), seconds);
    const int old = m_lastDetent;
    m_previousDetent = old;
    m_lastDetent = m_dial.GetStepIndex();
    StepDial(old, m_lastDetent);
    RenderDisplay();
    DrawCursor();
}

std::string OnionTrackerToolScene::DisplayText() const
{
    VoxelProject* project = RoomProject(m_tool->GetHost());
    const int frame = project ? project->GetCurrentFrameId() + 1 : 0;
    auto* logic = m_tool->Find<OnionTrackerToolLogic>();
    char text[256];
    if (logic && logic->IsSelectingTrack())
        std::snprintf(text, sizeof text,
                      "Current Track: <c#a0a010ff>Selecting</c><n>Frame: <c#a0a010ff>%d</c><n>"
                      "Frame Skip: <c#a0a010ff>%d</c>",
                      frame, m_frameSkip);
    else
    {
        OnionTrackingManager* manager = project ? project->GetOnionTrackingManager() : nullptr;
        std::snprintf(text, sizeof text,
                      "Current Track: <c#a0a010ff>%d</c><n>Frame: <c#a0a010ff>%d</c><n>"
                      "Frame Skip: <c#a0a010ff>%d</c>",
                      manager ? manager->GetCurrentSeriesID() : 0, frame, m_frameSkip);
    }
    return text;
}

void OnionTrackerToolScene::RenderDisplay()
{
    const std::string text = DisplayText();
    if (!m_screen.IsReady())
        m_screen.Init();
    // The same text gives the same picture: the target keeps it.
    if (!m_screen.IsReady() || text == m_shownText)
        return;
    m_screen.Begin();
    m_screen.DrawText(text, {10.0f, 25.0f}, "Small", kWhite);
    m_screen.End();
    m_shownText = text;
}

void OnionTrackerToolScene::DrawCursor()
{
    ToolchainHost* host = m_tool->GetHost();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    UserGeometrySync* sync = host->GetUserGeometrySync();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!renderer || !controller)
        return;
    const glm::vec3 tip = GetTip(controller);
    if (m_color == kEraser)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            glm::vec3 d(0.0f);
            d[axis] = 0.01f;
            renderer->AddVertex(tip - d, 0.001f, kRed);
            renderer->AddVertex(tip + d, 0.001f, kRed);
            if (sync)
                sync->SyncLines();
            renderer->EmitLines();
        }
        return;
    }
    const float multiplier = ConfigManager::GetFloatVariable("radiusMultiplier");
    const glm::ivec4 color(GetOnionColorValue(m_color), 255);
    auto* logic = m_tool->Find<OnionTrackerToolLogic>();
    if (logic && logic->IsColorSeriesMode())
    {
        renderer->AddVertex(tip, multiplier * 0.003f, color);
        if (sync)
            sync->SyncSpheres();
        renderer->EmitSWCSpheres();
        return;
    }
    renderer->AddVertex(tip, multiplier * 0.001f, color);
    if (sync)
        sync->SyncPoints();
    renderer->EmitPoints();
}

void OnionTrackerToolScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    DefaultToolScene::Draw(queue, camera);
    m_screen.DrawOnNode(m_displayNode, camera);
}
