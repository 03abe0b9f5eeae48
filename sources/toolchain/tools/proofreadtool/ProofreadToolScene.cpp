#include "toolchain/tools/proofreadtool/ProofreadToolScene.h"

#include "toolchain/Tool.h"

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
    m_pad.Find(m_model);
}

void ProofreadToolScene::UpdateControllerModel(ControllerModel& model, RenderQueue& queue,
                                               const Qe::VR::IControllerPtr& device)
{
    m_pad.Follow(m_dial);
    DefaultToolScene::UpdateControllerModel(model, queue, device);
}
