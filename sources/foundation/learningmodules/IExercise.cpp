#include "foundation/learningmodules/IExercise.h"

#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/MenuExercise.h"
#include "foundation/learningmodules/MeshSelectionExercise.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "foundation/learningmodules/ToolSelectionExercise.h"
#include "foundation/learningmodules/VoiceExercise.h"

#include <utility>

IExercise::IExercise(ExerciseServices* core, std::string prompt, std::string explanation,
                     int32_t possiblePoints, std::string projectName)
    : m_core(core), m_prompt(std::move(prompt)), m_explanation(std::move(explanation)),
      m_possiblePoints(possiblePoints), m_projectName(std::move(projectName))
{
}

void IExercise::Update(float /*deltaSeconds*/) {}

void IExercise::Init(ExerciseServices* core)
{
    m_core = core;
    PrepareResults();
}

void IExercise::InitWithWrappedPrompt(ExerciseServices* core)
{
    IExercise::Init(core);
    if (m_core)
        m_prompt = m_core->WordWrap(m_prompt, 1800, "Heading1");
}

void IExercise::PrepareResults()
{
    m_results.explanation = m_explanation.empty() ? m_prompt : m_explanation;
    m_results.possiblePoints = m_possiblePoints;
}

bool IExercise::OnPress(Qe::VR::IControllerPtr /*controller*/,
                        Qe::VR::IControllerPtr /*otherController*/,
                        Qe::VR::IController::Button /*button*/)
{
    return false;
}

bool IExercise::OnUnpress(Qe::VR::IControllerPtr /*controller*/,
                          Qe::VR::IControllerPtr /*otherController*/,
                          Qe::VR::IController::Button /*button*/)
{
    return false;
}

void IExercise::Start()
{
    m_isStarted = true;
}

void IExercise::Stop()
{
    m_isStopped = true;
    if (m_core)
        m_core->HideHudText();
}

void IExercise::Complete()
{
    m_isCompleted = true;
    if (m_core)
        m_core->HideHudText();
}

void IExercise::SetCallback(std::function<void()> callback)
{
    m_callback = std::move(callback);
}

void IExercise::SetCSharpCallback(CSharpCallback* callback)
{
    m_csharpCallback = callback;
}

void IExercise::Reset()
{
    m_isStarted = false;
    m_isCompleted = false;
    m_isStopped = false;
    m_isBackPressed = false;
}

IExercisePtr CreateExercise(int32_t type)
{
    switch (type)
    {
    case IExercise::Menu:
        return std::make_shared<MenuExercise>();
    case IExercise::MultipleChoice:
        return std::make_shared<MultipleChoiceExercise>();
    case IExercise::Controller:
        return std::make_shared<ControllerExercise>();
    case IExercise::Prompt:
        return std::make_shared<PromptExercise>();
    case IExercise::MeshSelection:
        return std::make_shared<MeshSelectionExercise>();
    case IExercise::ToolSelection:
        return std::make_shared<ToolSelectionExercise>();
    case IExercise::LabelDragging:
        return std::make_shared<LabelDraggingExercise>();
    case IExercise::Voice:
        return std::make_shared<VoiceExercise>();
    default:
        return nullptr;
    }
}
