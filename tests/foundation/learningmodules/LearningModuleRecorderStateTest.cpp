#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/ExerciseRecorders.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/MeshSelectionExercise.h"

#include "FakeExerciseServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Button = Qe::VR::IController::Button;
using VeTest::FakeExerciseServices;

class RecorderStateTest : public ::testing::Test
{
protected:
    FakeExerciseServices m_core;
    LearningModuleRecorderState m_state{&m_core};
};
} // namespace

TEST_F(RecorderStateTest, ControllerRecordingOffersTheExerciseForTheLibrary)
{
    m_core.menuOpen = true;
    m_core.primaryTool = "CutplaneTool";
    m_state.RecordExercise(IExercise::Controller, true);
    EXPECT_FALSE(m_core.menuOpen);
    ASSERT_TRUE(m_state.IsRunning());
    EXPECT_NE(m_core.Button(IExerciseRecorder::k_buttonGroup), nullptr);
    m_state.Update(0.1f);
    EXPECT_TRUE(m_state.GetRecorder()->GetIsStarted());
    EXPECT_EQ(m_state.GetAreMenusDirty(), std::make_pair(true, true));
    EXPECT_EQ(m_core.hud.text, "Press a button or combination of buttons to record");

    auto right = std::make_shared<VeTest::TestController>(true);
    auto left = std::make_shared<VeTest::TestController>(false);
    m_state.OnPress(right, left, Button::Trigger);
    m_state.OnPress(left, right, Button::Grip);
    m_state.OnPress(right, left, Button::Grip);
    EXPECT_FALSE(m_state.OnUnpress(left, right, Button::Grip));
    EXPECT_FALSE(m_state.IsRunning());
    EXPECT_TRUE(m_core.menuOpen);
    EXPECT_EQ(m_core.Button(IExerciseRecorder::k_buttonGroup), nullptr);

    m_state.Update(0.1f);
    EXPECT_EQ(m_state.GetRecorder(), nullptr);
    ASSERT_EQ(m_core.confirmations, 1);
    EXPECT_EQ(m_core.confirmation.title, "Save Question?");
    EXPECT_EQ(m_core.confirmation.text, "The question \"Controller\" will be saved<n>to the "
                                        "question list and can be deleted at any time.");
    m_core.confirmation.third();
    ASSERT_EQ(m_core.exerciseEntries.count("Controller"), 1u);
    auto recorded =
        std::dynamic_pointer_cast<ControllerExercise>(m_core.exerciseEntries["Controller"]);
    ASSERT_NE(recorded, nullptr);
    const auto events = recorded->GetButtonEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].button, Button::Trigger);
    EXPECT_EQ(events[1].button, Button::Grip);
    EXPECT_EQ(recorded->GetPossiblePoints(), 100);

    // With "Controller" taken the next one is proposed as "Controller_1".
    m_state.RecordExercise(IExercise::Controller);
    m_state.Update(0.1f);
    m_state.OnPress(right, left, Button::Menu);
    m_state.OnUnpress(right, left, Button::Menu);
    m_state.Update(0.1f);
    EXPECT_NE(m_core.confirmation.text.find("\"Controller_1\""), std::string::npos);
}

TEST_F(RecorderStateTest, DictatedTitlesAreStrippedAndMadeUnique)
{
    EXPECT_EQ(LearningModuleRecorderState::StripFileNameCharacters("my: lesson?"), "my lesson");
    EXPECT_EQ(LearningModuleRecorderState::StripFileNameCharacters("a\\b/c*d\"e<f>g|h.i"),
              "abcdefghi");

    auto exercise =
        std::make_shared<ControllerExercise>("p", std::vector<ControllerExercise::ButtonEvent>{});
    m_core.exerciseEntries["Controller"] = exercise;
    m_state.ShowSaveQuestion(exercise);
    m_core.confirmation.first();
    EXPECT_EQ(m_core.voicePrompt.title, "Dictate new exercise title:");
    EXPECT_FLOAT_EQ(m_core.voicePrompt.maxRecordingSeconds, 2.0f);
    ASSERT_TRUE(m_core.voicePrompt.filter);
    EXPECT_EQ(m_core.voicePrompt.filter("my: lesson?"), "my lesson");
    m_core.RunJobs();
    EXPECT_EQ(m_core.voiceText, "Controller_1");
    m_core.voiceText = "Controller";
    m_core.voicePrompt.onAccept();
    EXPECT_EQ(m_core.exerciseEntries.count("Controller_1"), 1u);
    // Cancelling the dictation asks again.
    m_core.voicePrompt.onCancel();
    EXPECT_EQ(m_core.confirmations, 2);
    EXPECT_NE(m_core.confirmation.text.find("\"Controller_2\""), std::string::npos);
}

TEST_F(RecorderStateTest, LabelRecordingNeedsLabelsAndMakesTargets)
{
    m_core.projectName = "P";
    m_state.RecordExercise(IExercise::LabelDragging);
    EXPECT_EQ(m_core.hud.text, "The current project does not contain any labels");
    EXPECT_EQ(m_core.hud.durationMs, 5000);
    EXPECT_FALSE(m_state.IsRunning());
    m_state.Update(0.1f);
    EXPECT_EQ(m_state.GetRecorder(), nullptr);
    EXPECT_EQ(m_core.confirmations, 0);

    m_core.availableLabels = m_core.projectLabels = {"a", "b", "c"};
    m_core.projectPlacedLabels = {{glm::vec3(9.0f), "own", 1.0f}};
    m_core.placedLabels = m_core.projectPlacedLabels;
    m_core.primaryTool = "CutplaneTool";
    m_core.primarySlot = 2;
    m_state.RecordExercise(IExercise::LabelDragging, true);
    EXPECT_TRUE(m_core.placedLabels.empty());
    m_state.Update(0.1f);
    EXPECT_EQ(m_core.primaryTool, "LabelTool");
    EXPECT_EQ(m_core.hud.text, "Place labels");
    m_core.placedLabels = {{glm::vec3(1.0f), "a", 0.5f}, {glm::vec3(2.0f), "b", 0.5f}};
    auto group = m_core.scene.GetGroup(IExerciseRecorder::k_buttonGroup);
    ASSERT_EQ(group.size(), 2u);
    FakeExerciseServices::Release(group[0]);
    EXPECT_EQ(m_core.primaryTool, "CutplaneTool");
    EXPECT_EQ(m_core.primarySlot, 2);
    EXPECT_EQ(m_core.placedLabels.size(), 1u);
    EXPECT_TRUE(m_core.scene.GetGroup(IExerciseRecorder::k_buttonGroup).empty());
    m_state.Update(0.1f);
    m_core.confirmation.third();
    auto recorded = std::dynamic_pointer_cast<LabelDraggingExercise>(
        m_core.exerciseEntries["P_Label Dragging"]);
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->GetLabelTexts(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(recorded->GetLabelPositionSizes(), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(recorded->GetPossiblePoints(), 2);
}

TEST_F(RecorderStateTest, MeshRecordingEndsAtTheFirstSelection)
{
    m_core.projectName = "P";
    m_core.hasMeshes = true;
    m_core.selectedMesh = "old";
    m_core.exerciseEntries["P_Surface Selection"] = nullptr;
    m_state.RecordExercise(IExercise::MeshSelection);
    EXPECT_FALSE(m_core.selectedMesh.has_value());
    m_core.vrState = 0;
    m_state.Update(0.1f);
    EXPECT_EQ(m_core.hud.text, "Please enter VR to record this exercise.");
    EXPECT_FALSE(m_state.GetRecorder()->GetIsStarted());
    m_core.vrState = 3;
    m_state.Update(0.1f);
    m_core.selectedMesh = "Liver";
    m_state.Update(0.1f);
    EXPECT_EQ(m_core.hud.text, "Selected surface Liver");
    m_state.Update(0.1f);
    EXPECT_NE(m_core.confirmation.text.find("\"P_Surface Selection_1\""), std::string::npos);
    m_core.confirmation.third();
    auto recorded = std::dynamic_pointer_cast<MeshSelectionExercise>(
        m_core.exerciseEntries["P_Surface Selection_1"]);
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->GetPrompt(), "Select surface Liver");

    // Stop drops the recording at the next update without a question.
    m_core.confirmations = 0;
    m_state.SetAreMenusDirty({false, false});
    m_state.RecordExercise(IExercise::MeshSelection);
    m_state.Stop();
    m_state.Update(0.1f);
    EXPECT_EQ(m_state.GetRecorder(), nullptr);
    EXPECT_EQ(m_state.GetAreMenusDirty(), std::make_pair(true, true));
    EXPECT_EQ(m_core.confirmations, 0);
    m_state.RecordExercise(IExercise::MultipleChoice);
    EXPECT_EQ(m_state.GetRecorder(), nullptr);
    EXPECT_FALSE(m_state.OnPress(nullptr, nullptr, Button::Trigger));
}
