#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "foundation/learningmodules/VoiceExercise.h"

#include "FakeExerciseServices.h"
#include "datalibraries/indexedlibrary/LibraryTestSupport.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "generated/support/CSharpCallback.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
namespace fs = std::filesystem;
using VeTest::FakeExerciseServices;

class CountingCallback : public CSharpCallback
{
public:
    void PerformVoidCallback() override { ++calls; }
    int calls = 0;
};

template <typename T> std::shared_ptr<T> At(const LearningModuleState& state, size_t index)
{
    return std::dynamic_pointer_cast<T>(
        state.GetCurrentLearningModule().GetExercises().at(index).exercise);
}

class LearningModuleStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_core.narrationLibrary = &m_library;
        m_state.SetLearningModuleStopCallback(&m_stopped);
        m_state.SetLearningModulePlayCallback(&m_played);
    }
    // Writes the module into the narration library and runs it by name.
    void Run(const LearningModule& module, const std::string& fileName)
    {
        ASSERT_FALSE(module.WriteFile(std::string(fileName)).empty());
        m_library.ReloadLibrary();
        m_state.RunLearningModule(fileName);
    }

    LibraryTest::ScopedHome m_home;
    NarrationLibrary m_library;
    FakeExerciseServices m_core;
    LearningModuleState m_state{&m_core};
    CountingCallback m_stopped;
    CountingCallback m_played;
};
} // namespace

TEST_F(LearningModuleStateTest, EmptyOrMissingModulesAreRefused)
{
    Run(LearningModule(""), "empty");
    ASSERT_EQ(m_core.notifications.size(), 1u);
    EXPECT_EQ(m_core.notifications[0].text, "Failed to run learning module");
    EXPECT_EQ(m_core.notifications[0].durationMs, 3000);
    m_state.RunLearningModule("unknown");
    EXPECT_EQ(m_core.notifications.size(), 2u);
    EXPECT_FALSE(m_state.IsRunning());
    EXPECT_EQ(m_played.calls, 0);
    EXPECT_FALSE(m_state.OnPress(nullptr, nullptr, Qe::VR::IController::Trigger));

    // A damaged file changes nothing either.
    std::ofstream(m_home.Root() / "narration" / "broken.vea", std::ios::binary)
        << std::string(40, '\x7f');
    m_library.ReloadLibrary();
    m_state.RunLearningModule("broken");
    EXPECT_EQ(m_core.notifications.size(), 3u);
}

TEST_F(LearningModuleStateTest, PromptThenTwoQuestionsRunToTheEnd)
{
    LearningModule module("M");
    module.AddExercise(
        LearningModule::ExerciseInfo(std::make_shared<PromptExercise>(nullptr, "Hi", "", 2)));
    for (const char* question : {"Q1", "Q2"})
        module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<MultipleChoiceExercise>(
            nullptr, question, "", 1, std::vector<std::string>{"a", "b"}, "a")));
    m_core.narrationState = 2;
    Run(module, "M");
    ASSERT_TRUE(m_state.IsRunning());
    EXPECT_EQ(m_core.narrationState, 0);
    EXPECT_EQ(m_played.calls, 1);
    EXPECT_EQ(At<MultipleChoiceExercise>(m_state, 1)->GetSequence(), 1);
    EXPECT_EQ(At<MultipleChoiceExercise>(m_state, 2)->GetSequence(), 2);
    EXPECT_EQ(At<MultipleChoiceExercise>(m_state, 2)->GetTotalSequenceCount(), 2);

    m_state.Update(0.25f);
    auto prompt = std::dynamic_pointer_cast<PromptExercise>(m_state.GetCurrentExercise());
    ASSERT_TRUE(prompt && prompt->GetIsStarted());
    FakeExerciseServices::Release(m_core.Button(prompt->GetButtonGroup()));
    EXPECT_EQ(prompt->GetResults().earnedPoints, 2);
    EXPECT_FLOAT_EQ(prompt->GetResults().elapsedTimeSeconds, 0.25f);

    m_state.Update(0.1f);
    EXPECT_EQ(m_core.questionSequence, std::make_pair(1, 2));
    m_core.answer("a");
    m_state.Update(0.1f);
    EXPECT_EQ(m_core.questionSequence, std::make_pair(2, 2));
    m_core.answer("b");
    EXPECT_FALSE(m_state.IsRunning());
    EXPECT_EQ(m_stopped.calls, 0);
    m_state.Update(0.1f);
    EXPECT_EQ(m_stopped.calls, 1);
    m_state.Update(0.1f);
    m_state.Stop();
    EXPECT_EQ(m_stopped.calls, 1);
    EXPECT_EQ(At<MultipleChoiceExercise>(m_state, 1)->GetResults().earnedPoints, 1);
    EXPECT_EQ(At<MultipleChoiceExercise>(m_state, 2)->GetResults().earnedPoints, 0);
    EXPECT_EQ(m_core.multipleChoiceMenus, 0);
}

TEST_F(LearningModuleStateTest, SequencesRestartAfterAnyOtherExercise)
{
    LearningModule module("S");
    const auto question = []
    {
        return LearningModule::ExerciseInfo(std::make_shared<MultipleChoiceExercise>(
            nullptr, "q", "", 1, std::vector<std::string>{"a"}, "a"));
    };
    module.AddExercise(question());
    module.AddExercise(question());
    module.AddExercise(
        LearningModule::ExerciseInfo(std::make_shared<PromptExercise>(nullptr, "p", "", 1)));
    module.AddExercise(question());
    m_state.RunPresentationLearningModule(module);
    const std::pair<int, int> expected[] = {{1, 2}, {2, 2}, {0, 0}, {1, 1}};
    for (size_t i : {0u, 1u, 3u})
    {
        auto exercise = At<MultipleChoiceExercise>(m_state, i);
        EXPECT_EQ(std::make_pair(exercise->GetSequence(), exercise->GetTotalSequenceCount()),
                  expected[i]);
    }
}

TEST_F(LearningModuleStateTest, VRExercisesWaitForAHeadset)
{
    LearningModule module("C");
    module.AddExercise(LearningModule::ExerciseInfo(
        std::make_shared<ControllerExercise>("p", std::vector<ControllerExercise::ButtonEvent>{})));
    m_core.vrState = 0;
    m_state.RunPresentationLearningModule(module);
    m_state.Update(0.5f);
    IExercisePtr exercise = m_state.GetCurrentExercise();
    EXPECT_FALSE(exercise->GetIsStarted());
    EXPECT_EQ(exercise->GetResults().elapsedTimeSeconds, 0.0f);
    EXPECT_EQ(m_core.hud.text, "Please enter VR to complete this exercise.\nTo skip the "
                               "exercise, press the  <b>></b>  button.");
    EXPECT_EQ(m_core.hud.durationMs, 500);

    m_core.vrState = 3;
    m_state.Update(0.5f);
    EXPECT_TRUE(exercise->GetIsStarted());
    // Presses reach the current exercise: with no events, any press completes it.
    auto hand = std::make_shared<VeTest::TestController>(true);
    EXPECT_FALSE(m_state.OnPress(hand, nullptr, Qe::VR::IController::Trigger));
    EXPECT_TRUE(exercise->GetIsCompleted());
}

TEST_F(LearningModuleStateTest, BackAndNext)
{
    LearningModule module("B");
    for (const char* text : {"one", "two"})
        module.AddExercise(
            LearningModule::ExerciseInfo(std::make_shared<PromptExercise>(nullptr, text, "", 1)));
    m_state.RunPresentationLearningModule(module);
    m_state.Update(0.1f);
    m_state.GoToPreviousExercise(false);
    EXPECT_TRUE(m_state.IsRunning());
    EXPECT_FALSE(m_state.GetCurrentExercise()->GetIsStarted());
    m_state.Update(0.1f);
    m_state.GoToNextExercise();
    EXPECT_EQ(m_state.GetCurrentExercise()->GetPrompt(), "two");
    m_state.GoToPreviousExercise(false);
    EXPECT_EQ(m_state.GetCurrentExercise()->GetPrompt(), "one");
    m_state.GoToPreviousExercise(true);
    EXPECT_FALSE(m_state.IsRunning());
    EXPECT_EQ(m_stopped.calls, 1);
}

TEST_F(LearningModuleStateTest, VoiceAnswersAreNamedAfterTheModuleInsideDocuments)
{
    struct Case
    {
        std::string module;
        std::string name;
    };
    const Case cases[] = {{"M", "M_3_D.wav"},
                          {"../M", "__M_3_D.wav"},
                          {"a:b\\c", "a_b_c_3_D.wav"},
                          {"x\ny", "x_y_3_D.wav"},
                          {"..", "__3_D.wav"}};
    for (const Case& c : cases)
    {
        const std::string name = LearningModuleState::VoiceAnswerFileName(c.module, 3, "D");
        EXPECT_EQ(name, c.name) << c.module;
        EXPECT_EQ(fs::path(name).filename().string(), name);
    }

    LearningModule module("M");
    for (int i = 0; i < 2; ++i)
        module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<VoiceExercise>("say")));
    m_state.RunPresentationLearningModule(module);
    const std::string date = Qe::FileSystem::GenDateTimeSecStr().substr(0, 10);
    for (int i = 0; i < 2; ++i)
    {
        auto voice = At<VoiceExercise>(m_state, size_t(i));
        const std::string location = voice->GetSaveLocation().string();
        EXPECT_EQ(location.substr(0, 4 + date.size()), "M_" + std::to_string(i) + "_" + date);
        EXPECT_EQ(location.substr(location.size() - 4), ".wav");
        EXPECT_EQ(voice->GetSaveLocationType(), Qe::Location::Documents);
    }
}
