#include "toolchain/tools/swctool/SWCToolScene.h"

#include "configsettings/ConfigManager.h"
#include "foundation/swcmanager/SWCManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/swctool/SWCToolKeys.h"
#include "toolchain/tools/swctool/SWCToolLogic.h"
#include "toolchain/tools/swctool/SWCToolServices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>

namespace
{
constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.1415927f;
} // namespace

bool SWCToolScene::Locked() const
{
    return ConfigManager::GetBoolVariable(SWCHandKey("lockRadius", m_tool->IsPrimary()).c_str());
}

void SWCToolScene::CancelMovement() const
{
    if (SwipeControl* swipe = m_tool->GetSwipeControl())
        swipe->CancelMovement();
}

bool SWCToolScene::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                 int32_t button)
{
    if (button == Qe::VR::IController::Touchpad && !Locked())
        m_touch.Begin(device);
    return false;
}

bool SWCToolScene::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t button)
{
    if (button == Qe::VR::IController::Touchpad)
        m_touch.End(m_dial);
    return false;
}

void SWCToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_dial = TwoRingTouchpadDial();
    m_dial.SetStepCount(4, 0);
    m_dial.SetStepCount(kRadiusSteps, 1);
    m_dial.SetInertia(true, 0);
    m_dial.SetInertia(false, 1);
    m_dial.SetWrap(false);
    // Step 7 (radius 0.021) to begin with.
    m_dial.SetAngle(kPi / 4.0f, 1);
    m_dial.SetStepIndex(6, 1);
    m_dial.RequestPage(1);
    m_dial.SetStepCallback([this] { CancelMovement(); });
}

void SWCToolScene::SetRadiusStep(int n)
{
    n = std::clamp(n, 1, kRadiusSteps);
    m_dial.SetAngle(kTwoPi / float(kRadiusSteps) * (float(n - 1) + 0.5f), 1);
    // The step is taken at once (no tick), so that the node continued from gives the next
    // node's radius without waiting for the thumb.
    m_dial.SetStepIndex(n - 1, 1);
    CancelMovement();
}

std::string SWCToolScene::RadiusText(int step, float projectScale, float skeletonScale,
                                     const std::string& unit)
{
    const float value = float(step) * SWCToolLogic::kRadiusPerStep / projectScale / skeletonScale;
    char text[256];
    std::snprintf(text, sizeof text, "<c#555555ff><b>Radius:</b></c> %.2f <b>%s</b>", double(value),
                  unit.c_str());
    return text;
}

void SWCToolScene::Update(float seconds)
{
    // A touch too near the centre keeps the previous direction.
    m_touch.Hold(m_dial, seconds, kEngageSeconds, HeldPadTouch::AtTouchOffCentre);
    if (m_touch.IsTouching())
        DrawRadiusLabel();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    const std::vector<int32_t>* states = controller ? &controller->GetButtonStates() : nullptr;
    const bool touched = states && size_t(Qe::VR::IController::Touchpad) < states->size() &&
                         ((*states)[Qe::VR::IController::Touchpad] & Qe::VR::IController::kTouched);
    if (touched && !Locked() && m_touch.IsTaken())
        m_dial.Update(controller, seconds);
}

void SWCToolScene::DrawRadiusLabel()
{
    ToolchainHost* host = m_tool->GetHost();
    auto* services = ToolServicesOf<SWCToolServices>(host);
    VoxelProject* current = services ? services->GetCurrentProject() : nullptr;
    GeometryRenderer* renderer = host->GetGeometryRenderer();
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!services || !services->GetProject() || !current || !renderer || !controller)
        return;
    SWCManager* skeleton = current->GetSWCManager();
    ITransformation* placement = current->GetTransformation();
    const float projectScale = placement ? placement->GetScale() : 1.0f;
    const float skeletonScale =
        skeleton ? glm::length(glm::vec3(skeleton->GetTransform() *
                                         glm::vec4(0.57735f, 0.57735f, 0.57735f, 0.0f)))
                 : 1.0f;
    const std::string text =
        RadiusText(GetRadiusStep(), projectScale, skeletonScale, current->GetProjectUnit());
    TextEngine& engine = TextEngine::Instance();
    const int32_t style = engine.GetFontStyle("Large");
    const glm::ivec2 size = engine.MeasureText(text, style);
    Qe::TexturePtr texture =
        host->GetLabelTexture(text, glm::vec4(255.0f), glm::vec4(0.0f), style, size);
    if (!texture)
        return;
    const glm::mat4 pose = host->GetVRWorldTransform().TransformPose(controller->GetOrientation(),
                                                                     controller->GetPosition());
    const glm::vec3 at =
        GetTip(controller) + 0.075f * glm::vec3(pose[0]) + 0.075f * glm::vec3(pose[2]);
    renderer->AddVertex(at, 0.00025f, glm::ivec4(255));
    renderer->SetBillboardTexture(texture, size, size / 2);
    renderer->EmitBillboards();
}

void SWCToolScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_pad.Find(m_model);
}

void SWCToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                         const Qe::VR::IControllerPtr& device)
{
    m_pad.Follow(m_dial);
    DefaultToolScene::UpdateControllerModel(model, queue, device);
}
