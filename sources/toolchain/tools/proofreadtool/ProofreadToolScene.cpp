#include "toolchain/tools/proofreadtool/ProofreadToolScene.h"

#include "qeframework/qescene/SceneNode.h"
#include "toolchain/Tool.h"

#include <glm/gtc/matrix_transform.hpp>

namespace
{
constexpr float kPi = 3.14159265358979323846f;
constexpr int kFirstRingSteps = 4;
constexpr int kSecondRingSteps = 50;
} // namespace

ProofreadToolScene::~ProofreadToolScene() = default;

void ProofreadToolScene::ReadParameters(const pugi::xml_node& element)
{
    DefaultToolScene::ReadParameters(element);
    m_dial = TwoRingTouchpadDial();
    m_dial.SetStepCount(kFirstRingSteps, 0);
    m_dial.SetStepCount(kSecondRingSteps, 1);
    m_dial.SetWrap(true);
    m_dial.SetInertia(true, 0);
    m_dial.SetInertia(false, 1);
    m_dial.SetAngle(0.0f, 0);
    m_dial.SetAngle(kPi / 4.0f, 1);
    m_dial.RequestPage(0);
}

void ProofreadToolScene::Update(float seconds)
{
    DefaultToolScene::Update(seconds);
    // No touch of this tool engages the dial: it only settles.
    m_dial.Update(m_tool->GetController(), seconds);
}

void ProofreadToolScene::LoadControllerModels(bool primary)
{
    DefaultToolScene::LoadControllerModels(primary);
    SceneNode* root = m_model.m_root.get();
    m_trackpadNode = root ? root->FindByName("trackpad") : nullptr;
    m_arrowNode = root ? root->FindByName("arrow") : nullptr;
}

void ProofreadToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                               const Qe::VR::IControllerPtr& device)
{
    const int active = m_dial.GetActivePage();
    const float turn = active % 2 == 1 ? -m_dial.GetAngle(1) : m_dial.GetAngle(0);
    const glm::mat4 flipped =
        glm::rotate(glm::mat4(1.0f), m_dial.GetFlipAngle(), glm::vec3(1.0f, 0.0f, 0.0f));
    if (m_trackpadNode)
    {
        m_trackpadNode->m_localMatrices.assign(
            1, flipped * glm::rotate(glm::mat4(1.0f), turn, glm::vec3(0.0f, 0.0f, 1.0f)));
        m_trackpadNode->MarkTransformDirty();
    }
    if (m_arrowNode)
    {
        m_arrowNode->m_localMatrices.assign(1, flipped);
        m_arrowNode->MarkTransformDirty();
    }
    DefaultToolScene::UpdateControllerModel(model, queue, device);
}
