#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolScene.h"

#include "qeframework/qescene/SceneNode.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/components/SwipeControl.h"
#include "toolchain/tools/toolshared/AnnotationToolServices.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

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
    {
        m_touchingDevice = device;
        m_touchTime = 0.0f;
        m_isDialTouchTaken = false;
    }
    return false;
}

bool MeshCorrectorToolScene::OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr,
                                             int32_t button)
{
    if (button == kCorrectorTouchpad)
    {
        m_touchingDevice.reset();
        m_isDialTouchTaken = false;
        m_touchTime = 0.0f;
        m_dial.EndTouch();
    }
    return false;
}

void MeshCorrectorToolScene::Update(float seconds)
{
    auto* services = ToolServicesOf<AnnotationToolServices>(m_tool->GetHost());
    if (!services || !services->GetCurrentProject())
        return;
    if (!m_isDialTouchTaken && m_touchingDevice)
        m_touchTime += seconds;
    if (m_touchTime > k_holdSeconds && m_touchingDevice)
    {
        const auto& axes = m_touchingDevice->GetAxes();
        glm::vec2 position =
            axes.empty() ? glm::vec2(0.0f) : glm::vec2(axes[0].first, axes[0].second);
        if (glm::length(position) > 0.001f)
            position = glm::normalize(position);
        m_dial.BeginTouch(position);
        m_isDialTouchTaken = true;
        m_touchTime = 0.0f;
    }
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
    SceneNode* root = m_model.m_root.get();
    m_trackpadNode = root ? root->FindByName("trackpad") : nullptr;
    m_arrowNode = root ? root->FindByName("arrow") : nullptr;
}

void MeshCorrectorToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                                   const Qe::VR::IControllerPtr& device)
{
    const glm::mat4 flip =
        glm::rotate(glm::mat4(1.0f), m_dial.GetFlipAngle(), glm::vec3(1.0f, 0.0f, 0.0f));
    const int page = m_dial.GetActivePage();
    const float angle = (page % 2 == 1 ? -1.0f : 1.0f) * m_dial.GetAngle(page);
    if (m_trackpadNode)
    {
        m_trackpadNode->m_localMatrices.assign(
            1, flip * glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 0.0f, 1.0f)));
        m_trackpadNode->MarkTransformDirty();
    }
    if (m_arrowNode)
    {
        m_arrowNode->m_localMatrices.assign(1, flip);
        m_arrowNode->MarkTransformDirty();
    }
    DefaultToolScene::UpdateControllerModel(model, queue, device);
}
