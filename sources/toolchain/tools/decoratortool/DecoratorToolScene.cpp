#include "toolchain/tools/decoratortool/DecoratorToolScene.h"

#include "geometryrenderer/GeometryRenderer.h"
#include "geometryrenderer/UserGeometrySync.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

namespace
{
// The decoration colours by index; index 7 stands for selection.
const glm::ivec3 kDecorationColors[7] = {{240, 0, 15},  {255, 127, 0}, {255, 240, 15}, {0, 240, 15},
                                         {0, 255, 255}, {0, 0, 255},   {139, 0, 139}};
constexpr int kPreviewAlpha = 100;
constexpr int kThicknessPage = 1;
constexpr int kThicknessSteps = 50;
} // namespace

DecoratorToolScene::~DecoratorToolScene() = default;

bool DecoratorToolScene::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                       int32_t button)
{
    if (button == Qe::VR::IController::Touchpad)
        m_touch.Begin(device);
    return false;
}

bool DecoratorToolScene::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                         int32_t button)
{
    if (button == Qe::VR::IController::Touchpad)
        m_touch.End(m_dial);
    return false;
}

void DecoratorToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    ClearPlacement();
    m_dial.SetStepCount(4, 0);
    m_dial.SetStepCount(kThicknessSteps, kThicknessPage);
    m_dial.SetAngle(160.22124f / float(kThicknessSteps), kThicknessPage);
    m_dial.SetStepIndex(kThicknessSteps / 2, kThicknessPage);
    m_dial.SetInertia(true, 0);
    m_dial.SetInertia(false, kThicknessPage);
    m_dial.SetWrap(false);
    m_dial.SetVelocity(0.0f, 0);
    m_dial.SetVelocity(0.0f, kThicknessPage);
    m_dial.RequestPage((m_dial.GetActivePage() + 1) % 2);
    m_dial.SetStepCallback(
        [this]
        {
            if (SwipeControl* swipe = m_tool->GetSwipeControl())
                swipe->CancelMovement();
        });
    m_colorIndex = 0;
    m_color = glm::ivec4(kDecorationColors[0], 255);
    m_alternativeColor = glm::ivec4(kDecorationColors[0], kPreviewAlpha);
}

void DecoratorToolScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_pad.Find(m_model);
}

void DecoratorToolScene::BeginArrow()
{
    m_startPoint = glm::vec4(GetTipInProject(m_tool->GetController()), 1.0f);
    m_isPlacingArrow = true;
    m_isPlacingBox = false;
}

void DecoratorToolScene::BeginBox()
{
    m_startPoint = glm::vec4(GetTipInProject(m_tool->GetController()), 1.0f);
    m_isPlacingArrow = false;
    m_isPlacingBox = true;
}

float DecoratorToolScene::GetThickness() const
{
    return float(m_dial.GetStepIndex(kThicknessPage) + 1) * kThicknessStep;
}

void DecoratorToolScene::SetColorIndex(int index)
{
    if (index == 7)
        return;
    m_colorIndex = index;
    if (index < 0 || index > 6)
        return;
    m_color = glm::ivec4(kDecorationColors[index], 255);
    m_alternativeColor = glm::ivec4(kDecorationColors[index], kPreviewAlpha);
}

void DecoratorToolScene::Update(float seconds)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    if (!project || !project->GetTransformation())
        return;
    DrawPreview(seconds);
    m_touch.Hold(m_dial, seconds, kTouchHandOver, HeldPadTouch::AtTouch);
    m_dial.Update(m_tool->GetController(), seconds);
}

void DecoratorToolScene::DrawPreview(float)
{
    ToolchainHost* host = m_tool->GetHost();
    auto* services = ToolServicesOf<AnnotationToolServices>(host);
    ITransformation* transformation = services->GetCurrentProject()->GetTransformation();
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    UserGeometrySync* sync = host->GetUserGeometrySync();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!renderer || !sync || !controller)
        return;
    const float s = transformation->GetScale();
    const float t = GetThickness() * s / (m_placementScale > 0.0f ? m_placementScale : 1.0f);
    const glm::mat4 m = transformation->GetCorrectedTransform();
    const glm::vec3 tip = GetTip(controller);
    if (m_isPlacingArrow)
    {
        const glm::vec3 start = glm::vec3(m * m_startPoint);
        renderer->DrawDashedLine(*sync, tip, start, 0.02f, 0.001f, &m_color);
        const glm::vec3 middle = start + 0.33f * (tip - start);
        renderer->AddVertex(start, 0.001f * s, m_alternativeColor);
        renderer->AddVertex(middle, 1.75f * t, m_alternativeColor);
        renderer->AddVertex(middle, t, m_alternativeColor);
        renderer->AddVertex(tip, t, m_alternativeColor);
        sync->SyncCylinders();
        renderer->EmitCylinders();
    }
    else if (m_isPlacingBox)
        renderer->DrawBox(*sync, GetTipInProject(controller), glm::vec3(m_startPoint), m, 5.0f * t,
                          0.5f * t, &m_alternativeColor);
    else if (m_showCursor)
    {
        renderer->AddVertex(tip, 0.003f, m_alternativeColor);
        sync->SyncPoints();
        renderer->EmitPoints();
    }
    else if (m_isSelecting)
        for (int axis = 0; axis < 3; ++axis)
        {
            glm::vec3 along(0.0f);
            along[axis] = 0.01f;
            renderer->AddVertex(tip + along, 0.001f, glm::ivec4(255, 0, 0, 100));
            renderer->AddVertex(tip - along, 0.001f, glm::ivec4(255, 0, 0, 100));
            sync->SyncLines();
            renderer->EmitLines();
        }
}

void DecoratorToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                               const Qe::VR::IControllerPtr& device)
{
    m_pad.Follow(m_dial);
    DefaultToolScene::UpdateControllerModel(model, queue, device);
}
