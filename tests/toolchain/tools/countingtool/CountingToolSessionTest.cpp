// The counting tool in the engine, held by simulated hands: trigger presses place, recolour
// and erase points of the current project, the grip holds the eraser, a held trigger sweeps,
// and the controller's screen shows the colour and its count; with one project, with an
// attached bound one and with the attached one current.
#include "support/ToolSessionPointing.h"

#include "configsettings/ConfigManager.h"
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "hud/HUD.h"
#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/ConfirmationPrompt.h"
#include "menustates/MenuStateMachine.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qetexture/FBO.h"
#include "studio/ConfettiManager.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/countingtool/CountingToolLogic.h"
#include "toolchain/tools/countingtool/CountingToolMenuHandler.h"
#include "toolchain/tools/countingtool/CountingToolScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
const glm::vec3 kHand(0.137f, 1.262f, -0.418f);
// Hand positions 5 cm apart along the room's x axis.
const glm::vec3 kStep(0.05f, 0.0f, 0.0f);

Raster ExpectedScreen(const std::vector<std::string>& lines)
{
    TabletScreen screen;
    screen.Init();
    screen.Begin();
    for (size_t i = 0; i < lines.size(); ++i)
        screen.DrawText(lines[i], glm::vec2(10.0f, 30.0f + 30.0f * float(i)), "Regular");
    screen.End();
    return VeTest::ReadTarget(*screen.GetTarget());
}

class CountingToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
    }
    VeTest::ToolSession& S() { return *m_session; }
    CountingToolScene* Scene(int hand)
    {
        std::shared_ptr<Tool> tool = S().ActiveTool(hand);
        return tool ? dynamic_cast<CountingToolScene*>(tool->GetScene()) : nullptr;
    }
    CountingPointManager& Manager() { return *S().Current()->GetCountingPointManager(); }
    glm::vec3 TipInProject(int hand)
    {
        return S().Current()->GetTransformation()->WorldToLocal(S().ExpectedTip(hand));
    }
    void ExpectScreen(int hand, const std::vector<std::string>& lines, const glm::ivec3& color,
                      const std::string& name)
    {
        const Raster screen = S().ScreenPixels(hand, name);
        ASSERT_TRUE(screen.Valid()) << name;
        const auto [differing, colored] =
            VeTest::CompareScreens(screen, ExpectedScreen(lines), color);
        EXPECT_EQ(differing, 0) << name;
        EXPECT_GT(colored, 20) << name;
    }
    // Chooses the prompt's option that reads `label` on screen, as the prompt view sends it.
    bool AnswerPrompt(const std::string& label) { return VeTest::AnswerPrompt(S(), label); }
    // Chooses a radial button with the thumb: the press opens the menu, the release selects
    // the button under the thumb.
    void SelectRadial(int hand, int button)
    {
        static const glm::vec2 kThumb[4] = {
            {0.5f, 0.7f}, {0.5f, -0.7f}, {-0.5f, 0.7f}, {-0.5f, -0.7f}};
        const char* mode =
            hand == kPrimary ? "primaryRadialMenuTouchpadMode" : "secondaryRadialMenuTouchpadMode";
        const bool was = ConfigManager::GetBoolVariable(mode);
        ConfigManager::SetBoolVariable(mode, true);
        S().Axis(hand, kThumb[button]);
        S().Press(hand, Qe::VR::IController::Touchpad);
        S().Frames(2);
        S().Release(hand, Qe::VR::IController::Touchpad);
        S().Axis(hand, glm::vec2(0.0f));
        S().Frames(1);
        ConfigManager::SetBoolVariable(mode, was);
    }
    HexaRadialMenuComponent* Radial(int hand)
    {
        std::shared_ptr<Tool> tool = S().ActiveTool(hand);
        return tool ? tool->Find<HexaRadialMenuComponent>() : nullptr;
    }
    std::string HudText()
    {
        HUD* hud = S().GetCore().GetHUD();
        GuiElement* document = hud ? hud->GetDocument() : nullptr;
        auto* label = document ? dynamic_cast<Label*>(document->FindChild("HudText")) : nullptr;
        return label ? label->GetText() : std::string("(none)");
    }
    // Holds the trigger in the eraser until the sweep starts.
    void HoldUntilSweeping(int hand)
    {
        S().Press(hand, Qe::VR::IController::Trigger);
        auto* logic = S().Find<CountingToolLogic>(hand);
        ASSERT_NE(logic, nullptr);
        for (int i = 0;
             i < 2000 && logic->GetEraseHoldTime() < CountingToolLogic::kHoldEraseSeconds; ++i)
            S().Frames(1);
        ASSERT_GE(logic->GetEraseHoldTime(), CountingToolLogic::kHoldEraseSeconds);
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_P(CountingToolSession, TheTriggerCountsRecoloursAndErasesAtTheTip)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CountingTool");
    ASSERT_NE(Scene(kPrimary), nullptr);
    ASSERT_NE(Scene(kSecondary), nullptr);
    VoxelProject* current = S().Current();
    ASSERT_NE(current, nullptr);
    ASSERT_EQ(current, GetParam().attachedCurrent ? S().Attached() : S().Project());
    ASSERT_NE(current->GetCountingPointManager(), nullptr);
    ExpectScreen(kPrimary, {"<c#a0a010ff>Color:</c> Red", "<c#a0a010ff>Count:</c> 0"},
                 {0xa0, 0xa0, 0x10}, "fresh");

    // Three presses 5 cm apart: three Red points at the tips, in project coordinates.
    std::vector<glm::vec3> tips;
    for (int i = 0; i < 3; ++i)
    {
        S().Pose(kPrimary, kHand + float(i) * kStep);
        tips.push_back(TipInProject(kPrimary));
        S().Click(kPrimary, Qe::VR::IController::Trigger);
    }
    std::vector<CountingPointManager::ColorPoint> points = Manager().GetCountPointList();
    ASSERT_EQ(points.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(points[i].color, 0);
        EXPECT_LT(glm::distance(points[i].position, tips[i]), 1e-3f) << i;
    }
    ExpectScreen(kPrimary, {"<c#a0a010ff>Color:</c> Red", "<c#a0a010ff>Count:</c> 3"},
                 {0xa0, 0xa0, 0x10}, "three");
    // The store holds them divided by the voxel size of the counting project.
    const VeTest::ToolSessionOptions defaults;
    const glm::vec3 voxel =
        GetParam().attachedCurrent ? defaults.attachedVoxelSize : defaults.voxelSize;
    ProjectIO::DBAccessor db = current->GetProjectFile().GetDBAccessor();
    for (size_t i = 0; i < 3; ++i)
    {
        std::string raw;
        ASSERT_TRUE(db.GetRaw(
            db.GetExperiment() + "::countingPoints::" + std::to_string(points[i].uniqueID), raw))
            << i;
        ASSERT_EQ(raw.size(), 20u);
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        std::memcpy(xyz, raw.data(), sizeof xyz);
        const glm::vec3 stored(xyz[0], xyz[1], xyz[2]);
        EXPECT_LT(glm::distance(stored, tips[i] / voxel), 1e-3f) << i;
    }
    // Only the counting project changed.
    VoxelProject* other = current == S().Project() ? S().Attached() : S().Project();
    if (other && other->GetCountingPointManager())
    {
        EXPECT_EQ(other->GetCountingPointManager()->GetTotalCount(), 0);
    }

    // The other hand counts in Green; a press 1 cm from a Red point recolours it in place.
    Scene(kSecondary)->SetColor(3);
    S().Pose(kSecondary, kHand + glm::vec3(0.0f, 0.0f, 0.01f));
    S().Click(kSecondary, Qe::VR::IController::Trigger);
    EXPECT_EQ(Manager().GetTotalCount(), 3);
    EXPECT_EQ(Manager().GetCountMap()[3], 1);
    EXPECT_EQ(Manager().GetCountMap()[0], 2);
    ExpectScreen(kSecondary, {"<c#a0a010ff>Color:</c> Green", "<c#a0a010ff>Count:</c> 1"},
                 {0xa0, 0xa0, 0x10}, "green");

    // Grip held: the eraser, shown on the screen; a press at the second point erases it.
    S().Pose(kPrimary, kHand + kStep);
    S().Press(kPrimary, Qe::VR::IController::Grip);
    EXPECT_EQ(Scene(kPrimary)->GetColorIndex(), CountingToolScene::kEraser);
    ExpectScreen(kPrimary, {"<c#aa2222ff>ERASER MODE</c>"}, {0xaa, 0x22, 0x22}, "eraser");
    S().Click(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_EQ(Manager().GetTotalCount(), 2);
    S().Release(kPrimary, Qe::VR::IController::Grip);
    EXPECT_EQ(Scene(kPrimary)->GetColorIndex(), 0);
    ExpectScreen(kPrimary, {"<c#a0a010ff>Color:</c> Red", "<c#a0a010ff>Count:</c> 1"},
                 {0xa0, 0xa0, 0x10}, "restored");
}

TEST_P(CountingToolSession, ThePictureShowsThePointsAtTheirProjections)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CountingTool");
    std::vector<glm::vec3> worlds;
    for (int i = 0; i < 3; ++i)
    {
        S().Pose(kPrimary, kHand + float(i) * kStep);
        S().Frames(1);
        worlds.push_back(S().ExpectedTip(kPrimary));
        S().Click(kPrimary, Qe::VR::IController::Trigger);
    }
    ASSERT_EQ(Manager().GetTotalCount(), 3);
    // The hand away, the camera 40 cm in front of the middle point.
    S().Pose(kPrimary, kHand + glm::vec3(0.0f, -0.5f, 0.3f));
    const glm::vec3 target = S().ToTracking(worlds[1]);
    S().LookAt(target + glm::vec3(0.0f, 0.05f, 0.4f), target);
    const glm::ivec2 size(160, 120);
    const Raster picture = S().Picture(size, "counting_points");
    ASSERT_TRUE(picture.Valid());
    // Red pixels (the points' colour) near each point's projection, and none far from all.
    const auto red = [&](int x, int y)
    {
        const uint8_t* p = picture.GetScanLinePtr(y, 0, false) + 3 * x;
        return p[0] > 120 && p[1] < 90 && p[2] < 90;
    };
    std::vector<glm::vec2> at;
    for (const glm::vec3& world : worlds)
    {
        const glm::vec3 pixel = S().PicturePixel(world, size);
        ASSERT_GT(pixel.z, 0.0f);
        at.emplace_back(pixel);
    }
    std::vector<int> near(at.size(), 0);
    int far = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
        {
            if (!red(x, y))
                continue;
            bool close = false;
            for (size_t i = 0; i < at.size(); ++i)
                if (glm::distance(glm::vec2(float(x), float(y)), at[i]) <= 8.0f)
                {
                    ++near[i];
                    close = true;
                }
            far += close ? 0 : 1;
        }
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_GT(near[i], 0) << i << " at " << at[i].x << ", " << at[i].y;
    EXPECT_EQ(far, 0);
}

TEST_P(CountingToolSession, AHeldEraserSweepsThePointsTheTipPasses)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CountingTool");
    for (int i = 0; i < 3; ++i)
    {
        S().Pose(kPrimary, kHand + float(i) * kStep);
        S().Click(kPrimary, Qe::VR::IController::Trigger);
    }
    ASSERT_EQ(Manager().GetTotalCount(), 3);

    // The eraser held away from the points first; then the tip passes the first two.
    S().Pose(kPrimary, kHand - kStep);
    S().Press(kPrimary, Qe::VR::IController::Grip);
    HoldUntilSweeping(kPrimary);
    EXPECT_EQ(Manager().GetTotalCount(), 3);
    for (int i = 0; i <= 12; ++i)
        S().Pose(kPrimary, kHand - kStep + float(i) * 0.01f * glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Manager().GetTotalCount(), 1);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    S().Release(kPrimary, Qe::VR::IController::Grip);
    EXPECT_EQ(S().Find<CountingToolLogic>(kPrimary)->GetEraseHoldTime(), 0.0f);
    EXPECT_EQ(Manager().GetTotalCount(), 1);
}

TEST_P(CountingToolSession, TheMenuSetsTheColourAndKeepsTheOtherHandInStep)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // Chosen through the menus, so that each hand's tool menu shows the tool's menu.
    MenuStateMachine* menus = S().GetCore().GetMenuStateMachine();
    ASSERT_NE(menus, nullptr);
    menus->SetTool(true, "CountingTool");
    menus->SetTool(false, "CountingTool");
    S().Frames(1);
    auto* right = S().Find<CountingToolMenuHandler>(kPrimary);
    auto* left = S().Find<CountingToolMenuHandler>(kSecondary);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    // The menus the hands show (the hand menus own them).
    GuiElement* rightMenu = right->GetMenuRoot();
    GuiElement* leftMenu = left->GetMenuRoot();
    ASSERT_NE(rightMenu, nullptr);
    ASSERT_NE(leftMenu, nullptr);
    auto* radio = dynamic_cast<RadioButton*>(rightMenu->FindChild("count_color_radio_button"));
    auto* leftShow = dynamic_cast<Button*>(leftMenu->FindChild("show_counting_points_checkbox"));
    auto* rightShow = dynamic_cast<Button*>(rightMenu->FindChild("show_counting_points_checkbox"));
    ASSERT_NE(radio, nullptr);
    ASSERT_NE(leftShow, nullptr);
    ASSERT_NE(rightShow, nullptr);
    EXPECT_EQ(radio->GetCount(), 7);
    EXPECT_EQ(radio->GetSelectedIndex(), 0);
    EXPECT_TRUE(leftShow->IsChecked());
    S().Frames(1);

    Qe::BasicEvents::GUIAction color;
    color.action = "select_count_color";
    color.argument = "3";
    right->OnEvent(color);
    EXPECT_EQ(Scene(kPrimary)->GetColorIndex(), 3);
    EXPECT_EQ(Scene(kSecondary)->GetColorIndex(), 0);
    // Malformed and out-of-range colours are ignored with a warning.
    for (const char* bad : {"abc", "7", "-1", "3.5", "99999999999"})
    {
        color.argument = bad;
        right->OnEvent(color);
        EXPECT_EQ(Scene(kPrimary)->GetColorIndex(), 3) << bad;
    }
    const std::vector<std::string> calls = S().Log().Calls();
    EXPECT_GE(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call)
                            { return call.find("The counting colour") != std::string::npos; }),
              5);

    // While the grip holds the eraser the radio shows the colour it returns to.
    S().Press(kPrimary, Qe::VR::IController::Grip);
    Manager().SetAreMenusDirty({true, true});
    S().Frames(1);
    EXPECT_EQ(Scene(kPrimary)->GetColorIndex(), CountingToolScene::kEraser);
    EXPECT_EQ(radio->GetSelectedIndex(), 3);
    S().Release(kPrimary, Qe::VR::IController::Grip);
    S().Frames(1);
    EXPECT_EQ(Manager().GetAreMenusDirty(), std::make_pair(false, false));

    // A right-hand switch marks the left menu only, which shows it after the next frame.
    Qe::BasicEvents::GUIAction show;
    show.action = "show_counting_points";
    show.checked = false;
    right->OnEvent(show);
    EXPECT_FALSE(Manager().GetShowCount());
    EXPECT_EQ(Manager().GetAreMenusDirty(), std::make_pair(false, true));
    EXPECT_TRUE(rightShow->IsChecked()) << "the right menu is not refreshed from here";
    S().Frames(1);
    EXPECT_FALSE(leftShow->IsChecked());
    EXPECT_TRUE(rightShow->IsChecked());
    EXPECT_EQ(Manager().GetAreMenusDirty(), std::make_pair(false, false));
}

TEST_P(CountingToolSession, TheAutomatedAndProofreadTabsThroughTheMenus)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    MenuStateMachine* menus = S().GetCore().GetMenuStateMachine();
    ASSERT_NE(menus, nullptr);
    menus->SetTool(true, "CountingTool");
    menus->SetTool(false, "CountingTool");
    S().Frames(1);
    auto* right = S().Find<CountingToolMenuHandler>(kPrimary);
    ASSERT_NE(right, nullptr);
    GuiElement* menu = right->GetMenuRoot();
    ASSERT_NE(menu, nullptr);
    const auto act = [&](const char* name, const std::string& argument = "", float value = 0.0f)
    {
        Qe::BasicEvents::GUIAction action;
        action.action = name;
        action.argument = argument;
        action.valueA = value;
        right->OnEvent(action);
    };
    const auto text = [&](const char* name)
    {
        auto* label = dynamic_cast<Label*>(menu->FindChild(name));
        return label ? label->GetText() : std::string("(none)");
    };
    // The store's kernel is in physical units: the (x, y) length of the voxel size.
    const glm::vec3 voxel = S().Current()->GetProjectFile().GetVoxelSize();
    const float d = glm::length(glm::vec2(voxel));
    ConfigManager::SetFloatVariable("autoCountKernel", 0.5f * d);
    ConfigManager::SetIntVariable("autoCountChn", 3);
    act("automatedTab");
    EXPECT_EQ(right->GetCurrentTab(), 1);
    EXPECT_TRUE(menu->FindChild("automatedTabContent")->IsVisible());
    EXPECT_FALSE(menu->FindChild("manualTabContent")->IsVisible());
    // After a frame the current tab is "Background", the others "Transparent".
    S().Frames(1);
    const auto shade = [](const char* variable)
    {
        GuiElement probe;
        probe.GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable(variable));
        return probe.GetRenderProxy().GetColor();
    };
    ASSERT_NE(shade("Transparent"), shade("FaintBackground"));
    for (const auto& [tab, colour] :
         {std::pair{"manualTab", "Transparent"}, std::pair{"automatedTab", "Background"},
          std::pair{"proofreadTab", "Transparent"}})
    {
        ASSERT_NE(menu->FindChild(tab), nullptr) << tab;
        EXPECT_EQ(menu->FindChild(tab)->GetRenderProxy().GetColor(), shade(colour)) << tab;
    }
    EXPECT_EQ(text("kernel_value"), "1");
    EXPECT_NEAR(ConfigManager::GetFloatVariable("autoCountKernel"), d, 1e-5f);
    ConfigManager::SetFloatVariable("autoCountKernel", 100.0f * d);
    act("automatedTab");
    EXPECT_EQ(text("kernel_value"), "60");
    // The slider's value, not its whole part, times the voxel length.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [value, kernel, shown] :
         {std::tuple{7.6f, 7.6f, "7"}, std::tuple{12.0f, 12.0f, "12"},
          std::tuple{nan, 60.0f, "60"}})
    {
        act("set_kernel_size", "", value);
        EXPECT_NEAR(ConfigManager::GetFloatVariable("autoCountKernel"), kernel * d, 1e-4f) << value;
        EXPECT_EQ(text("kernel_value"), shown) << value;
    }
    // A one-channel project: "autoCountChn" 3 selects its only channel.
    auto* channels = dynamic_cast<RadioButton*>(menu->FindChild("auto_channel_radio_button"));
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(S().Current()->GetChannelCount(), 1);
    EXPECT_EQ(channels->GetCount(), 1);
    EXPECT_EQ(channels->GetSelectedIndex(), 0);
    ASSERT_NE(channels->GetItemLabel(0), nullptr);
    EXPECT_EQ(channels->GetItemLabel(0)->GetText(), "Ch. 1");
    for (const char* bad : {"1", "-1", "x", "0x", "99999999999"})
    {
        act("select_count_chn", bad);
        act("select_count_res", bad == std::string("1") ? "2" : bad);
    }
    EXPECT_EQ(ConfigManager::GetIntVariable("autoCountChn"), 3);
    act("select_count_res", "0");
    EXPECT_TRUE(ConfigManager::GetBoolVariable("autoCountUseLowRes"));
    EXPECT_EQ(Manager().GetAreMenusDirty(), std::make_pair(false, true));

    // "Delete all counting points?": "Cancel" keeps them, "Delete" empties the store.
    S().Pose(kPrimary, kHand);
    S().Click(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_EQ(Manager().GetTotalCount(), 1);
    for (const char* answer : {"Cancel", "Delete"})
    {
        act("delete_all_points");
        S().Frames(1);
        ASSERT_TRUE(AnswerPrompt(answer)) << answer;
        EXPECT_EQ(Manager().GetTotalCount(), answer == std::string("Cancel") ? 1 : 0) << answer;
    }
    // The same action on another tab deletes nothing.
    act("manualTab");
    S().Click(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_EQ(Manager().GetTotalCount(), 1);
    act("delete_all_points");
    S().Frames(1);
    EXPECT_EQ(Manager().GetTotalCount(), 1);

    // Proofreading: the regions are made with stride 1, the whole volume read.
    act("proofreadTab");
    act("setup_proofread");
    CountProofreader* proof = S().Current()->GetCountProofreader();
    ASSERT_NE(proof, nullptr);
    EXPECT_EQ(proof->GetStride(), 1);
    EXPECT_EQ(text("proofread_stride_value"), "100.00");
    ConfigManager::ResetVariable("autoCountKernel");
    ConfigManager::ResetVariable("autoCountChn");
    ConfigManager::ResetVariable("autoCountUseLowRes");
}

TEST_P(CountingToolSession, APressReRecordsTheWorldStateKeyFrameUnderTheCursor)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CountingTool");
    KeyFrameManager* keys = S().GetCore().GetKeyFrameManager();
    ASSERT_NE(keys, nullptr);
    std::shared_ptr<ITrack> track = keys->GetKeyFrameTrack(1);
    ASSERT_NE(track, nullptr);
    // A world-state key frame without points under the cursor.
    track->AddKeyFrame(0, 1000, false);
    keys->SetAreKeyFramesActive(true);
    keys->SetTime(0, false);
    ASSERT_EQ(keys->GetKeyFrameTime(1).time, 0);

    S().Pose(kPrimary, kHand);
    S().Click(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_EQ(Manager().GetTotalCount(), 1);
    // A point added past the tool is not in the key frame; the pressed one is.
    Manager().InsertPoint(TipInProject(kPrimary) + glm::vec3(1.0f), 2);
    S().Frames(1);
    keys->SetTime(0, true);
    S().Frames(2);
    EXPECT_EQ(Manager().GetTotalCount(), 1);
    EXPECT_EQ(Manager().GetCountMap()[0], 1);
    keys->SetAreKeyFramesActive(false);
}

TEST_P(CountingToolSession, TheRadialMenuTogglesThePointsAndStepsThroughTheRegions)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CountingTool");
    S().Frames(1);
    HexaRadialMenuComponent* radial = Radial(kPrimary);
    ASSERT_NE(radial, nullptr);
    // Each toggle offers the opposite of what the manager shows.
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(0)), "Hide Counting Points");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(2)), "Show Points Outside ROI");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(1)), "");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(3)), "");
    // The bound attached project follows the toggles of the main one.
    VoxelProject* attached =
        GetParam().attached && !GetParam().attachedCurrent ? S().Attached() : nullptr;
    SelectRadial(kPrimary, 0);
    EXPECT_FALSE(Manager().GetShowCount());
    if (attached)
    {
        EXPECT_FALSE(attached->GetCountingPointManager()->GetShowCount());
    }
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(0)), "Show Counting Points");
    SelectRadial(kPrimary, 2);
    EXPECT_TRUE(Manager().GetShowOutsideROI());
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(2)), "Hide Points Outside ROI");
    SelectRadial(kPrimary, 0);
    EXPECT_TRUE(Manager().GetShowCount());
    // No trigger reached the logic through the radial menu.
    EXPECT_EQ(Manager().GetTotalCount(), 0);

    // Proofreading: the region buttons; past the last region the HUD says so and confetti
    // flies.
    for (int i = 0; i < 3; ++i)
        Manager().InsertPoint(TipInProject(kPrimary) + glm::vec3(float(i), 0.0f, 0.0f), 0);
    Manager().SetupProofreading();
    Manager().StartProofreading();
    ASSERT_EQ(Manager().GetState(), 1);
    S().Frames(1);
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(3)), "Next Region");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(2)), "Previous Region");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(0)), "");
    CountProofreader* proof = S().Current()->GetCountProofreader();
    ASSERT_NE(proof, nullptr);
    ConfettiManager* confetti = S().GetCore().GetConfettiManager();
    ASSERT_NE(confetti, nullptr);
    const size_t before = confetti->GetBursts().size();
    SelectRadial(kPrimary, 2);
    EXPECT_EQ(confetti->GetBursts().size(), before) << "a step back celebrates nothing";
    // One region: the first step on is past the last one.
    SelectRadial(kPrimary, 3);
    EXPECT_EQ(HudText(), "Finished! Use menu to save.");
    EXPECT_GT(confetti->GetBursts().size(), before);
    Manager().StopProofreading();
    S().Frames(1);
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(3)), "");
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(0)), "Hide Counting Points");
}

TEST_P(CountingToolSession, AnAutomaticCountIsSavedOrDiscardedThroughThePrompt)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    S().SelectTool("CountingTool");
    S().Frames(1);
    auto* logic = S().Find<CountingToolLogic>(kPrimary);
    ASSERT_NE(logic, nullptr);
    ConfirmationPrompt* prompt = S().GetCore().GetConfirmationPrompt();
    ASSERT_NE(prompt, nullptr);
    const glm::vec3 tip = TipInProject(kPrimary);
    const std::pair<glm::vec3, glm::vec3> box(tip - glm::vec3(100.0f), tip + glm::vec3(100.0f));
    // What the automatic count leaves: temporary points, drawn.
    const auto count = [&](int points)
    {
        std::vector<glm::vec3> found;
        for (int i = 0; i < points; ++i)
            found.push_back(tip + glm::vec3(0.0f, float(i), 0.0f));
        Manager().InsertTempPoints(found, box);
        Manager().SetDrawTempPoints(true);
        S().Frames(2);
    };
    Manager().SetAutoCountColor(4);

    // "Save": the temporary points become points of the count's colour.
    count(2);
    EXPECT_TRUE(logic->IsSavePromptOpen());
    EXPECT_TRUE(prompt->IsShowing());
    EXPECT_EQ(prompt->GetTitle(), "Save the results?");
    // The trigger waits while the prompt is open.
    S().Click(kPrimary, Qe::VR::IController::Trigger);
    EXPECT_EQ(Manager().GetTotalCount(), 0);
    ASSERT_TRUE(AnswerPrompt("Save"));
    EXPECT_EQ(Manager().GetTotalCount(), 2);
    EXPECT_EQ(Manager().GetCountMap()[4], 2);
    EXPECT_EQ(Manager().GetTempPointCount(), 0);
    EXPECT_FALSE(logic->IsSavePromptOpen());

    // A count without results asks for other settings.
    count(0);
    EXPECT_TRUE(logic->IsSavePromptOpen());
    EXPECT_EQ(HudText(), "Please adjust shader settings and try again.");
    ASSERT_TRUE(AnswerPrompt("Cancel"));
    EXPECT_FALSE(logic->IsSavePromptOpen());

    // "Cancel": nothing is added; the points are kept as the last result.
    count(3);
    ASSERT_TRUE(logic->IsSavePromptOpen());
    ASSERT_TRUE(AnswerPrompt("Cancel"));
    EXPECT_EQ(Manager().GetTotalCount(), 2);
    EXPECT_EQ(Manager().GetTempPointCount(), 0);
    EXPECT_EQ(Manager().GetLastTempPoints().size(), 3u);
    EXPECT_FALSE(logic->IsSavePromptOpen());

    // Beside the last result the colour prompt comes first; "Cyan Points" brings the last
    // result (three points) back, which the save prompt then commits.
    ConfigManager::SetBoolVariable("showLastCountResult", true);
    Manager().SetDrawLastTempPoints(true);
    count(1);
    EXPECT_TRUE(logic->IsColorPromptOpen());
    EXPECT_FALSE(logic->IsSavePromptOpen());
    EXPECT_EQ(prompt->GetTitle(), "Which color looks better?");
    ASSERT_TRUE(AnswerPrompt("Cyan Points"));
    EXPECT_FALSE(logic->IsColorPromptOpen());
    EXPECT_EQ(Manager().GetTempPointCount(), 3);
    EXPECT_TRUE(logic->IsSavePromptOpen());
    ASSERT_TRUE(AnswerPrompt("Save"));
    EXPECT_EQ(Manager().GetTotalCount(), 5);

    // The projects closed while the prompt waits: its answer touches nothing, and the tool
    // forgets the prompt.
    count(2);
    ASSERT_TRUE(logic->IsSavePromptOpen());
    S().GetCore().CloseProjects();
    S().Frames(1);
    EXPECT_FALSE(logic->IsSavePromptOpen());
    EXPECT_TRUE(AnswerPrompt("Save"));
    ConfigManager::ResetVariable("showLastCountResult");
}

TEST_P(CountingToolSession, TheRegionMadeForThePointsIsStoredLockedAndMasked)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    MenuStateMachine* menus = S().GetCore().GetMenuStateMachine();
    ASSERT_NE(menus, nullptr);
    menus->SetTool(true, "CountingTool");
    S().Frames(1);
    auto* right = S().Find<CountingToolMenuHandler>(kPrimary);
    ASSERT_NE(right, nullptr);
    ROIManager* roi = S().Current()->GetROIManager();
    ASSERT_NE(roi, nullptr);
    ASSERT_EQ(roi->GetROICount(), 0);
    const auto act = [&](const char* name)
    {
        Qe::BasicEvents::GUIAction action;
        action.action = name;
        right->OnEvent(action);
    };
    S().Pose(kPrimary, kHand);
    S().Click(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_EQ(Manager().GetTotalCount(), 1);

    // Without a shown box the region is the project's box.
    act("create_roi_with_points");
    glm::vec3 low(0.0f), high(0.0f);
    S().Current()->GetTransformation()->GetBoundingBox(low, high);
    EXPECT_EQ(roi->GetROICount(), 1);
    EXPECT_EQ(roi->GetSelectedRoiID(), 1);
    EXPECT_TRUE(roi->GetLocked());
    EXPECT_LT(glm::distance(roi->GetMin(), low), 1e-5f);
    EXPECT_LT(glm::distance(roi->GetMax(), high), 1e-5f);
    EXPECT_EQ(roi->GetAreMenusDirty(), std::make_pair(true, true));
    ProjectIO::DBAccessor db = S().Current()->GetProjectFile().GetDBAccessor();
    std::string raw;
    EXPECT_TRUE(db.GetRaw(db.GetExperiment() + "::roiMeta::1", raw));
    const std::vector<std::string> calls = S().Log().Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call)
                            { return call.find("cannot become a mask") != std::string::npos; }),
              0);

    // A locked, selected region is used as it is.
    roi->SetShowRoi(true);
    act("create_roi_with_points");
    EXPECT_EQ(roi->GetROICount(), 1);
    // A shown box that is not locked becomes a new region.
    const glm::vec3 a = glm::mix(low, high, 0.25f);
    const glm::vec3 b = glm::mix(low, high, 0.75f);
    roi->SetLocked(false);
    roi->SetRoiBB(a, b, true);
    act("create_roi_with_points");
    EXPECT_EQ(roi->GetROICount(), 2);
    EXPECT_EQ(roi->GetSelectedRoiID(), 2);
    EXPECT_TRUE(roi->GetLocked());
    EXPECT_LT(glm::distance(roi->GetMin(), a), 1e-5f);
    EXPECT_LT(glm::distance(roi->GetMax(), b), 1e-5f);
    // Another tab does not hear it.
    act("automatedTab");
    roi->SetLocked(false);
    act("create_roi_with_points");
    EXPECT_EQ(roi->GetROICount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Projects, CountingToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
