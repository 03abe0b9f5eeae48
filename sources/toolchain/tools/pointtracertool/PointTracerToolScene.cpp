#include "toolchain/tools/pointtracertool/PointTracerToolScene.h"

#include "foundation/pointtracemanager/PointTraceManager.h"
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qescene/SceneNode.h"
#include "qeframework/qevr/IController.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/pointtracertool/PointTracerToolMenuHandler.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"
#include "toolchain/tools/toolshared/DialToolScene.h"

#include <cmath>
#include <cstdio>
#include <glm/gtc/matrix_transform.hpp>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr float kStep = kPi / 4.0f;
constexpr float kTurnRadius = 0.3f;
constexpr float kRestRadius = 0.01f;
constexpr int kCheckMilliseconds = 100;
const glm::ivec4 kWhite(255, 255, 255, 255);
} // namespace

PointTracerToolScene::~PointTracerToolScene() = default;

std::string PointTracerToolScene::GetColorName() const
{
    return PointTraceManager::GetColorNameByID(GetColor());
}

void PointTracerToolScene::SelectInMenu(int color)
{
    if (auto* menu = dynamic_cast<PointTracerToolMenuHandler*>(m_tool->GetMenuHandler()))
        menu->SetSelectedColor(color);
}

void PointTracerToolScene::SetColor(int color)
{
    if (GetColor() != kEraser)
        m_previousColor = GetColor();
    m_color = color;
    SelectInMenu(GetColor());
}

void PointTracerToolScene::RestorePreviousColor()
{
    m_color = m_previousColor;
    SelectInMenu(GetColor());
}

bool PointTracerToolScene::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                         int32_t)
{
    m_isTouched = true;
    if (device && !device->GetAxes().empty())
    {
        const glm::vec2 p(device->GetAxes()[0].first, device->GetAxes()[0].second);
        const float r = glm::length(p);
        m_lastTouchDirection = r > 0.001f ? p / r : p;
    }
    return true;
}

bool PointTracerToolScene::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t)
{
    m_isTouched = false;
    return true;
}

void PointTracerToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_screen.Init();
}

void PointTracerToolScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_displayNode = TakeDisplayNode(m_model);
    SceneNode* root = m_model.m_root.get();
    m_trackpadNode = root ? root->FindByName("trackpad") : nullptr;
    m_arrowNode = root ? root->FindByName("arrow") : nullptr;
}

void PointTracerToolScene::Update(float seconds)
{
    m_elapsedMs += int(seconds * 1000.0f);
    float delta = 0.0f;
    bool moved = false;
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (m_isTouched && controller && !controller->GetAxes().empty())
    {
        const glm::vec2 p(controller->GetAxes()[0].first, controller->GetAxes()[0].second);
        const float r = glm::length(p);
        if (r > kTurnRadius)
        {
            const glm::vec2 d = p / r;
            const float cross = d.y * m_lastTouchDirection.x - d.x * m_lastTouchDirection.y;
            delta = std::asin(std::clamp(cross, -1.0f, 1.0f));
            m_lastTouchDirection = d;
            moved = true;
        }
        else if (r > kRestRadius)
            m_lastTouchDirection = p / r;
    }
    m_wheelAngle += delta;
    m_stepAngle += delta;
    if (moved && seconds > 0.0f)
        m_wheelSpeed = 0.3f * delta / seconds + 0.7f * m_wheelSpeed;
    if (!m_isTouched)
    {
        const float k = m_stepAngle * 4.0f / kPi;
        const float drift = k < -0.01f ? 2.0f * seconds : (k > 0.01f ? -2.0f * seconds : 0.0f);
        m_wheelAngle += drift;
        m_stepAngle += drift;
        m_wheelSpeed *= 0.97f;
        m_wheelAngle += m_wheelSpeed * seconds;
        m_stepAngle += m_wheelSpeed * seconds;
        if (std::abs(m_wheelSpeed) < 0.2f)
            m_wheelSpeed = 0.0f;
    }

    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    BaseProject* base = services ? services->GetProject() : nullptr;
    VoxelProject* project = BaseProject::ToVoxelProject(base);
    if (!project)
    {
        m_targetFrame = 0;
        RenderDisplay();
        return;
    }
    const int frames = std::max(project->GetFrameCount(), 1);
    int step = int(std::max(project->GetFrameHzValue(), 1.0f));
    if (step > frames)
        step = 1;
    if (m_stepAngle > kStep || m_stepAngle < -kStep)
    {
        if (controller)
            controller->TriggerHaptic(0.5f, 0);
        m_isFrameChangePending = true;
        if (m_stepAngle > kStep)
        {
            m_stepAngle -= kStep;
            m_targetFrame -= step;
        }
        else
        {
            m_stepAngle += kStep;
            m_targetFrame += step;
        }
        if (SwipeControl* swipe = m_tool->GetSwipeControl())
            swipe->CancelMovement();
        m_targetFrame = (m_targetFrame + frames) % frames;
        if (m_targetFrame < 0)
            m_targetFrame = 0;
    }
    if (m_elapsedMs > kCheckMilliseconds)
    {
        m_elapsedMs = 0;
        if (base->GetType() != BaseProject::Type_Voxel ||
            project->GetCurrentFrameId() == m_targetFrame)
            m_isFrameChangePending = false;
        else if (project->IsPlaying())
        {
            m_targetFrame = project->GetCurrentFrameId();
            m_isFrameChangePending = false;
        }
        else if (project->IsBusy())
        {
        }
        else if (m_isFrameChangePending)
        {
            project->LoadFrame(m_targetFrame, true);
            m_isFrameChangePending = false;
        }
        else
            m_targetFrame = project->GetCurrentFrameId();
    }
    RenderDisplay();
}

void PointTracerToolScene::RenderDisplay()
{
    char frame[96];
    std::snprintf(frame, sizeof frame, "Frame: <c#a0a010ff>%d</c>", m_targetFrame);
    std::string second;
    if (GetColor() == kEraser)
        second = "<c#aa2222ff>ERASER MODE</c>";
    else
        second = "Color: <c#a0a010ff>" + GetColorName() + "</c>";
    const std::string text = std::string(frame) + "\n" + second;
    if (!m_screen.IsReady())
        m_screen.Init();
    // The same text gives the same picture: the target keeps it.
    if (!m_screen.IsReady() || text == m_shownText)
        return;
    m_screen.Begin();
    m_screen.DrawText(frame, {10.0f, 30.0f}, "Regular", kWhite);
    m_screen.DrawText(second, {10.0f, 60.0f}, "Regular", kWhite);
    m_screen.End();
    m_shownText = text;
}

void PointTracerToolScene::Draw(RenderQueue& queue, const Qe::Camera* camera)
{
    // No extra highlight pass for this tool.
    m_highlightPending = false;
    DrawController(m_model, m_tool->GetController(), queue, camera);
    queue.Draw(camera);
    m_screen.DrawOnNode(m_displayNode, camera);
}

void PointTracerToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                                 const Qe::VR::IControllerPtr& device)
{
    if (m_trackpadNode)
    {
        m_trackpadNode->m_localMatrices.assign(
            1, glm::rotate(glm::mat4(1.0f), m_wheelAngle, glm::vec3(0.0f, 0.0f, 1.0f)));
        m_trackpadNode->MarkTransformDirty();
    }
    if (m_arrowNode)
    {
        m_arrowNode->m_localMatrices.assign(1, glm::mat4(1.0f));
        m_arrowNode->MarkTransformDirty();
    }
    DefaultToolScene::UpdateControllerModel(model, queue, device);
}
