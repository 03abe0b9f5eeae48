#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/ExerciseButton.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/MenuExercise.h"
#include "foundation/learningmodules/MeshSelectionExercise.h"
#include "foundation/learningmodules/MultipleChoiceExercise.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "foundation/learningmodules/ToolSelectionExercise.h"
#include "foundation/learningmodules/VoiceExercise.h"

#include "FakeExerciseServices.h"
#include "datalibraries/indexedlibrary/LibraryTestSupport.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace
{
using Button = Qe::VR::IController::Button;
using VeTest::FakeExerciseServices;
using VeTest::TestController;

template <typename T, typename... Args>
std::shared_ptr<T> Started(FakeExerciseServices& core, Args&&... args)
{
    auto exercise = std::make_shared<T>(&core, std::forward<Args>(args)...);
    exercise->Init(&core);
    exercise->Start();
    return exercise;
}

std::vector<ControllerExercise::ButtonEvent> Events(std::initializer_list<Button> buttons)
{
    std::vector<ControllerExercise::ButtonEvent> events;
    for (Button button : buttons)
        events.emplace_back(button);
    return events;
}
} // namespace

TEST(ControllerExerciseRun, PromptNamesTheButtonsForTheRuntimeAndModel)
{
    const std::string mixedReality = "WindowsMR: 0x045E/0x066A/0/2";
    struct Case
    {
        std::vector<Button> buttons;
        int32_t vrState;
        std::string primaryModel;
        std::string secondaryModel;
        std::string prompt;
    };
    const Case cases[] = {
        {{Button::Trigger, Button::Grip}, 3, "", "", "Press Trigger + Grip"},
        {{Button::FaceButton}, 2, "", "", "Press A/X"},
        {{Button::FaceButton}, 3, "", mixedReality, "Press B/Y"},
        {{Button::FaceButton}, 3, "WindowsMR: 0x045E/0x066A/0/1", "", "Press B/Y"},
        {{Button::FaceButton}, 3, "WindowsMR: 0x045E/0x066A/0/3", "", "Press Grip"},
        {{Button::Menu, Button::Touchpad, Button(9)}, 3, "", "", "Press Menu + Touchpad + "},
        {{}, 3, "", "", "Press "},
    };
    for (const Case& c : cases)
    {
        FakeExerciseServices core;
        core.vrState = c.vrState;
        core.primaryModel = c.primaryModel;
        core.secondaryModel = c.secondaryModel;
        std::vector<ControllerExercise::ButtonEvent> events;
        for (Button button : c.buttons)
            events.emplace_back(button);
        ControllerExercise exercise(&core, "stored", "", 1, events);
        exercise.Init(&core);
        EXPECT_EQ(exercise.GetPrompt(), "");
        exercise.Start();
        EXPECT_EQ(exercise.GetPrompt(), c.prompt) << c.prompt;
        exercise.Update(0.01f);
        EXPECT_EQ(core.hud.text, c.prompt);
        EXPECT_EQ(core.hud.durationMs, 500);
    }
}

TEST(ControllerExerciseRun, CompletesWhenTheCombinationIsHeldOnOneController)
{
    FakeExerciseServices core;
    auto exercise =
        Started<ControllerExercise>(core, "", "", 3, Events({Button::Trigger, Button::Grip}));
    auto right = std::make_shared<TestController>(true);
    auto left = std::make_shared<TestController>(false);

    // Split over the two hands it does not count.
    right->Press(Button::Trigger);
    left->Press(Button::Grip);
    EXPECT_FALSE(exercise->OnPress(right, left, Button::Trigger));
    EXPECT_FALSE(exercise->GetIsCompleted());

    right->Press(Button::Grip);
    right->Press(Button::Menu);
    EXPECT_FALSE(exercise->OnPress(right, left, Button::Grip));
    EXPECT_TRUE(exercise->GetIsCompleted());
    EXPECT_EQ(exercise->GetResults().earnedPoints, 3);
    EXPECT_EQ(core.hud.text, "");

    // The face button stands for the grip on other controllers, from the other hand too.
    FakeExerciseServices other;
    auto face = Started<ControllerExercise>(other, "", "", 1, Events({Button::FaceButton}));
    auto idle = std::make_shared<TestController>(true);
    auto gripping = std::make_shared<TestController>(false);
    gripping->Press(Button::Grip);
    face->OnPress(idle, gripping, Button::Trigger);
    EXPECT_TRUE(face->GetIsCompleted());
}

TEST(ControllerExerciseRun, WritesAndReadsAnEmptyCombination)
{
    ControllerExercise empty("p", {});
    ControllerExercise back;
    ASSERT_TRUE(back.LoadFromJson(empty.GetAsJson()));
    EXPECT_TRUE(back.GetButtonEvents().empty());
    ControllerExercise::ButtonEvent event;
    EXPECT_FALSE(event.isTouched);
}

TEST(ExerciseSceneTest, ContinueButtonPositionAddsTheTranslationTwice)
{
    const glm::vec3 tracked(1.0f, 2.0f, 3.0f);
    const glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, -1.0f, 2.0f)) *
                            glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    // F = (0, 0, 1); M x (0, -drop, -ahead, 1) = (0.5, -1 - 2 drop, 2 - 2 ahead); plus M's
    // translation once more.
    const glm::vec3 expected = tracked - glm::vec3(0.0f, 0.0f, 0.4f) +
                               glm::vec3(0.5f, -1.0f - 0.25f, 2.0f - 0.2f) +
                               glm::vec3(0.5f, -1.0f, 2.0f);
    const glm::vec3 placed = ExerciseScene::ContinueButtonPosition(tracked, world, 0.125f, 0.1f);
    EXPECT_NEAR(placed.x, expected.x, 1e-5f);
    EXPECT_NEAR(placed.y, expected.y, 1e-5f);
    EXPECT_NEAR(placed.z, expected.z, 1e-5f);
}

TEST(ExerciseSceneTest, ProjectIsOpenedOnlyWhenAnotherIsCurrent)
{
    FakeExerciseServices core;
    ExerciseScene::EnsureExerciseProject(&core, "");
    core.projectName = "abc";
    ExerciseScene::EnsureExerciseProject(&core, "abc");
    EXPECT_TRUE(core.openedProjects.empty());
    ExerciseScene::EnsureExerciseProject(&core, "other");
    EXPECT_EQ(core.openedProjects, std::vector<std::string>{"other"});
}

TEST(PromptExerciseRun, ContinueButtonExistsFromStartAndCompletes)
{
    FakeExerciseServices core;
    core.menuOpen = true;
    auto exercise = std::make_shared<PromptExercise>(&core, "Read this", "", 4);
    exercise->SetIndex(2);
    exercise->Init(&core);
    // Made in Start, so the buttons of exercises still to come cannot be pressed.
    EXPECT_EQ(core.Button(exercise->GetButtonGroup()), nullptr);
    exercise->Start();
    EXPECT_FALSE(core.menuOpen);
    EXPECT_FALSE(core.menuButtonEnabled);
    EXPECT_EQ(exercise->GetButtonGroup(), "PromptExercise_2_Read this");
    InteractiveObjectPtr sphere = core.Button(exercise->GetButtonGroup());
    ASSERT_NE(sphere, nullptr);

    exercise->Update(0.01f);
    EXPECT_EQ(core.hud.text, "Read this");
    ASSERT_EQ(core.spheres.size(), 1u);
    EXPECT_EQ(core.spheres[0].second, ExerciseScene::k_promptColour);
    EXPECT_FLOAT_EQ(core.spheres[0].first[0][0], 0.8f);
    sphere->SetHoveredSecondary(true);
    exercise->Update(0.01f);
    EXPECT_EQ(core.spheres[1].second, ExerciseScene::k_completeHoverColour);
    EXPECT_FLOAT_EQ(core.spheres[1].first[0][0], 0.9f);

    FakeExerciseServices::Release(sphere);
    EXPECT_TRUE(exercise->GetIsCompleted());
    EXPECT_EQ(exercise->GetResults().earnedPoints, 4);
    EXPECT_TRUE(core.menuButtonEnabled);
    EXPECT_EQ(core.Button(exercise->GetButtonGroup()), nullptr);
}

TEST(MultipleChoiceExerciseRun, SequenceKeepsTheMenuAndItsContext)
{
    FakeExerciseServices core;
    core.menuOpen = false;
    core.views[3] = true;
    auto first = std::make_shared<MultipleChoiceExercise>(&core, "Q1", "", 2,
                                                          std::vector<std::string>{"a", "b"}, "a");
    auto second = std::make_shared<MultipleChoiceExercise>(&core, "Q2", "", 2,
                                                           std::vector<std::string>{"a", "b"}, "b");
    first->SetSequence(1);
    second->SetSequence(2);
    first->SetTotalSequenceCount(2);
    second->SetTotalSequenceCount(2);
    first->Init(&core);
    second->Init(&core);

    first->Start();
    EXPECT_EQ(core.multipleChoiceMenus, 1);
    EXPECT_TRUE(core.menuOpen);
    EXPECT_TRUE(core.views[0]);
    EXPECT_FALSE(core.views[3]);
    EXPECT_EQ(core.questionSequence, std::make_pair(1, 2));
    core.answer("A");
    EXPECT_TRUE(first->GetIsCompleted());
    EXPECT_EQ(first->GetResults().earnedPoints, 0);
    EXPECT_EQ(first->GetResults().selectedAnswer, "A");
    EXPECT_EQ(core.multipleChoiceMenus, 1);

    second->Start();
    EXPECT_EQ(core.multipleChoiceMenus, 1);
    EXPECT_EQ(core.question, "Q2");
    core.answer("b");
    EXPECT_EQ(second->GetResults().earnedPoints, 2);
    EXPECT_EQ(core.multipleChoiceMenus, 0);
    EXPECT_FALSE(core.menuOpen);
    EXPECT_TRUE(core.views[3]);
    EXPECT_EQ(second->GetAnswers(), std::vector<std::string>{"b"});
}

TEST(MultipleChoiceExerciseRun, StopPopsOnlyTheMenuItsSequencePushed)
{
    FakeExerciseServices core;
    // A multiple-choice menu of someone else is in front: this question pushes none.
    core.multipleChoiceMenus = 1;
    auto question =
        Started<MultipleChoiceExercise>(core, "Q", "", 1, std::vector<std::string>{"x"}, "x");
    question->Stop();
    EXPECT_EQ(core.multipleChoiceMenus, 1);

    FakeExerciseServices own;
    auto pushed =
        Started<MultipleChoiceExercise>(own, "Q", "", 1, std::vector<std::string>{"x"}, "x");
    pushed->Stop();
    EXPECT_EQ(own.multipleChoiceMenus, 0);
    pushed->Stop();
    EXPECT_EQ(own.multipleChoiceMenus, 0);
}

TEST(ToolSelectionExerciseRun, CompletesWithTheToolsInEitherHand)
{
    struct Case
    {
        std::string tool1, tool2, primary, secondary;
        bool completes;
    };
    const Case cases[] = {
        {"A", "", "", "A", true},    {"A", "", "A", "x", true},      {"A", "B", "B", "A", true},
        {"A", "B", "A", "A", false}, {"", "", "", "whatever", true}, {"A", "B", "A", "b", false},
    };
    for (const Case& c : cases)
    {
        FakeExerciseServices core;
        core.primaryTool = c.primary;
        core.secondaryTool = c.secondary;
        auto exercise = Started<ToolSelectionExercise>(core, "pick", "", 3, c.tool1, c.tool2);
        exercise->Update(0.01f);
        EXPECT_EQ(exercise->GetIsCompleted(), c.completes) << c.tool1 << "/" << c.tool2;
        EXPECT_EQ(exercise->GetResults().earnedPoints, c.completes ? 3 : 0);
        EXPECT_EQ(exercise->GetResults().possiblePoints, 3);
        EXPECT_EQ(core.hud.text, c.completes ? "" : "pick");
    }
}

TEST(MenuExerciseRun, ActionsMatchInOrderOnlyWhileRunning)
{
    FakeExerciseServices core;
    const std::vector<MenuExercise::MenuEvent> events = {{"open", "", "", "", "Open the menu"},
                                                         {"toggle", "", "true", "", "Toggle it"}};
    auto exercise = std::make_shared<MenuExercise>(&core, "menu", "", 5, events);
    exercise->Init(&core);
    // Not yet started: nothing listens.
    core.RaiseGuiAction({"open", "", false, false});
    EXPECT_TRUE(core.listeners.empty());
    exercise->Start();
    core.RaiseGuiAction({"toggle", "", false, false});
    EXPECT_EQ(exercise->GetCurrentEvent(), 0u);
    exercise->Update(0.01f);
    EXPECT_EQ(core.hud.text, "Open the menu");
    core.RaiseGuiAction({"open", "x", true, true});
    core.RaiseGuiAction({"toggle", "", false, false});
    EXPECT_EQ(exercise->GetCurrentEvent(), 1u);
    core.RaiseGuiAction({"toggle", "", true, false});
    EXPECT_FALSE(exercise->GetIsCompleted());
    exercise->Update(0.01f);
    EXPECT_TRUE(exercise->GetIsCompleted());
    EXPECT_EQ(exercise->GetResults().earnedPoints, 5);
    EXPECT_TRUE(core.listeners.empty());

    // Reset and destruction let go of the listener too.
    exercise->Init(&core);
    exercise->Start();
    exercise->Reset();
    EXPECT_TRUE(core.listeners.empty());
    exercise->Start();
    exercise.reset();
    EXPECT_TRUE(core.listeners.empty());
}

TEST(MenuExerciseRun, MatchTable)
{
    struct Case
    {
        MenuExercise::MenuEvent event;
        ExerciseGuiAction action;
        bool matches;
    };
    const Case cases[] = {
        {{"", "", "", "", "p"}, {"any", "thing", true, false}, true},
        {{"a", "", "", "", ""}, {"A", "", false, false}, false},
        {{"a", "1", "", "", ""}, {"a", "2", false, false}, false},
        {{"", "", "TRUE", "", ""}, {"a", "", true, false}, false},
        {{"", "", "false", "true", ""}, {"a", "", false, true}, true},
        {{"", "", "", "false", ""}, {"a", "", false, true}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuExercise::Matches(c.event, c.action), c.matches)
            << c.event.action << c.event.checked << c.event.pressed;
}

TEST(MeshSelectionExerciseRun, WrongThenRightCompletesAndHostCompletionScoresNothing)
{
    FakeExerciseServices core;
    core.projectName = "P";
    core.selectedMesh = "Heart";
    auto exercise = Started<MeshSelectionExercise>(core, "Select", "", 2, "Heart", "P");
    EXPECT_EQ(core.primaryTool, "MeshSelectorTool");
    EXPECT_EQ(core.secondaryTool, "transformTool");
    EXPECT_EQ(core.primarySlot, 1);
    EXPECT_FALSE(core.menuButtonEnabled);
    // A selection made before the start does not count.
    exercise->Update(0.01f);
    EXPECT_FALSE(exercise->GetIsCompleted());
    core.selectedMesh = "heart";
    exercise->Update(0.01f);
    EXPECT_FALSE(exercise->GetIsCompleted());
    core.selectedMesh = "Heart";
    exercise->Update(0.01f);
    EXPECT_TRUE(exercise->GetIsCompleted());
    EXPECT_EQ(exercise->GetResults().earnedPoints, 2);
    EXPECT_TRUE(core.menuButtonEnabled);

    // A rerun that the host completes first scores nothing.
    exercise->Reset();
    exercise->Start();
    exercise->Complete();
    EXPECT_EQ(exercise->GetResults().earnedPoints, 0);
    EXPECT_EQ(exercise->GetSelectedMeshName(), "");
}

TEST(LabelDraggingExerciseRun, DropsSnapWithinReachAndScore)
{
    FakeExerciseServices core;
    core.projectName = "P";
    core.projectScale = 2.0f;
    core.zoom = 1.5f;
    core.projectLabels = {"own"};
    const std::vector<glm::vec3> targets = {{0.1f, 0.0f, 0.0f}, {0.0f, 0.2f, 0.0f}};
    auto exercise = Started<LabelDraggingExercise>(core, "Place", "", 2, "P",
                                                   std::vector<std::string>{"a", "b"}, targets,
                                                   std::vector<float>{1.0f, 1.0f});
    EXPECT_EQ(core.primaryTool, "LabelTool");
    exercise->Update(0.01f);
    EXPECT_EQ(core.availableLabels, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(core.targets.size(), 2u);
    const float reach = 0.02f * 1.5f;
    EXPECT_FLOAT_EQ(core.targetRadius, reach);
    InteractiveObjectPtr button = core.Button("LabelDraggingExercise_Place");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->GetEnabled());

    const glm::vec3 worldA = core.ProjectToWorld(targets[0]);
    const glm::vec3 near = worldA + glm::vec3(0.95f * reach, 0.0f, 0.0f);
    const glm::vec3 far = core.ProjectToWorld(targets[1]) + glm::vec3(0.0f, 1.05f * reach, 0.0f);
    EXPECT_EQ(exercise->GetPositionCollision(near), worldA);
    EXPECT_EQ(exercise->GetPositionCollision(far), far);

    // The application stores the drops back in project coordinates.
    core.placedLabels = {{(worldA - core.projectOffset) / core.projectScale, "a", 1.0f}};
    exercise->Update(0.01f);
    EXPECT_EQ(core.targets.size(), 1u);
    EXPECT_FALSE(button->GetEnabled());
    core.placedLabels.push_back({(far - core.projectOffset) / core.projectScale, "b", 1.0f});
    exercise->Update(0.01f);
    EXPECT_TRUE(button->GetEnabled());
    EXPECT_FALSE(core.spheres.empty());

    FakeExerciseServices::Release(button);
    EXPECT_TRUE(exercise->GetIsCompleted());
    EXPECT_EQ(exercise->GetResults().earnedPoints, 1);
    EXPECT_EQ(core.availableLabels, std::vector<std::string>{"own"});
    EXPECT_EQ(core.Button("LabelDraggingExercise_Place"), nullptr);

    // Shown again, the last placement returns.
    exercise->Reset();
    exercise->Start();
    exercise->Update(0.01f);
    EXPECT_EQ(core.placedLabels.size(), 2u);
    EXPECT_TRUE(core.availableLabels.empty());
}

TEST(LabelDraggingExerciseRun, InertWithoutItsProjectAndLoadsOnlyItsOwnLabels)
{
    FakeExerciseServices core;
    core.projectName = "Q";
    auto exercise = Started<LabelDraggingExercise>(
        core, "Place", "", 1, "P", std::vector<std::string>{"a"},
        std::vector<glm::vec3>{glm::vec3(0.0f)}, std::vector<float>{1.0f});
    EXPECT_EQ(core.openedProjects, std::vector<std::string>{"P"});
    exercise->Update(0.01f);
    EXPECT_EQ(core.labelLoads, 0);
    EXPECT_EQ(core.hud.text, "");

    LabelDraggingExercise loaded;
    loaded.LoadFromJson(exercise->GetAsJson());
    ASSERT_TRUE(loaded.LoadFromJson(exercise->GetAsJson()));
    EXPECT_EQ(loaded.GetLabelTexts().size(), 1u);
    LabelDraggingExercise none;
    ASSERT_TRUE(loaded.LoadFromJson(none.GetAsJson()));
    EXPECT_TRUE(loaded.GetLabelTexts().empty());
}

TEST(VoiceExerciseRun, NewAnswersAreStoredQuotedCopiedAndUploaded)
{
    LibraryTest::ScopedHome home;
    FakeExerciseServices core;
    const std::filesystem::path recording =
        Qe::FileSystem::GetAbsolutePath(core.recordingPath, Qe::Location::ProgramData);
    std::filesystem::create_directories(recording.parent_path());
    std::ofstream(recording, std::ios::binary) << "RIFF";
    core.loggedIn = true;
    core.autoBindSteamVR = true;
    core.adminId = "admin";
    core.joinedClass = true;
    core.classCode = "class7";

    auto exercise = std::make_shared<VoiceExercise>(&core, "Say hello", "", 3);
    exercise->SetSaveLocation("M_0_now.wav");
    exercise->Init(&core);
    exercise->Start();
    EXPECT_EQ(core.voicePrompt.title, "Say hello");
    EXPECT_EQ(core.voicePrompt.cancelText, "Skip");
    EXPECT_EQ(core.voicePrompt.acceptText, "Save");
    EXPECT_FALSE(core.menuButtonEnabled);
    EXPECT_FALSE(core.forcePromptFocus);

    // The placeholder is no answer.
    core.voicePrompt.onCancel();
    EXPECT_TRUE(exercise->GetIsCompleted());
    EXPECT_EQ(exercise->GetResults().earnedPoints, 0);
    EXPECT_TRUE(core.uploads.empty());

    exercise->Reset();
    exercise->Start();
    core.voiceText = "Hello";
    core.voicePrompt.onCancel();
    EXPECT_EQ(exercise->GetResults().selectedAnswer, "\"Hello\"");
    EXPECT_EQ(exercise->GetResults().earnedPoints, 3);
    EXPECT_TRUE(std::filesystem::exists(
        Qe::FileSystem::GetAbsolutePath("M_0_now.wav", Qe::Location::Documents)));
    ASSERT_EQ(core.uploads.size(), 2u);
    EXPECT_EQ(core.uploads[0].second, "admin/user/M_0_now.wav");
    EXPECT_EQ(core.uploads[1].second, "class7/user/M_0_now.wav");
    EXPECT_TRUE(core.menuButtonEnabled);
    EXPECT_TRUE(core.forcePromptFocus);
    EXPECT_FALSE(core.views[7]);

    // Back again, the last answer is in the box; the same answer is not stored again.
    exercise->Reset();
    exercise->Start();
    core.voiceText = "";
    core.RunJobs();
    EXPECT_EQ(core.voiceText, "Hello");
    core.voicePrompt.onAccept();
    EXPECT_EQ(core.uploads.size(), 2u);

    EXPECT_EQ(VoiceExercise().GetPossiblePoints(), 1);
}

TEST(VoiceExerciseRun, UploadKeysAreMadeOfPlainParts)
{
    FakeExerciseServices core;
    core.loggedIn = true;
    core.autoBindSteamVR = true;
    EXPECT_EQ(VoiceExercise::GetUploadKeys(&core, "a.wav"), std::vector<std::string>{"user/a.wav"});
    core.userId = "../x";
    EXPECT_TRUE(VoiceExercise::GetUploadKeys(&core, "a.wav").empty());
    core.userId = "user";
    core.adminId = "a/b";
    core.joinedClass = true;
    core.classCode = "c";
    EXPECT_EQ(VoiceExercise::GetUploadKeys(&core, "a.wav"),
              std::vector<std::string>{"c/user/a.wav"});
    core.loggedIn = false;
    EXPECT_TRUE(VoiceExercise::GetUploadKeys(&core, "a.wav").empty());
}
