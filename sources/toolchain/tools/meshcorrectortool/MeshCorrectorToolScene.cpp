#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolScene.h"

#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

namespace
{
constexpr int32_t kCorrectorTouchpad = 3;
} // namespace

MeshCorrectorToolScene::MeshCorrectorToolScene(Tool* tool) : DefaultToolScene(tool)
{
    m_dial.SetInertia(true, 0);
    m_dial.SetInertia(true, 1);
    m_dial.SetWrap(true);
}

float MeshCorrectorToolScene::GetBrushRadius() const
{
    return float(m_dial.GetStepIndex(1) + 1) * k_radiusStep;
}

void MeshCorrectorToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_dial.SetStepCount(4, 0);
    m_dial.SetStepCount(50, 1);
    // The middle of step 25 of 50.
    m_dial.SetAngle(160.22124f / 50.0f, 1);
    m_dial.SetInertia(true, 0);
    m_dial.SetInertia(false, 1);
    m_dial.SetVelocity(0.0f, 0);
    m_dial.SetVelocity(0.0f, 1);
    m_dial.RequestPage((m_dial.GetActivePage() + 1) % 2);
    Tool* tool = m_tool;
    m_dial.SetStepCallback(
        [tool]
        {
            if (SwipeControl* swipe = tool->GetSwipeControl())
                swipe->CancelMovement();
        });
}

bool MeshCorrectorToolScene::OnButtonTouch(Qe::VR::IControllerPtr device, Qe::VR::IControllerPtr,
                                           int32_t button)
{
    if (button == kCorrectorTouchpad)
        m_touch.Begin(device);
    return false;
}

bool MeshCorrectorToolScene::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                             int32_t button)
{
    if (button == kCorrectorTouchpad)
        m_touch.End(m_dial);
    return false;
}

void MeshCorrectorToolScene::Update(float seconds)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (!services || !services->GetCurrentProject())
        return;
    m_touch.Hold(m_dial, seconds, k_holdSeconds, HeldPadTouch::AtDirection);
    const Qe::VR::IControllerPtr& controller = m_tool->GetController();
    if (!controller)
        return;
    const std::vector<int32_t>& buttons = controller->GetButtonStates();
    if (size_t(kCorrectorTouchpad) < buttons.size() &&
        (buttons[size_t(kCorrectorTouchpad)] & Qe::VR::IController::kPressed) != 0)
        return;
    m_dial.Update(controller, seconds);
}

void MeshCorrectorToolScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    m_pad.Find(m_model);
}

void MeshCorrectorToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                                   const Qe::VR::IControllerPtr& device)
{
    m_pad.Follow(m_dial);
    DefaultToolScene::UpdateControllerModel(model, queue, device);
}
