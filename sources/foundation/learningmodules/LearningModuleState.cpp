#include "foundation/learningmodules/LearningModuleState.h"

#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "foundation/learningmodules/ExerciseServices.h"
#include "foundation/learningmodules/LearningModuleFile.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/VoiceExercise.h"
#include "generated/support/CSharpCallback.h"
#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <exception>

namespace
{
constexpr const char* k_failedToRun = "Failed to run learning module";
constexpr const char* k_enterVR = "Please enter VR to complete this exercise.\nTo skip the "
                                  "exercise, press the  <b>></b>  button.";
// The header of a module without name or exercises.
constexpr size_t k_emptyModuleBytes = 12;
} // namespace

LearningModuleState::LearningModuleState(ExerciseServices* core) : m_core(core) {}

std::string LearningModuleState::VoiceAnswerFileName(const std::string& moduleName, int32_t index,
                                                     const std::string& dateTime)
{
    std::string name = LibraryIndexFile::SafeName(moduleName + "_" + std::to_string(index) + "_" +
                                                  dateTime + ".wav");
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    for (size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at))
        name.replace(at, 2, "_");
#pragma GCC diagnostic pop
    return name;
}

void LearningModuleState::RunLearningModule(const std::string& name)
{
    const std::string fileName = name + ".vea";
    NarrationLibrary* library = m_core ? m_core->GetNarrationLibrary() : nullptr;
    Qe::FileHandle file;
    if (library && library->HasFile(fileName))
    {
        const std::filesystem::path stored = library->GetPathFromFilename(fileName);
        // A stored path is followed only while it stays inside the narration folder.
        if (LibraryIndexFile::ConfinedPath(stored.generic_string(), "narration"))
            file =
                Qe::FileSystem::OpenFile(stored, Qe::IFile::FILE_READ, Qe::Location::ProgramData);
    }
    if (file.Valid() && file.GetSize() > k_emptyModuleBytes)
    {
        LearningModule module;
        bool read = true;
        try
        {
            ReadLearningModule(file, module);
        }
        catch (const std::exception& e)
        {
            // A damaged file changes nothing: the running module goes on.
            VE_LOG_ERROR("The learning module %s cannot be read: %s", fileName.c_str(), e.what());
            read = false;
        }
        if (read)
        {
            m_learningModule = module;
            if (IsRunning())
                Stop();
            if (m_core->GetPresentationState() == 1)
                m_core->StopPresentation(false);
            if (m_core->GetNarrationState() != 0)
                m_core->StopNarration();
            StartLearningModule();
            return;
        }
    }
    if (m_core)
        m_core->ShowHudNotification(k_failedToRun, 3000);
}

void LearningModuleState::RunPresentationLearningModule(const LearningModule& module)
{
    m_learningModule = module;
    StartLearningModule();
}

void LearningModuleState::StartLearningModule()
{
    m_exercises = m_learningModule.GetExercises();
    int32_t voiceIndex = 0;
    std::vector<MultipleChoiceExercise*> questions;
    const auto closeQuestions = [&questions]
    {
        for (MultipleChoiceExercise* question : questions)
            question->SetTotalSequenceCount(int32_t(questions.size()));
        questions.clear();
    };
    const std::string dateTime = Qe::FileSystem::GenDateTimeSecStr();
    for (size_t i = 0; i < m_exercises.size(); ++i)
    {
        LearningModule::ExerciseInfo& info = m_exercises[i];
        if (!info.exercise)
            continue;
        info.exercise->Reset();
        info.exercise->SetIndex(int32_t(i));
        info.exercise->Init(m_core);
        info.exercise->SetToolchain(m_toolchain);
        if (info.type == IExercise::Voice)
        {
            if (auto* voice = dynamic_cast<VoiceExercise*>(info.exercise.get()))
                voice->SetSaveLocation(
                    VoiceAnswerFileName(m_learningModule.GetName(), voiceIndex, dateTime),
                    Qe::Location::Documents);
            ++voiceIndex;
        }
        if (info.type == IExercise::MultipleChoice)
        {
            if (auto* question = dynamic_cast<MultipleChoiceExercise*>(info.exercise.get()))
            {
                questions.push_back(question);
                question->SetSequence(int32_t(questions.size()));
            }
        }
        else
        {
            closeQuestions();
        }
    }
    closeQuestions();
    m_current = 0;
    if (m_playCallback)
        m_playCallback->PerformVoidCallback();
    if (m_core)
        m_core->ReloadViewerPodium();
}

void LearningModuleState::Update(float deltaSeconds)
{
    if (m_exercises.empty())
        return;
    IExercisePtr exercise = GetCurrentExercise();
    if (!exercise || exercise->GetIsCompleted())
    {
        ++m_current;
        if (m_current >= m_exercises.size())
        {
            Stop();
            return;
        }
        exercise = GetCurrentExercise();
        if (!exercise)
            return;
    }
    if (exercise->RequiresVR() && !(m_core && m_core->ShouldUseVirtualDisplay()))
    {
        if (m_core)
            m_core->ShowHudText(k_enterVR, 500, glm::vec2(0.0f));
        return;
    }
    if (!exercise->GetIsStarted())
        exercise->Start();
    exercise->Update(deltaSeconds);
    exercise->ElapseTime(deltaSeconds);
}

void LearningModuleState::Stop()
{
    if (m_exercises.empty())
        return;
    if (IExercisePtr exercise = GetCurrentExercise())
        exercise->Stop();
    m_exercises.clear();
    m_current = 0;
    if (m_core)
        m_core->ShowHudText("", 0, glm::vec2(0.0f));
    if (m_stopCallback)
        m_stopCallback->PerformVoidCallback();
}

void LearningModuleState::ClearState()
{
    if (IsRunning())
        Stop();
    if (!m_core)
        return;
    if (m_core->GetPresentationState() == 1)
        m_core->StopPresentation(false);
    if (m_core->GetNarrationState() != 0)
        m_core->StopNarration();
}

void LearningModuleState::GoToNextExercise()
{
    if (!IsRunning())
        return;
    if (IExercisePtr exercise = GetCurrentExercise())
        exercise->Complete();
    ++m_current;
    if (m_current >= m_exercises.size())
        Stop();
}

void LearningModuleState::GoToPreviousExercise(bool stopWhenAtFirst)
{
    if (!IsRunning())
        return;
    if (IExercisePtr exercise = GetCurrentExercise())
    {
        exercise->SetIsBackPressed();
        exercise->Complete();
        exercise->Reset();
    }
    if (m_current == 0)
    {
        if (stopWhenAtFirst)
            Stop();
        return;
    }
    --m_current;
    if (IExercisePtr previous = GetCurrentExercise())
        previous->Reset();
}

bool LearningModuleState::IsRunning() const
{
    if (m_exercises.empty())
        return false;
    const IExercisePtr& last = m_exercises.back().exercise;
    return !(last && last->GetIsCompleted());
}

IExercisePtr LearningModuleState::GetCurrentExercise() const
{
    return m_current < m_exercises.size() ? m_exercises[m_current].exercise : nullptr;
}

bool LearningModuleState::OnPress(const Qe::VR::IControllerPtr& controller,
                                  const Qe::VR::IControllerPtr& otherController,
                                  Qe::VR::IController::Button button)
{
    const IExercisePtr exercise = GetCurrentExercise();
    return exercise && exercise->OnPress(controller, otherController, button);
}

bool LearningModuleState::OnUnpress(const Qe::VR::IControllerPtr& controller,
                                    const Qe::VR::IControllerPtr& otherController,
                                    Qe::VR::IController::Button button)
{
    const IExercisePtr exercise = GetCurrentExercise();
    return exercise && exercise->OnUnpress(controller, otherController, button);
}
