// The exercise creator with an attached project, bound and current: a label-dragging
// exercise recorded from its menu offers the current project's labels, holds the label the
// hand placed and names the current project, and its proposed title carries that name; the
// other project's labels are left as they were.
#include "support/ToolSession.h"

#include "foundation/labelmanager/LabelManager.h"
#include "foundation/learningmodules/ExerciseRecorders.h"
#include "foundation/learningmodules/LabelDraggingExercise.h"
#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "projectfileio/Project.h"
#include "toolchain/tools/exercisecreatortool/ExerciseCreatorToolMenuHandler.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace exercisecreatortwoprojects
{
constexpr int kPrimary = 1;

class ExerciseCreatorToolTwoProjects : public VeTest::ProjectsSessionTest
{
protected:
    void Act(const std::string& action, const std::string& argument = "")
    {
        auto* menu = S().Find<ExerciseCreatorToolMenuHandler>(kPrimary);
        ASSERT_NE(menu, nullptr);
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.argument = argument;
        menu->OnEvent(event);
    }
    static void GiveLabels(VoxelProject* project, const std::vector<std::string>& texts)
    {
        ProjectIO::Project file = project->GetProjectFile();
        for (const std::string& text : texts)
            file.CreateLabel(file.GetCurrentExperiment(), text);
        project->GetLabelManager()->LoadLabelsFromDB();
    }
};

TEST_P(ExerciseCreatorToolTwoProjects, ALabelExerciseIsTheCurrentProjectsAlone)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    VoxelProject* current = S().Current();
    VoxelProject* other = Other();
    ASSERT_EQ(current, ParamCurrent());
    ASSERT_NE(other, nullptr);
    ASSERT_NE(current->GetLabelManager(), nullptr);
    ASSERT_NE(other->GetLabelManager(), nullptr);
    GiveLabels(current, {"nucleus", "membrane"});
    GiveLabels(other, {"elsewhere"});

    S().SelectTool("ExerciseCreatorTool");
    LearningModuleRecorderState& recorder = *S().GetCore().GetLearningModuleRecorderState();
    Act("select_exercise_type", "1");
    Act("record_exercise");
    const IExerciseRecorderPtr recording = recorder.GetRecorder();
    ASSERT_NE(dynamic_cast<LabelDraggingExerciseRecorder*>(recording.get()), nullptr);
    ASSERT_TRUE(recorder.IsRunning());
    S().Frames(2); // started: the hand holds the label tool
    ASSERT_TRUE(recording->GetIsStarted());

    // The hand places one of the current project's labels, then the recording completes.
    LabelManager* labels = current->GetLabelManager();
    const std::vector<std::string> offered = labels->GetAvailableLabels();
    ASSERT_EQ(offered, (std::vector<std::string>{"membrane", "nucleus"}));
    labels->SetCurrentLabelIndex(0);
    S().Pose(kPrimary, glm::vec3(0.12f, 1.25f, -0.4f));
    S().Frames(1);
    S().Click(kPrimary, Qe::VR::IController::Trigger);
    recording->Finish();
    const auto exercise =
        std::dynamic_pointer_cast<LabelDraggingExercise>(recording->GetRecordedExercise());
    ASSERT_NE(exercise, nullptr);
    EXPECT_EQ(exercise->GetLabelTexts(), (std::vector<std::string>{"membrane"}));
    EXPECT_EQ(exercise->GetProjectName(), current->GetProjectName());
    EXPECT_EQ(recorder.ProposeExerciseTitle(exercise),
              current->GetProjectName() + "_Label Dragging");

    // The other project's labels were neither put away nor placed on.
    EXPECT_EQ(other->GetLabelManager()->GetAvailableLabels(),
              (std::vector<std::string>{"elsewhere"}));
    EXPECT_TRUE(other->GetLabelManager()->GetPlacedLabels().empty());
    S().Frames(2);
    EXPECT_FALSE(recorder.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Projects, ExerciseCreatorToolTwoProjects,
                         VeTest::AttachedSessionProjects(), VeTest::SessionProjectsName);
} // namespace exercisecreatortwoprojects
