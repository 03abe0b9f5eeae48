#include "foundation/learningmodules/LearningModuleRecorderState.h"

#include "foundation/learningmodules/ExerciseRecorders.h"
#include "foundation/learningmodules/ExerciseServices.h"

#include <algorithm>
#include <string_view>

LearningModuleRecorderState::LearningModuleRecorderState(ExerciseServices* core) : m_core(core) {}

void LearningModuleRecorderState::RecordExercise(int32_t type, bool isPrimaryHand)
{
    if (m_recorder)
        return;
    IExerciseRecorderPtr recorder;
    switch (type)
    {
    case IExercise::Controller:
        recorder = std::make_shared<ControllerExerciseRecorder>();
        break;
    case IExercise::MeshSelection:
        recorder = std::make_shared<MeshSelectionExerciseRecorder>();
        break;
    case IExercise::LabelDragging:
        recorder = std::make_shared<LabelDraggingExerciseRecorder>();
        break;
    default:
        return;
    }
    m_recorder = recorder;
    recorder->SetOnEnded([this] { m_areMenusDirty = {true, true}; });
    recorder->Init(m_core);
    recorder->SetToolchain(m_toolchain);
    if (m_core)
        recorder->SetPreviousTool(m_core->GetHandToolName(m_toolchain.get(), isPrimaryHand),
                                  isPrimaryHand,
                                  m_core->GetHandToolSlot(m_toolchain.get(), isPrimaryHand));
    if (m_core && m_core->IsMenuOpen() && !recorder->GetIsCancelled())
        m_core->PressMenuButton();
}

void LearningModuleRecorderState::Stop()
{
    if (m_recorder)
        m_recorder->Cancel();
}

void LearningModuleRecorderState::Update(float deltaSeconds)
{
    if (!m_recorder)
        return;
    if (m_recorder->GetIsCancelled())
    {
        m_recorder.reset();
        m_areMenusDirty = {true, true};
        return;
    }
    if (m_recorder->GetIsFinished())
    {
        const IExercisePtr exercise = m_recorder->GetRecordedExercise();
        m_recorder.reset();
        if (exercise)
            ShowSaveQuestion(exercise);
        return;
    }
    if (m_recorder->RequiresVR() && !(m_core && m_core->ShouldUseVirtualDisplay()))
    {
        if (m_core)
            m_core->ShowHudText("Please enter VR to record this exercise.", 500, glm::vec2(0.0f));
        return;
    }
    if (!m_recorder->GetIsStarted())
    {
        m_areMenusDirty = {true, true};
        m_recorder->Start();
    }
    m_recorder->Update(deltaSeconds);
}

bool LearningModuleRecorderState::IsRunning() const
{
    return m_recorder && !m_recorder->GetIsFinished() && !m_recorder->GetIsCancelled();
}

bool LearningModuleRecorderState::OnPress(const Qe::VR::IControllerPtr& controller,
                                          const Qe::VR::IControllerPtr& otherController,
                                          Qe::VR::IController::Button button)
{
    return m_recorder && m_recorder->OnPress(controller, otherController, button);
}

bool LearningModuleRecorderState::OnUnpress(const Qe::VR::IControllerPtr& controller,
                                            const Qe::VR::IControllerPtr& otherController,
                                            Qe::VR::IController::Button button)
{
    return m_recorder && m_recorder->OnUnpress(controller, otherController, button);
}

std::string LearningModuleRecorderState::MakeUniqueTitle(const std::string& title)
{
    if (!m_core || !m_core->HasExerciseEntry(title))
        return title;
    for (int32_t n = 1;; ++n)
    {
        const std::string candidate = title + "_" + std::to_string(n);
        if (!m_core->HasExerciseEntry(candidate))
            return candidate;
    }
}

std::string LearningModuleRecorderState::ProposeExerciseTitle(const IExercisePtr& exercise)
{
    std::string base;
    if (m_core && exercise)
    {
        const std::vector<std::string> names = m_core->GetExerciseTypeNames();
        const int32_t type = exercise->GetExerciseType();
        if (type >= 0 && size_t(type) < names.size())
            base = names[size_t(type)];
        if (exercise->RequiresProject())
            base = exercise->GetProjectName() + "_" + base;
    }
    return MakeUniqueTitle(base);
}

void LearningModuleRecorderState::ShowSaveQuestion(const IExercisePtr& exercise)
{
    if (!m_core)
        return;
    const std::string title = ProposeExerciseTitle(exercise);
    ExerciseConfirmation question;
    question.title = "Save Question?";
    question.text = "The question \"" + title +
                    "\" will be saved<n>to the question list and can be deleted at any time.";
    question.firstText = "Save As";
    question.secondText = "Cancel";
    question.thirdText = "Save";
    question.first = [this, exercise] { DictateExerciseTitle(exercise); };
    question.second = [] {};
    question.third = [this, exercise, title] { m_core->AddExerciseEntry(title, exercise); };
    m_core->ShowConfirmation(question);
}

void LearningModuleRecorderState::DictateExerciseTitle(const IExercisePtr& exercise)
{
    if (!m_core)
        return;
    ExerciseVoicePrompt prompt;
    prompt.acceptText = "Save";
    prompt.cancelText = "Cancel";
    prompt.title = "Dictate new exercise title:";
    prompt.maxRecordingSeconds = 2.0f;
    prompt.filter = &StripFileNameCharacters;
    prompt.onAccept = [this, exercise]
    { m_core->AddExerciseEntry(MakeUniqueTitle(m_core->GetVoicePromptText()), exercise); };
    prompt.onCancel = [this, exercise] { ShowSaveQuestion(exercise); };
    m_core->ShowVoicePrompt(prompt);
    const std::string proposal = ProposeExerciseTitle(exercise);
    ExerciseServices* core = m_core;
    m_core->QueueMainThreadJob([core, proposal] { core->SetVoicePromptText(proposal); });
}

std::string LearningModuleRecorderState::StripFileNameCharacters(const std::string& text)
{
    constexpr std::string_view removed = "\\/:*?\"<>|.";
    std::string result;
    result.reserve(text.size());
    for (const char c : text)
        if (removed.find(c) == std::string_view::npos)
            result += c;
    return result;
}
