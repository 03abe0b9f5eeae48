// A learning module in the whole engine with a simulated headset: the "Continue" button is
// grabbed and let go by the tool chain's object mover, and a controller drill hears the
// hands' buttons through the tools' exercise component; a lesson a teacher wrote in XML is
// gone through by hand, its question answered on the question's menu.
#include "core/Core.h"
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/learningmodules/ControllerExercise.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/LearningModuleLoader.h"
#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "foundation/learningmodules/PromptExercise.h"
#include "hud/HUD.h"
#include "interactiveobject/ObjectScene.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/multiplechoice/MultipleChoiceMenuState.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "support/ToolSession.h"

#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_inverse.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace
{
using VRButton = Qe::VR::IController::Button;

using VeTest::PlaceTipOn;

std::shared_ptr<ControllerExercise> Drill()
{
    return std::make_shared<ControllerExercise>(
        nullptr, "", "", 5,
        std::vector<ControllerExercise::ButtonEvent>{
            ControllerExercise::ButtonEvent(VRButton::Trigger),
            ControllerExercise::ButtonEvent(VRButton::Grip)});
}
} // namespace

TEST(LearningModuleSession, ContinueIsPressedByHandAndADrillHearsTheControllers)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    LearningModuleState* runner = session.GetCore().GetLearningModuleState();
    auto prompt = std::make_shared<PromptExercise>(nullptr, "Hello", "", 3);
    auto drill = Drill();
    LearningModule module("session");
    module.AddExercise(LearningModule::ExerciseInfo(prompt));
    module.AddExercise(LearningModule::ExerciseInfo(drill));
    runner->RunPresentationLearningModule(module);
    session.Frames(2);
    ASSERT_TRUE(prompt->GetIsStarted());

    const auto buttons = session.GetCore().GetObjectScene()->GetGroup(prompt->GetButtonGroup());
    ASSERT_EQ(buttons.size(), 1u);
    PlaceTipOn(session, 1, buttons[0]->GetPosition());
    EXPECT_LT(glm::distance(session.ExpectedTip(1), buttons[0]->GetPosition()), 0.01f);
    session.Press(1, VRButton::Trigger);
    EXPECT_FALSE(prompt->GetIsCompleted());
    session.Release(1, VRButton::Trigger);
    EXPECT_TRUE(prompt->GetIsCompleted());
    EXPECT_EQ(prompt->GetResults().earnedPoints, 3);

    session.Frames(2);
    ASSERT_EQ(runner->GetCurrentExercise(), drill);
    EXPECT_EQ(drill->GetPrompt(), "Press Trigger + Grip");
    session.Press(0, VRButton::Grip);
    session.Press(1, VRButton::Trigger);
    // Split over the hands it is not held.
    EXPECT_FALSE(drill->GetIsCompleted());
    session.Press(1, VRButton::Grip);
    EXPECT_TRUE(drill->GetIsCompleted());
    EXPECT_EQ(drill->GetResults().earnedPoints, 5);
    session.Release(1, VRButton::Grip);
    session.Release(1, VRButton::Trigger);
    session.Release(0, VRButton::Grip);
    session.Frames(2);
    EXPECT_FALSE(runner->IsRunning());
}

TEST(LearningModuleSession, LabelsSnapAndScoreInTheCurrentProject)
{
    for (const VeTest::SessionProjects& c :
         {VeTest::kOneProject, VeTest::kAttachedBound, VeTest::kAttachedCurrent})
    {
        VeTest::ToolSession session(VeTest::WithProjects(c));
        VE_SKIP_UNLESS_SESSION_READY(session);
        SCOPED_TRACE(c.attachedCurrent ? "attached current" : c.attached ? "attached" : "one");
        VoxelProject* project = session.GetCore().GetCurrentProject();
        ASSERT_NE(project, nullptr);
        ASSERT_EQ(project == session.Attached(), c.attachedCurrent);
        const std::vector<glm::vec3> targets = {{4.0f, 4.0f, 4.0f}, {10.0f, 10.0f, 10.0f}};
        auto exercise = std::make_shared<LabelDraggingExercise>(
            nullptr, "Place", "", 2, project->GetProjectName(), std::vector<std::string>{"a", "b"},
            targets, std::vector<float>{1.0f, 1.0f});
        LearningModule module("labels");
        module.AddExercise(LearningModule::ExerciseInfo(exercise));
        session.GetCore().GetLearningModuleState()->RunPresentationLearningModule(module);
        session.Frames(2);
        LabelManager* labels = project->GetLabelManager();
        ASSERT_EQ(labels->GetAvailableLabels(), (std::vector<std::string>{"a", "b"}));
        const auto buttons = session.GetCore().GetObjectScene()->GetGroup("LabelDraggingExercise_" +
                                                                          exercise->GetPrompt());
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_FALSE(buttons[0]->GetEnabled());

        // The label tool asks where a drop lands: within reach it snaps onto the target.
        const ITransformation* transformation = project->GetTransformation();
        const float reach = exercise->GetReach();
        const glm::vec3 near =
            transformation->LocalToWorld(targets[0]) + glm::vec3(0.95f * reach, 0.0f, 0.0f);
        const glm::vec3 far =
            transformation->LocalToWorld(targets[1]) + glm::vec3(1.05f * reach, 0.0f, 0.0f);
        EXPECT_EQ(exercise->GetPositionCollision(far), far);
        for (const glm::vec3& drop : {near, far})
        {
            labels->SetCurrentLabelIndex(0);
            labels->PlaceLabel(transformation->WorldToLocal(exercise->GetPositionCollision(drop)),
                               1.0f);
        }
        session.Frames(1);
        ASSERT_TRUE(buttons[0]->GetEnabled());
        PlaceTipOn(session, 1, buttons[0]->GetPosition());
        session.Press(1, VRButton::Trigger);
        session.Release(1, VRButton::Trigger);
        ASSERT_TRUE(exercise->GetIsCompleted());
        EXPECT_EQ(exercise->GetResults().earnedPoints, 1);
        // The project's own labels are back.
        for (const auto& placed : labels->GetPlacedLabels())
            EXPECT_NE(placed.text, "a");
        session.Frames(2);
    }
}

TEST(LearningModuleSession, RecordingLabelsNeedsAProjectWithLabels)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    ASSERT_NE(session.GetCore().GetCurrentProject(), nullptr);
    ASSERT_TRUE(
        session.GetCore().GetCurrentProject()->GetLabelManager()->GetAvailableLabels().empty());
    LearningModuleRecorderState* recorder = session.GetCore().GetLearningModuleRecorderState();
    recorder->RecordExercise(IExercise::LabelDragging, true);
    EXPECT_FALSE(recorder->IsRunning());
    GuiElement* document = session.GetCore().GetHUD()->GetDocument();
    auto* text = document ? dynamic_cast<Label*>(document->FindChild("HudText")) : nullptr;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "The current project does not contain any labels");
    session.Frames(1);
    EXPECT_EQ(recorder->GetRecorder(), nullptr);
}

TEST(LearningModuleSession, ALessonWrittenInXmlIsGoneThroughByHand)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("lesson-" + std::to_string(::getpid()) + ".xml");
    {
        std::ofstream out(path);
        out << "<LearningModule name=\"cells\">\n"
               "  <PromptExercise prompt=\"Look at the cell\"/>\n"
               "  <MultipleChoiceExercise prompt=\"Which part holds the genome?\" points=\"3\" "
               "answer=\"Nucleus\">\n"
               "    <option value=\"Membrane\"/><option value=\"Nucleus\"/>\n"
               "  </MultipleChoiceExercise>\n"
               "  <ControllerExercise points=\"2\"><button value=\"Trigger\"/>"
               "<button value=\"Grip\"/></ControllerExercise>\n"
               "</LearningModule>\n";
    }
    LearningModuleLoader loader(nullptr);
    const LearningModuleList modules = loader.LoadFromXML(path.string());
    std::filesystem::remove(path);
    ASSERT_EQ(modules.size(), 1u) << loader.GetErrorMessage();
    ASSERT_EQ(modules[0].GetExercises().size(), 3u);
    LearningModuleState* runner = session.GetCore().GetLearningModuleState();
    runner->RunPresentationLearningModule(modules[0]);
    session.Frames(2);

    // The prompt's "Continue", pressed with the hand's tip.
    const IExercisePtr prompt = runner->GetCurrentExercise();
    ASSERT_NE(prompt, nullptr);
    ASSERT_EQ(prompt->GetExerciseType(), IExercise::Prompt);
    const auto buttons = session.GetCore().GetObjectScene()->GetGroup(
        std::static_pointer_cast<PromptExercise>(prompt)->GetButtonGroup());
    ASSERT_EQ(buttons.size(), 1u);
    PlaceTipOn(session, 1, buttons[0]->GetPosition());
    session.Press(1, VRButton::Trigger);
    session.Release(1, VRButton::Trigger);
    ASSERT_TRUE(prompt->GetIsCompleted());

    // The question, on its menu: a choice, then "submit", as the menu's buttons raise them.
    session.Frames(2);
    const IExercisePtr question = runner->GetCurrentExercise();
    ASSERT_NE(question, nullptr);
    ASSERT_EQ(question->GetExerciseType(), IExercise::MultipleChoice);
    auto* menu = dynamic_cast<MultipleChoiceMenuState*>(
        session.GetCore().GetMenuStateMachine()->GetFrontState());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetChoices(), (std::vector<std::string>{"Membrane", "Nucleus"}));
    for (const auto& [action, argument] :
         {std::pair<std::string, std::string>{"multiple_choice_action", "Nucleus"},
          std::pair<std::string, std::string>{"submit_action", ""}})
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.argument = argument;
        menu->OnEvent(event);
    }
    ASSERT_TRUE(question->GetIsCompleted());
    EXPECT_EQ(question->GetResults().earnedPoints, 3);

    // The controller exercise: both buttons held on one hand.
    session.Frames(2);
    const IExercisePtr drill = runner->GetCurrentExercise();
    ASSERT_NE(drill, nullptr);
    ASSERT_EQ(drill->GetExerciseType(), IExercise::Controller);
    EXPECT_EQ(drill->GetPrompt(), "Press Trigger + Grip");
    session.Press(1, VRButton::Trigger);
    session.Press(1, VRButton::Grip);
    ASSERT_TRUE(drill->GetIsCompleted());
    EXPECT_EQ(drill->GetResults().earnedPoints, 2);
    session.Release(1, VRButton::Grip);
    session.Release(1, VRButton::Trigger);
    session.Frames(2);
    EXPECT_FALSE(runner->IsRunning());
}
