#include "foundation/learningmodules/IExerciseRecorder.h"

#include "foundation/learningmodules/ExerciseServices.h"
#include "interactiveobject/ObjectScene.h"

bool IExerciseRecorder::OnPress(Qe::VR::IControllerPtr /*controller*/,
                                Qe::VR::IControllerPtr /*otherController*/,
                                Qe::VR::IController::Button /*button*/)
{
    return false;
}

bool IExerciseRecorder::OnUnpress(Qe::VR::IControllerPtr /*controller*/,
                                  Qe::VR::IControllerPtr /*otherController*/,
                                  Qe::VR::IController::Button /*button*/)
{
    return false;
}

void IExerciseRecorder::SetPreviousTool(const std::string& toolName, bool isPrimaryHand,
                                        int32_t toolSlot)
{
    m_previousToolName = toolName;
    m_isPrimaryHand = isPrimaryHand;
    m_previousToolSlot = toolSlot;
}

void IExerciseRecorder::CreateCancelButton()
{
    m_cancelButton = ExerciseScene::CreateButton(
        m_core,
        [this]
        {
            Cancel();
            if (m_core)
                m_core->ShowHudText("", 1, glm::vec2(0.0f));
        },
        k_buttonGroup, "Cancel");
}

void IExerciseRecorder::DrawCancelButton(float deltaSeconds)
{
    ExerciseScene::PlaceButtonInFront(m_core, m_cancelButton, glm::vec3(0.0f, 0.125f, -0.5f),
                                      deltaSeconds);
    ExerciseScene::DrawButton(m_core, m_cancelButton, ExerciseScene::k_cancelColour,
                              ExerciseScene::k_cancelHoverColour);
}

void IExerciseRecorder::Cancel()
{
    m_isCancelled = true;
    EndRecording();
}

void IExerciseRecorder::Finish()
{
    m_isFinished = true;
    EndRecording();
}

void IExerciseRecorder::EndRecording()
{
    if (m_core)
    {
        if (!m_core->IsMenuOpen())
            m_core->PressMenuButton();
        if (ObjectScene* scene = m_core->GetObjectScene())
            scene->ClearGroup(k_buttonGroup);
    }
    if (m_onEnded)
        m_onEnded();
}

void IExerciseRecorder::RestorePreviousTool()
{
    if (m_previousToolName.empty() || !m_core)
        return;
    m_core->SetHandToolSlot(m_toolchain.lock().get(), m_isPrimaryHand, m_previousToolSlot);
    m_core->SetTool(m_isPrimaryHand, m_previousToolName);
}
