// The label tool in the engine, held by simulated hands: the dial steps through the label
// texts, the trigger places a copy of the current one at the tip, drags a placed one and,
// with the grip held, deletes one; the radial sizes and dictation; the tablet menu's rows,
// their selection and deletion behind a confirmation; with one project, with an attached
// bound one and with the attached one current.
#include "support/ToolSessionPointing.h"

#include "configsettings/ConfigManager.h"
#include "foundation/labelmanager/LabelManager.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/Project.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "toolchain/tools/labeltool/LabelDictation.h"
#include "toolchain/tools/labeltool/LabelToolLogic.h"
#include "toolchain/tools/labeltool/LabelToolMenuHandler.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VoicePrompt.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);
constexpr int kTrigger = Qe::VR::IController::Trigger;
constexpr int kGrip = Qe::VR::IController::Grip;
constexpr int kPad = Qe::VR::IController::Touchpad;

class LabelToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
    }
    VeTest::ToolSession& S() { return *m_session; }
    LabelManager& Manager() { return *S().Current()->GetLabelManager(); }
    LabelToolLogic& Logic(int hand) { return *S().Find<LabelToolLogic>(hand); }
    glm::vec3 TipInProject(int hand)
    {
        return S().Current()->GetTransformation()->WorldToLocal(S().ExpectedTip(hand));
    }
    // The current project with the label texts "a", "b" and "c", the tool in both hands.
    bool Ready()
    {
        if (!S().Ready())
            return false;
        S().SelectTool("LabelTool");
        VoxelProject* project = S().Current();
        if (!project || !project->GetLabelManager() || !S().Find<LabelToolLogic>(kPrimary))
            return false;
        ProjectIO::Project file = project->GetProjectFile();
        for (const char* text : {"a", "b", "c"})
            file.CreateLabel(file.GetCurrentExperiment(), text);
        Manager().LoadLabelsFromDB();
        Manager().SetCurrentLabelIndex(0);
        S().Frames(1);
        return Manager().GetAvailableLabels() == std::vector<std::string>{"a", "b", "c"};
    }
    // The placed-label records of the store.
    std::vector<std::string> StoredInstances()
    {
        ProjectIO::DBAccessor db = S().Current()->GetProjectFile().GetDBAccessor();
        std::vector<std::string> keys;
        for (ProjectIO::DBIterator it = db.Seek(db.GetExperiment() + "::labelInstancesScaled::");
             it.Valid(); it.Next())
            keys.push_back(it.GetKey());
        return keys;
    }
    // Chooses the prompt's option that reads `label` on screen, as the prompt view sends it.
    bool AnswerPrompt(const std::string& label) { return VeTest::AnswerPrompt(S(), label); }
    void Act(LabelToolMenuHandler& menu, const char* action, const std::string& argument)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.argument = argument;
        menu.OnEvent(event);
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_P(LabelToolSession, TheTriggerPlacesDragsAndWithTheGripDeletesALabel)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_TRUE(Ready());
    // Place a copy of "a" at the tip.
    S().Pose(kPrimary, kHand);
    S().Frames(1);
    const glm::vec3 tip = TipInProject(kPrimary);
    S().Click(kPrimary, kTrigger);
    std::vector<LabelManager::PlacedLabelInfo> placed = Manager().GetPlacedLabels();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].text, "a");
    EXPECT_LT(glm::distance(placed[0].position, tip), 1e-4f);
    ITransformation* placement = S().Current()->GetTransformation();
    EXPECT_NEAR(placed[0].scale,
                Logic(kPrimary).GetLabelScale() * placement->GetNormalisedScale() /
                    placement->GetScale(),
                1e-7f);
    std::vector<std::string> stored = StoredInstances();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_NE(stored[0].find("labelInstancesScaled::a"), std::string::npos) << stored[0];

    // Hovered after a frame; a press and a move of 5 cm drag it, the release stores it there.
    S().Frames(1);
    EXPECT_TRUE(Logic(kPrimary).HasHoveredLabel());
    S().Press(kPrimary, kTrigger);
    EXPECT_TRUE(Logic(kPrimary).IsDragging());
    S().Pose(kPrimary, kHand + glm::vec3(0.05f, 0.0f, 0.0f));
    S().Frames(2);
    const glm::vec3 moved = TipInProject(kPrimary);
    S().Release(kPrimary, kTrigger);
    EXPECT_FALSE(Logic(kPrimary).IsDragging());
    placed = Manager().GetPlacedLabels();
    ASSERT_EQ(placed.size(), 1u) << "the release of a drag places nothing";
    EXPECT_LT(glm::distance(placed[0].position, moved), 1e-4f);
    const std::vector<std::string> after = StoredInstances();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], stored[0]) << "the record follows the label";

    // The other hand, grip held, releases the trigger 1 cm from it: it goes.
    S().Pose(kSecondary, kHand + glm::vec3(0.05f, 0.0f, 0.01f));
    S().Frames(1);
    S().Press(kSecondary, kGrip);
    EXPECT_TRUE(Logic(kSecondary).IsDeleteMode());
    EXPECT_EQ(S().ActiveTool(kSecondary)->GetButtonLabelState(), 1);
    S().Click(kSecondary, kTrigger);
    S().Release(kSecondary, kGrip);
    EXPECT_TRUE(Manager().GetPlacedLabels().empty());
    EXPECT_TRUE(StoredInstances().empty());

    // The radial sizes stay within 0 to 7.
    for (int i = 0; i < 6; ++i)
        Logic(kPrimary).IncreaseSize();
    EXPECT_EQ(Logic(kPrimary).GetSizeStep(), LabelToolLogic::kMaxSizeStep);
    for (int i = 0; i < 9; ++i)
        Logic(kPrimary).DecreaseSize();
    EXPECT_EQ(Logic(kPrimary).GetSizeStep(), 0);
    EXPECT_EQ(Logic(kPrimary).GetLabelScale(), 0.0f);
}

TEST_P(LabelToolSession, TheDialStepsThroughTheTexts)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_TRUE(Ready());
    // The thumb lands on the pad and circles counter-clockwise, a few degrees a frame.
    const auto at = [](float degrees)
    {
        const float r = glm::radians(degrees);
        return glm::vec2(0.8f * std::cos(r), 0.8f * std::sin(r));
    };
    float angle = 10.0f;
    S().Axis(kPrimary, at(angle));
    S().Touch(kPrimary, kPad);
    // Counter-clockwise until the index moved once: the previous text ("c", wrapping).
    for (int i = 0; i < 60 && Manager().GetCurrentLabelIndex() == 0; ++i)
    {
        angle += 5.0f;
        S().Axis(kPrimary, at(angle));
        S().Frames(1);
    }
    EXPECT_EQ(Manager().GetCurrentLabelText(), "c");
    // Back clockwise: the next text again.
    for (int i = 0; i < 60 && Manager().GetCurrentLabelIndex() == 2; ++i)
    {
        angle -= 5.0f;
        S().Axis(kPrimary, at(angle));
        S().Frames(1);
    }
    EXPECT_EQ(Manager().GetCurrentLabelText(), "a");
    S().Untouch(kPrimary, kPad);
}

TEST_P(LabelToolSession, TheMenuListsSelectsAndDeletesTextsAndDictationAddsOne)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_TRUE(Ready());
    // Chosen through the menus, so that each hand's tool menu shows the tool's menu.
    S().GetCore().GetMenuStateMachine()->SetTool(true, "LabelTool");
    S().GetCore().GetMenuStateMachine()->SetTool(false, "LabelTool");
    S().Frames(1);
    auto* menu = S().Find<LabelToolMenuHandler>(kPrimary);
    ASSERT_NE(menu, nullptr);
    // The menu the hand shows (the hand menu owns it).
    GuiElement* root = menu->GetMenuRoot();
    ASSERT_NE(root, nullptr);
    auto* list = dynamic_cast<ScrollWindow*>(root->FindChild("labels_list_container"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetChildCount(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const std::vector<LayoutRule>& rules = list->GetChild(i)->GetLayoutRules();
        const auto top =
            std::find_if(rules.begin(), rules.end(),
                         [](const LayoutRule& r) { return r.kind == LayoutRule::Top; });
        ASSERT_NE(top, rules.end()) << i;
        EXPECT_EQ(top->unit, int(LayoutRule::Pt));
        EXPECT_EQ(top->value, 90.0f * float(i)) << i;
        auto* text = dynamic_cast<Label*>(list->GetChild(i)->FindChild("label_text"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText(), std::string(1, char('a' + i)));
    }
    EXPECT_EQ(list->GetContentLength(), 270.0f);
    EXPECT_EQ(list->GetSnapInterval(), 90.0f);
    // Without torch mode the add button is off and the help text points to the 2-D interface.
    auto* help = dynamic_cast<Label*>(root->FindChild("label_text"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->GetText().rfind("Add labels from the 2D interface", 0), 0u) << help->GetText();

    // A row selects its text and marks both hands; bad rows are ignored with a warning.
    Act(*menu, "select_label", "2");
    EXPECT_EQ(Manager().GetCurrentLabelIndex(), 2);
    EXPECT_EQ(Manager().GetAreMenusDirty(), std::make_pair(true, true));
    for (const char* bad : {"x", "3", "-1", "1x", "", "99999999999"})
    {
        Act(*menu, "select_label", bad);
        Act(*menu, "delete_label", bad);
        EXPECT_EQ(Manager().GetCurrentLabelIndex(), 2) << bad;
    }
    const std::vector<std::string> calls = S().Log().Calls();
    EXPECT_GE(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call)
                            { return call.find("The label row") != std::string::npos; }),
              12);
    S().Frames(1);

    // Deleting the text before the current one asks first; the same text stays current.
    Act(*menu, "delete_label", "0");
    S().Frames(1);
    ASSERT_TRUE(AnswerPrompt("Cancel"));
    EXPECT_EQ(Manager().GetAvailableLabelsSize(), 3);
    Act(*menu, "delete_label", "0");
    S().Frames(1);
    ASSERT_TRUE(AnswerPrompt("Delete"));
    EXPECT_EQ(Manager().GetAvailableLabels(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(Manager().GetCurrentLabelText(), "c");
    // The hand's list followed at its update (the prompt's answer ran frames).
    EXPECT_EQ(list->GetChildCount(), 2u);
    EXPECT_EQ(Manager().GetAreMenusDirty().first, false);

    // Dictation through the voice prompt: the filtered text becomes the current label.
    VoicePrompt* prompt = S().GetCore().GetVoicePrompt();
    ASSERT_NE(prompt, nullptr);
    DictateNewLabel(S().ActiveTool(kPrimary)->GetHost());
    S().Frames(1);
    ASSERT_TRUE(prompt->GetIsShown());
    EXPECT_EQ(prompt->GetTitle().rfind("Dictate new label:", 0), 0u) << prompt->GetTitle();
    prompt->SetText(FilterLabelText("a.b:c"));
    ASSERT_TRUE(AnswerPrompt("Save"));
    // The store orders the texts by the second each was made in, then by text.
    std::vector<std::string> texts = Manager().GetAvailableLabels();
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"abc", "b", "c"}));
    EXPECT_EQ(Manager().GetCurrentLabelText(), "abc");

    // A project closed while the confirmation waits: its "Delete" touches nothing.
    Act(*menu, "delete_label", "1");
    S().Frames(1);
    S().GetCore().CloseProjects();
    S().Frames(1);
    EXPECT_TRUE(AnswerPrompt("Delete"));
}

INSTANTIATE_TEST_SUITE_P(Projects, LabelToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
