// The learning-module runner and recorder in a windowed Core: the real menus, object scene,
// heads-up display, exercise library and prompts, with a simulated headset.
#include "core/Core.h"
#include "datalibraries/ExerciseLibrary.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/learningmodules/MenuExercise.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "foundation/learningmodules/VoiceExercise.h"
#include "generated/support/CSharpCallback.h"
#include "hud/HUD.h"
#include "interactiveobject/ObjectScene.h"
#include "menustates/ConfirmationPrompt.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/multiplechoice/MultipleChoiceMenuState.h"
#include "presentations/PresentationManager.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qevr/TypeOnlyVR.h"
#include "support/ProjectPaths.h"
#include "support/gl/EngineScene.h"
#include "support/gl/ShippedText.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using VRButton = Qe::VR::IController::Button;

class StopCounter : public CSharpCallback
{
public:
    void PerformVoidCallback() override { ++calls; }
    int calls = 0;
};

// A controller whose button words the test sets.
class WordHand : public Qe::VR::IController
{
public:
    explicit WordHand(bool right) : IController(right ? "right" : "left", right)
    {
        SetIsRight(right);
    }
    const std::vector<int32_t>& GetButtonStates() override { return words; }
    std::vector<int32_t> words = std::vector<int32_t>(7, 0);
};

class LearningModuleRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        VeTest::AddGeneratedResources();
        // The heads-up display lays its text out with the engine's fonts and documents.
        VeTest::LoadShippedText();
        GUILoader::Instance().SetGuiFolder("Menus/");
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        // The application's menus start from the default state.
        m_core->GetMenuStateMachine()->PushState<DefaultMenuState>();
        m_runner = m_core->GetLearningModuleState();
        m_runner->SetLearningModuleStopCallback(&m_stopped);
        m_desktop = m_core->GetVRSelector()->GetVR();
        m_desktopState = m_core->GetVRSelector()->GetCurrentState();
        m_core->GetVRSelector()->SetVR(std::make_shared<Qe::VR::TypeOnlyVR>(), 3);
    }
    void TearDown() override
    {
        if (!m_core)
            return;
        m_runner->Stop();
        Desktop();
        m_core.reset();
        TextEngine::Instance().Free();
    }
    // The desktop back end the selector had, in its state.
    void Desktop() { m_core->GetVRSelector()->SetVR(m_desktop, m_desktopState); }
    void Write(const LearningModule& module)
    {
        const std::filesystem::path path = module.WriteFile(module.GetName());
        ASSERT_FALSE(path.empty());
        m_core->GetNarrationLibrary()->AddLearningModuleFile(path);
        ASSERT_TRUE(m_core->GetNarrationLibrary()->HasFile(module.GetName() + ".vea"))
            << m_core->GetNarrationLibrary()->GetFileNames().size();
    }
    MultipleChoiceMenuState* Question() const
    {
        return dynamic_cast<MultipleChoiceMenuState*>(
            m_core->GetMenuStateMachine()->GetFrontState());
    }
    void Answer(const std::string& option)
    {
        MultipleChoiceMenuState* question = Question();
        ASSERT_NE(question, nullptr);
        Qe::BasicEvents::GUIAction choose;
        choose.action = "multiple_choice_action";
        choose.argument = option;
        question->OnEvent(choose);
        Qe::BasicEvents::GUIAction submit;
        submit.action = "submit_action";
        question->OnEvent(submit);
    }
    std::string HudText() const
    {
        GuiElement* document = m_core->GetHUD()->GetDocument();
        auto* label = document ? dynamic_cast<Label*>(document->FindChild("HudText")) : nullptr;
        return label ? label->GetText() : std::string();
    }

    VeTest::EngineScene m_scene;
    std::unique_ptr<Core> m_core;
    LearningModuleState* m_runner = nullptr;
    StopCounter m_stopped;
    std::shared_ptr<Qe::VR::IVR> m_desktop;
    int32_t m_desktopState = 0;
};
} // namespace

TEST_F(LearningModuleRun, PromptAndTwoQuestionsRunOnTheRealMenus)
{
    LearningModule module("M");
    module.AddExercise(
        LearningModule::ExerciseInfo(std::make_shared<PromptExercise>(nullptr, "Hi", "", 2)));
    for (const char* text : {"Q1", "Q2"})
        module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<MultipleChoiceExercise>(
            nullptr, text, "", 1, std::vector<std::string>{"a", "b"}, "a")));
    Write(module);
    m_runner->RunLearningModule("M");
    ASSERT_TRUE(m_runner->IsRunning());

    m_runner->Update(0.1f);
    auto prompt = std::dynamic_pointer_cast<PromptExercise>(m_runner->GetCurrentExercise());
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(HudText(), prompt->GetPrompt());
    auto spheres = m_core->GetObjectScene()->GetGroup(prompt->GetButtonGroup());
    ASSERT_EQ(spheres.size(), 1u);
    spheres[0]->onRelease();
    EXPECT_EQ(prompt->GetResults().earnedPoints, 2);
    EXPECT_TRUE(m_core->GetObjectScene()->GetGroup(prompt->GetButtonGroup()).empty());

    m_runner->Update(0.1f);
    ASSERT_NE(Question(), nullptr);
    EXPECT_EQ(Question()->GetQuestion(), "Q1");
    MultipleChoiceMenuState* first = Question();
    Answer("a");
    m_runner->Update(0.1f);
    // The sequence keeps its menu for the second question.
    EXPECT_EQ(Question(), first);
    EXPECT_EQ(Question()->GetQuestion(), "Q2");
    Answer("b");
    EXPECT_EQ(Question(), nullptr);
    m_runner->Update(0.1f);
    EXPECT_FALSE(m_runner->IsRunning());
    EXPECT_EQ(m_stopped.calls, 1);
    const auto exercises = m_runner->GetCurrentLearningModule().GetExercises();
    EXPECT_EQ(exercises[1].exercise->GetResults().earnedPoints, 1);
    EXPECT_EQ(exercises[2].exercise->GetResults().earnedPoints, 0);
    EXPECT_EQ(exercises[2].exercise->GetResults().selectedAnswer, "b");
}

TEST_F(LearningModuleRun, WithoutAHeadsetAControllerExerciseWaits)
{
    LearningModule module("C");
    module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<ControllerExercise>(
        "p", std::vector<ControllerExercise::ButtonEvent>{
                 ControllerExercise::ButtonEvent(VRButton::Trigger),
                 ControllerExercise::ButtonEvent(VRButton::Grip)})));
    Desktop();
    m_runner->RunPresentationLearningModule(module);
    m_runner->Update(0.1f);
    IExercisePtr exercise = m_runner->GetCurrentExercise();
    EXPECT_FALSE(exercise->GetIsStarted());
    EXPECT_EQ(HudText(), "Please enter VR to complete this exercise.\nTo skip the exercise, "
                         "press the  <b>></b>  button.");

    m_core->GetVRSelector()->SetVR(std::make_shared<Qe::VR::TypeOnlyVR>(), 3);
    m_runner->Update(0.1f);
    EXPECT_EQ(exercise->GetPrompt(), "Press Trigger + Grip");
    auto hand = std::make_shared<WordHand>(true);
    hand->words[VRButton::Trigger] = Qe::VR::IController::kPressed;
    hand->words[VRButton::Grip] = Qe::VR::IController::kPressed;
    m_runner->OnPress(hand, nullptr, VRButton::Grip);
    EXPECT_TRUE(exercise->GetIsCompleted());
}

TEST_F(LearningModuleRun, VoiceAnswersAreNamedAfterTheModule)
{
    LearningModule module("../M");
    for (int i = 0; i < 2; ++i)
        module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<VoiceExercise>("say")));
    m_runner->RunPresentationLearningModule(module);
    const auto exercises = m_runner->GetCurrentLearningModule().GetExercises();
    for (int i = 0; i < 2; ++i)
    {
        auto voice = std::dynamic_pointer_cast<VoiceExercise>(exercises[size_t(i)].exercise);
        const std::string name = voice->GetSaveLocation().string();
        EXPECT_EQ(name.rfind("__M_" + std::to_string(i) + "_", 0), 0u) << name;
        EXPECT_EQ(voice->GetSaveLocation().filename(), voice->GetSaveLocation());
    }
}

TEST_F(LearningModuleRun, ARecordedControllerExerciseIsOfferedForTheLibrary)
{
    LearningModuleRecorderState* recorder = m_core->GetLearningModuleRecorderState();
    recorder->RecordExercise(IExercise::Controller, true);
    recorder->Update(0.1f);
    ASSERT_TRUE(recorder->IsRunning());
    auto right = std::make_shared<WordHand>(true);
    auto left = std::make_shared<WordHand>(false);
    recorder->OnPress(right, left, VRButton::Trigger);
    recorder->OnPress(right, left, VRButton::Grip);
    recorder->OnUnpress(right, left, VRButton::Grip);
    recorder->Update(0.1f);
    EXPECT_FALSE(recorder->IsRunning());
    ConfirmationPrompt* prompt = m_core->GetConfirmationPrompt();
    EXPECT_EQ(prompt->GetTitle(), "Save Question?");
    const std::string expected =
        m_core->GetExerciseLibrary()->HasEntry("Controller") ? "\"Controller_" : "\"Controller\"";
    EXPECT_NE(prompt->GetText().find(expected), std::string::npos) << prompt->GetText();
    prompt->Reset();
}

TEST_F(LearningModuleRun, AMenuExerciseFollowsTheMenusActions)
{
    const std::vector<MenuExercise::MenuEvent> events = {{"open", "", "", "", "Open it"},
                                                         {"toggle", "", "true", "", "Toggle it"}};
    auto exercise = std::make_shared<MenuExercise>(nullptr, "menus", "", 4, events);
    LearningModule module("menus");
    module.AddExercise(LearningModule::ExerciseInfo(exercise));
    const auto raise = [this](const std::string& action, bool checked)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.checked = checked;
        m_core->GetEventManager()->Dispatch(event, 1);
    };
    m_runner->RunPresentationLearningModule(module);
    // Before its start nothing listens.
    raise("open", false);
    m_runner->Update(0.1f);
    EXPECT_EQ(exercise->GetCurrentEvent(), 0u);
    EXPECT_EQ(HudText(), "Open it");
    raise("toggle", true);
    raise("open", false);
    raise("toggle", false);
    EXPECT_EQ(exercise->GetCurrentEvent(), 1u);
    raise("toggle", true);
    m_runner->Update(0.1f);
    EXPECT_TRUE(exercise->GetIsCompleted());
    EXPECT_EQ(exercise->GetResults().earnedPoints, 4);
    raise("open", false);
    EXPECT_EQ(exercise->GetCurrentEvent(), 2u);
}

TEST_F(LearningModuleRun, ALabelRecordingWithoutLabelsCancelsAtOnce)
{
    LearningModuleRecorderState* recorder = m_core->GetLearningModuleRecorderState();
    recorder->RecordExercise(IExercise::LabelDragging, true);
    EXPECT_FALSE(recorder->IsRunning());
    EXPECT_EQ(HudText(), "A project is required for this exercise");
    recorder->Update(0.1f);
    EXPECT_EQ(recorder->GetRecorder(), nullptr);
    EXPECT_EQ(recorder->GetAreMenusDirty(), std::make_pair(true, true));
}

TEST_F(LearningModuleRun, APresentationRunsItsModuleOnTheRealMenusAndEndsWithTheScore)
{
    LearningModule module("Quiz");
    for (const char* text : {"Q1", "Q2"})
        module.AddExercise(LearningModule::ExerciseInfo(std::make_shared<MultipleChoiceExercise>(
            nullptr, text, "", 1, std::vector<std::string>{"a", "b"}, "a")));
    ASSERT_FALSE(m_core->GetPresentationLibrary()
                     ->CreatePresentationFile("Lesson", "Ann", "", 0, {}, {},
                                              {PresentationFile::LearningModuleItem}, {}, {module})
                     .empty());
    PresentationManager* manager = m_core->GetPresentationManager();
    ASSERT_TRUE(manager->PlayPresentation("Lesson"));
    EXPECT_TRUE(m_runner->IsRunning());
    auto frame = [&]
    {
        m_runner->Update(0.1f);
        manager->Update(0.1);
    };
    frame();
    ASSERT_NE(Question(), nullptr);
    EXPECT_EQ(Question()->GetQuestion(), "Q1");
    Answer("a");
    frame();
    ASSERT_NE(Question(), nullptr);
    EXPECT_EQ(Question()->GetQuestion(), "Q2");
    EXPECT_EQ(manager->GetState(), PresentationManager::Playing) << "the module still runs";
    Answer("b");
    for (int i = 0; i < 5 && manager->GetState() != PresentationManager::Idle; ++i)
        frame();
    EXPECT_FALSE(m_runner->IsRunning());
    EXPECT_EQ(manager->GetState(), PresentationManager::Idle);
    // The end prompt of the menus, with the module's score.
    GuiElement* prompt = m_core->GetMenuStateMachine()->GetPromptRoot();
    ASSERT_NE(prompt, nullptr);
    auto text = [&](const char* name)
    {
        auto* label = dynamic_cast<Label*>(prompt->FindChild(name));
        return label ? label->GetText() : std::string();
    };
    EXPECT_EQ(text("promptTitle"), "End of Narration");
    EXPECT_EQ(text("promptLabel"), "You scored 1 / 2.");
}
