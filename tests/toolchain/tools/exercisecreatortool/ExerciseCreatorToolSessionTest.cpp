// The exercise creator in the engine, held by simulated hands: its menu lists the three
// exercise types, picking one shows its description on that hand's menu only, recording asks
// the learning-module recorder for the type's kind (the hand flag only for the two that need
// it), recording again cancels, and both hands' menus follow; a type that is not one of the
// three is ignored.
#include "support/ToolSessionMenus.h"

#include "foundation/learningmodules/ExerciseRecorders.h"
#include "foundation/learningmodules/IExerciseRecorder.h"
#include "foundation/learningmodules/LearningModuleRecorderState.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "toolchain/tools/exercisecreatortool/ExerciseCreatorToolLogic.h"
#include "toolchain/tools/exercisecreatortool/ExerciseCreatorToolMenuHandler.h"
#include "toolchain/tools/toolshared/ToolConstants.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;

class ExerciseCreatorToolSession
    : public VeTest::SharedToolMenuSessionTest<ExerciseCreatorToolMenuHandler>
{
protected:
    void SetUp() override
    {
        VE_SKIP_UNLESS_SESSION_READY(S());
        S().SelectTool("ExerciseCreatorTool");
        ASSERT_NE(Menu(kPrimary), nullptr);
        ASSERT_NE(Menu(kSecondary), nullptr);
        // Each case starts from the first type on both hands, as a new session does.
        ResetMenus();
    }
    void TearDown() override
    {
        if (!s_session || !s_session->Ready())
            return;
        // No recording outlives a test.
        if (Recorder().IsRunning())
        {
            Recorder().Stop();
            S().Frames(1);
        }
        if (Menu(kPrimary) && Menu(kSecondary))
            ResetMenus();
    }
    // Both hands back on the first type, their menus refreshed and nothing left dirty.
    static void ResetMenus()
    {
        for (int hand : {kPrimary, kSecondary})
            Act(hand, "select_exercise_type", "0");
        S().Frames(1);
        Recorder().SetAreMenusDirty({false, false});
    }
    static LearningModuleRecorderState& Recorder()
    {
        return *S().GetCore().GetLearningModuleRecorderState();
    }
    static std::string Text(GuiElement* root, const char* name)
    {
        auto* label = dynamic_cast<Label*>(root->FindChild(name));
        return label ? label->GetText() : "<missing>";
    }
    // The exercise kind the recorder records, by the recorder the state made for it.
    static int KindOf(const IExerciseRecorderPtr& recorder)
    {
        if (dynamic_cast<ControllerExerciseRecorder*>(recorder.get()))
            return 2;
        if (dynamic_cast<MeshSelectionExerciseRecorder*>(recorder.get()))
            return 4;
        if (dynamic_cast<LabelDraggingExerciseRecorder*>(recorder.get()))
            return 6;
        return -1;
    }
    static void Act(int hand, const std::string& action, const std::string& argument = "")
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.argument = argument;
        Menu(hand)->OnEvent(event);
    }
};
} // namespace

TEST_F(ExerciseCreatorToolSession, TheMenuListsTheThreeTypesAndShowsTheLogic)
{
    GuiElement* root = Load(kPrimary);
    ASSERT_NE(root, nullptr);
    auto* window = dynamic_cast<ScrollWindow*>(root->FindChild("exercise_types_scrollwindow"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetContentLength(), 210.0f);
    auto* radio = dynamic_cast<RadioButton*>(root->FindChild("exercise_type_radio_button"));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->GetCount(), 3);
    EXPECT_EQ(radio->GetSelectedIndex(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(radio->GetItemLabel(i)->GetText(), EXERCISE_TYPE_NAMES[size_t(i)]);
    EXPECT_EQ(Text(root, "question_type_description"), EXERCISE_TYPE_DESCRIPTIONS[0]);
    EXPECT_EQ(Text(root, "record_exercise_label"), "Record Question");
    // The logic has no behaviour, but it is shown: the tool's controller and menu appear.
    auto* logic = S().Find<ExerciseCreatorToolLogic>(kPrimary);
    ASSERT_NE(logic, nullptr);
    EXPECT_FALSE(logic->IsHidden());
}

TEST_F(ExerciseCreatorToolSession, ControllerRecordsKindTwoWithoutTheFlagAndRecordingAgainStops)
{
    GuiElement* primary = Load(kPrimary);
    GuiElement* secondary = Load(kSecondary);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    S().Frames(1);

    // Picking a type refreshes that hand's menu only.
    Act(kPrimary, "select_exercise_type", "2");
    EXPECT_EQ(Recorder().GetAreMenusDirty(), std::make_pair(true, false));
    S().Frames(1);
    EXPECT_EQ(Text(primary, "question_type_description"), EXERCISE_TYPE_DESCRIPTIONS[2]);
    EXPECT_EQ(Text(secondary, "question_type_description"), EXERCISE_TYPE_DESCRIPTIONS[0]);
    auto* radio = dynamic_cast<RadioButton*>(primary->FindChild("exercise_type_radio_button"));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->GetSelectedIndex(), 2);

    // The primary hand records a controller exercise, yet without the hand flag.
    Act(kPrimary, "record_exercise");
    ASSERT_TRUE(Recorder().IsRunning());
    ASSERT_NE(Recorder().GetRecorder(), nullptr);
    EXPECT_EQ(KindOf(Recorder().GetRecorder()), 2);
    EXPECT_FALSE(Recorder().GetRecorder()->GetIsPrimaryHand());
    S().Frames(1);
    EXPECT_EQ(Text(primary, "record_exercise_label"), "Cancel Recording");
    EXPECT_EQ(Text(secondary, "record_exercise_label"), "Cancel Recording");

    // Recording again, from either hand, cancels; both menus then offer to record.
    Act(kSecondary, "record_exercise");
    S().Frames(2);
    EXPECT_FALSE(Recorder().IsRunning());
    EXPECT_EQ(Text(primary, "record_exercise_label"), "Record Question");
    EXPECT_EQ(Text(secondary, "record_exercise_label"), "Record Question");
}

TEST_F(ExerciseCreatorToolSession, EachTypeAsksForItsKindAndTheFlagFollowsTheHand)
{
    struct Case
    {
        int hand;
        const char* type;
        int kind;
        bool flag;
    };
    const Case cases[] = {
        {kPrimary, "0", 4, true},    {kPrimary, "1", 6, true},    {kPrimary, "2", 2, false},
        {kSecondary, "0", 4, false}, {kSecondary, "1", 6, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("hand ") + std::to_string(c.hand) + " type " + c.type);
        Act(c.hand, "select_exercise_type", c.type);
        Act(c.hand, "record_exercise");
        // A surface selection without meshes to select ends at once; it was asked for all
        // the same.
        const IExerciseRecorderPtr recorder = Recorder().GetRecorder();
        ASSERT_NE(recorder, nullptr);
        EXPECT_EQ(KindOf(recorder), c.kind);
        EXPECT_EQ(recorder->GetIsPrimaryHand(), c.flag);
        EXPECT_EQ(Recorder().GetAreMenusDirty(), std::make_pair(true, true));
        if (Recorder().IsRunning())
            Act(c.hand, "record_exercise");
        S().Frames(1);
        ASSERT_EQ(Recorder().GetRecorder(), nullptr);
        ASSERT_NE(Menu(c.hand), nullptr);
    }
}

TEST_F(ExerciseCreatorToolSession, ATypeThatIsNotOneOfTheThreeIsIgnored)
{
    Act(kPrimary, "select_exercise_type", "1");
    ASSERT_EQ(Menu(kPrimary)->GetSelectedType(), 1);
    Recorder().SetAreMenusDirty({false, false});
    for (const char* text : {"", "3", "-1", "1x", " 2", "99999999999999999999", "two"})
    {
        SCOPED_TRACE(text);
        Act(kPrimary, "select_exercise_type", text);
        EXPECT_EQ(Menu(kPrimary)->GetSelectedType(), 1);
        EXPECT_EQ(Recorder().GetAreMenusDirty(), std::make_pair(false, false));
    }
    // Other actions are not the menu's.
    Act(kPrimary, "record_exercise_typo");
    EXPECT_FALSE(Recorder().IsRunning());
}
