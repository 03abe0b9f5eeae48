// The decorator tool in the engine, held by simulated hands: two clicks store an arrow or a
// box of the dial's thickness in the scene's colour, a second click held 0.75 s abandons the
// placement with a pulse, the grip marks and a press deletes, and the menu's prompts keep
// everything on "Cancel"; with one project, an attached bound one and the attached one current.
#include "support/ToolSession.h"

#include "qeframework/qegui/GuiElement.h"

#include "foundation/decoratortoolmanager/DecoratorToolManager.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/DBHelpers.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qegui/Label.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/decoratortool/DecoratorToolLogic.h"
#include "toolchain/tools/decoratortool/DecoratorToolMenuHandler.h"
#include "toolchain/tools/decoratortool/DecoratorToolScene.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
constexpr int kPrimary = 1;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);
const glm::vec3 kStep(0.06f, 0.02f, 0.0f);

class DecoratorToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
    }
    VeTest::ToolSession& S() { return *m_session; }
    DecoratorToolLogic* Logic() { return S().Find<DecoratorToolLogic>(kPrimary); }
    DecoratorToolScene* Scene() { return S().Find<DecoratorToolScene>(kPrimary); }
    DecoratorToolManager& Manager() { return *S().Current()->GetDecoratorToolManager(); }
    glm::vec3 TipInProject()
    {
        return S().Current()->GetTransformation()->WorldToLocal(S().ExpectedTip(kPrimary));
    }
    void Click()
    {
        S().Press(kPrimary, Qe::VR::IController::Trigger);
        S().Release(kPrimary, Qe::VR::IController::Trigger);
    }
    // A placement from the hand's start to a point beside it; the two tips it used.
    std::pair<glm::vec3, glm::vec3> Place()
    {
        S().Pose(kPrimary, kHand);
        const glm::vec3 first = TipInProject();
        Click();
        S().Pose(kPrimary, kHand + kStep);
        const glm::vec3 second = TipInProject();
        Click();
        return {first, second};
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_P(DecoratorToolSession, TwoClicksStoreAnArrowAndABoxOfTheDialsThickness)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("DecoratorTool");
    ASSERT_NE(Logic(), nullptr);
    ASSERT_NE(Scene(), nullptr);
    ASSERT_EQ(S().Current(), GetParam().attachedCurrent ? S().Attached() : S().Project());
    EXPECT_FLOAT_EQ(Scene()->GetThickness(), 0.0104f);
    const float scale = S().Current()->GetTransformation()->GetScale();

    const auto [head, tail] = Place();
    const DecoratorToolManager::ArrowList arrows = Manager().GetArrowContainer();
    ASSERT_EQ(arrows.size(), 1u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(arrows[0].a[i], head[i], 1e-4f);
        EXPECT_NEAR(arrows[0].b[i], tail[i], 1e-4f);
    }
    // The thickness goes in project units.
    EXPECT_NEAR(std::max(arrows[0].aRadius, arrows[0].bRadius), 0.0104f / scale, 1e-4f / scale);
    EXPECT_EQ(arrows[0].color, glm::ivec4(240, 0, 15, 255));
    EXPECT_EQ(Logic()->GetState(), DecoratorToolLogic::ArrowIdle);
    // Stored in the current project's own store.
    EXPECT_EQ(ReadDBInt(S().Current()->GetProjectFile().GetDBAccessor(), "m_arrow_count", 0), 1);

    // Colour 3 and box mode: the next placement is a green box.
    Scene()->SetColorIndex(3);
    EXPECT_EQ(Scene()->GetColor(), glm::ivec4(0, 240, 15, 255));
    EXPECT_EQ(Scene()->GetAlternativeColor().a, 100);
    Logic()->ToggleMode();
    EXPECT_EQ(Logic()->GetState(), DecoratorToolLogic::BoxIdle);
    Place();
    const DecoratorToolManager::BoxList boxes = Manager().GetBoxContainer();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].color, glm::ivec4(0, 240, 15, 255));

    // A touch-pad press names what the radial buttons do next.
    auto* radial = S().Find<HexaRadialMenuComponent>(kPrimary);
    ASSERT_NE(radial, nullptr);
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(2)), "Box Mode");
    EXPECT_TRUE(Logic()->IsBoxMode());
    S().Press(kPrimary, Qe::VR::IController::Touchpad);
    S().Release(kPrimary, Qe::VR::IController::Touchpad);
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(0)), "Hide Decorations");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(2)), "Arrow Mode");
}

TEST_P(DecoratorToolSession, HoldingTheSecondClickAbandonsWithAPulse)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("DecoratorTool");
    ASSERT_NE(Logic(), nullptr);
    S().Pose(kPrimary, kHand);
    Click();
    EXPECT_EQ(Logic()->GetState(), DecoratorToolLogic::ArrowPlacing);
    EXPECT_TRUE(Scene()->IsPlacingArrow());
    const size_t pulses = S().Pulses(kPrimary).size();
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    for (int i = 0; i < 200 && Logic()->IsHolding(); ++i)
        S().Frames(1);
    // The back end hands the pulse to the runtime in the next frame.
    S().Frames(1);
    EXPECT_FALSE(Logic()->IsHolding());
    EXPECT_EQ(Logic()->GetState(), DecoratorToolLogic::ArrowIdle);
    EXPECT_FALSE(Scene()->IsPlacingArrow());
    const std::vector<uint16_t> after = S().Pulses(kPrimary);
    ASSERT_GT(after.size(), pulses);
    EXPECT_EQ(after.back(), 2000);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_TRUE(Manager().GetArrowContainer().empty());
}

TEST_P(DecoratorToolSession, TheGripMarksAndAPressDeletesTheMarked)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("DecoratorTool");
    ASSERT_NE(Logic(), nullptr);
    const auto placed = Place();
    ASSERT_EQ(Manager().GetArrowContainer().size(), 1u);
    // The grip enters selection; the tip on the arrow's head marks it; a press deletes it.
    S().Pose(kPrimary, kHand);
    S().Press(kPrimary, Qe::VR::IController::Grip);
    EXPECT_EQ(Logic()->GetState(), DecoratorToolLogic::SelectingFromArrow);
    S().Frames(1);
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_TRUE(Manager().GetArrowContainer().empty());
    S().Release(kPrimary, Qe::VR::IController::Grip);
    EXPECT_EQ(Logic()->GetState(), DecoratorToolLogic::ArrowIdle);
    (void)placed;
}

TEST_P(DecoratorToolSession, TheMenuChangesModeAndColourAndItsPromptsKeepOnCancel)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("DecoratorTool");
    auto* menu = S().Find<DecoratorToolMenuHandler>(kPrimary);
    ASSERT_NE(menu, nullptr);
    // The test holds the menu the hand menu would own.
    const std::unique_ptr<GuiElement> root(menu->LoadMenu());
    ASSERT_NE(root, nullptr);
    Place();
    Qe::BasicEvents::GUIAction action;
    action.action = "select_decorator_color";
    for (const char* bad : {"", "8", "-1", "x"})
    {
        action.argument = bad;
        menu->OnEvent(action);
    }
    EXPECT_EQ(Scene()->GetColorIndex(), 0);
    action.argument = "4";
    menu->OnEvent(action);
    EXPECT_EQ(Scene()->GetColorIndex(), 4);
    EXPECT_EQ(menu->GetShownColorIndex(), 4);
    action.action = "select_decorator_mode";
    action.argument = "1";
    menu->OnEvent(action);
    EXPECT_TRUE(Logic()->IsBoxMode());
    EXPECT_EQ(Logic()->GetState(), DecoratorToolLogic::BoxIdle);

    // "Cancel" keeps the arrow; "Delete" removes it.
    MenuStateMachine* menus = S().GetCore().GetMenuStateMachine();
    ASSERT_NE(menus, nullptr);
    for (const char* option : {"promptOption1", "promptOption2"})
    {
        action.action = "arrows_clear";
        action.argument.clear();
        menu->OnEvent(action);
        ASSERT_NE(menus->GetPromptRoot(), nullptr);
        auto* title = dynamic_cast<Label*>(menus->GetPromptRoot()->FindChild("promptTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetText(), "Delete all arrows?");
        Qe::BasicEvents::GUIAction answer;
        answer.action = option;
        S().GetCore().GetEventManager()->Dispatch(answer,
                                                  VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
        S().Frames(3);
        EXPECT_EQ(Manager().GetArrowContainer().size(),
                  std::string(option) == "promptOption1" ? 1u : 0u)
            << option;
    }
}

TEST_P(DecoratorToolSession, OnlyATouchLongerThanAThirdOfASecondTurnsTheDial)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("DecoratorTool");
    ASSERT_NE(Scene(), nullptr);
    // About 0.1 s: the touch stays with the radial menu.
    S().Touch(kPrimary, Qe::VR::IController::Touchpad);
    S().Frames(8);
    EXPECT_FALSE(Scene()->IsDialTouchTaken());
    S().Untouch(kPrimary, Qe::VR::IController::Touchpad);
    EXPECT_FLOAT_EQ(Scene()->GetThickness(), 0.0104f);
    // Held longer, the dial takes it.
    S().Touch(kPrimary, Qe::VR::IController::Touchpad);
    S().Frames(40);
    EXPECT_TRUE(Scene()->IsDialTouchTaken());
    S().Untouch(kPrimary, Qe::VR::IController::Touchpad);
    EXPECT_FALSE(Scene()->IsDialTouchTaken());
}

INSTANTIATE_TEST_SUITE_P(Projects, DecoratorToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
