// The counting tool's classes on their own: what a trigger press does to a project's counting
// points (counting and proofreading, each hand's colour and the eraser), the sweeping eraser,
// the grip's eraser kept in step with the button, and the screen's lines.
#include "toolchain/tools/countingtool/CountingTool.h"

#include "foundation/countingpointmanager/CountingPointManager.h"
#include "qeframework/qevr/PlainController.h"
#include "support/ConfigSandbox.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/countingtool/CountingToolLogic.h"
#include "toolchain/tools/countingtool/CountingToolMenuHandler.h"
#include "toolchain/tools/countingtool/CountingToolScene.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using ColorPoint = CountingPointManager::ColorPoint;
constexpr float kReach = 0.02f;
constexpr int kRed = 0;
constexpr int kGreen = 3;
constexpr int kEraser = CountingToolScene::kEraser;

// The points as (colour, position) pairs in identifier order.
std::vector<std::pair<int, glm::vec3>> Points(const CountingPointManager& manager)
{
    std::vector<ColorPoint> points = manager.GetCountPointList();
    std::sort(points.begin(), points.end(),
              [](const ColorPoint& a, const ColorPoint& b) { return a.uniqueID < b.uniqueID; });
    std::vector<std::pair<int, glm::vec3>> out;
    for (const ColorPoint& p : points)
        out.emplace_back(p.color, p.position);
    return out;
}

class GripController : public Qe::VR::PlainController
{
public:
    GripController() : PlainController("hand") { buttons.assign(6, 0); }
    const std::vector<int32_t>& GetButtonStates() override { return buttons; }
    void Hold(int button, bool held) { buttons[size_t(button)] = held ? kPressed | kTouched : 0; }
    std::vector<int32_t> buttons;
};
} // namespace

TEST(CountingToolPlace, TriggerPressesWhileCountingAddRecolourAndErase)
{
    // The manager reads its settings ("demoMode" holds store writes back).
    VeTest::ConfigSandbox config;
    const glm::vec3 green(0.1f, 0.2f, 0.3f);
    const glm::vec3 close = green + glm::vec3(0.015f, 0.0f, 0.0f);
    const glm::vec3 far = green + glm::vec3(0.0f, 0.0f, 0.03f);
    struct Case
    {
        const char* what;
        glm::vec3 tip;
        int color;
        bool pad;
        std::vector<std::pair<int, glm::vec3>> expected;
    };
    const std::vector<Case> cases = {
        {"far from every point: a new point", far, kRed, false, {{kGreen, green}, {kRed, far}}},
        {"near a point of the same colour: a new point",
         close,
         kGreen,
         false,
         {{kGreen, green}, {kGreen, close}}},
        {"near a point of another colour: recoloured in place",
         close,
         kRed,
         false,
         {{kRed, green}}},
        {"thumb on the pad: a new point beside it",
         close,
         kRed,
         true,
         {{kGreen, green}, {kRed, close}}},
        {"eraser within reach: erased", close, kEraser, false, {}},
        {"eraser out of reach: nothing", far, kEraser, false, {{kGreen, green}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CountingPointManager manager;
        manager.InsertPoint(green, kGreen);
        CountingToolLogic::Place(manager, c.tip, kReach, c.color, c.pad);
        EXPECT_EQ(Points(manager), c.expected);
        EXPECT_EQ(manager.GetTotalCount(), int(c.expected.size()));
        const std::map<int, int> counts = manager.GetCountMap();
        for (int color : {kRed, kGreen})
        {
            const long expected =
                std::count_if(c.expected.begin(), c.expected.end(),
                              [&](const std::pair<int, glm::vec3>& p) { return p.first == color; });
            EXPECT_EQ(counts.count(color) ? counts.at(color) : 0, expected) << color;
        }
    }
}

TEST(CountingToolPlace, TheReachIsStrict)
{
    // The manager reads its settings ("demoMode" holds store writes back).
    VeTest::ConfigSandbox config;
    // A point exactly at the reach is not near: the press adds a point beside it.
    CountingPointManager manager;
    manager.InsertPoint(glm::vec3(0.0f), kGreen);
    CountingToolLogic::Place(manager, glm::vec3(0.5f, 0.0f, 0.0f), 0.5f, kRed, false);
    EXPECT_EQ(manager.GetTotalCount(), 2);
    CountingToolLogic::Place(manager, glm::vec3(0.0f, 0.25f, 0.0f), 0.5f, kEraser, false);
    EXPECT_EQ(Points(manager),
              (std::vector<std::pair<int, glm::vec3>>{{kRed, glm::vec3(0.5f, 0.0f, 0.0f)}}));
}

TEST(CountingToolPlace, TriggerPressesWhileProofreadingEditTheTemporaryPoints)
{
    // The manager reads its settings ("demoMode" holds store writes back).
    VeTest::ConfigSandbox config;
    const glm::vec3 committed(1.0f, 1.0f, 1.0f);
    const glm::vec3 temporary(2.0f, 2.0f, 2.0f);
    const glm::vec3 step(0.01f, 0.0f, 0.0f);
    CountingPointManager manager;
    manager.InsertPoint(committed, kGreen);
    manager.SetState(1);
    manager.AddTempPoint(temporary);

    // Far from both: a temporary point at the tip.
    const glm::vec3 far(3.0f, 3.0f, 3.0f);
    CountingToolLogic::Place(manager, far, kReach, kRed, false);
    EXPECT_EQ(manager.GetTempPoints(), (std::vector<glm::vec3>{temporary, far}));
    // Near a temporary point: it follows the tip (and goes to the end of the list).
    CountingToolLogic::Place(manager, temporary + step, kReach, kRed, false);
    EXPECT_EQ(manager.GetTempPoints(), (std::vector<glm::vec3>{far, temporary + step}));
    // Near it with the thumb on the pad: one more beside it.
    CountingToolLogic::Place(manager, temporary, kReach, kRed, true);
    EXPECT_EQ(manager.GetTempPointCount(), 3);
    // Near a counting point: it moves to the tip and keeps its colour.
    CountingToolLogic::Place(manager, committed + step, kReach, kRed, false);
    EXPECT_EQ(Points(manager),
              (std::vector<std::pair<int, glm::vec3>>{{kGreen, committed + step}}));
    // The eraser withdraws the nearest temporary point and nothing else.
    CountingToolLogic::Place(manager, far, kReach, kEraser, false);
    EXPECT_EQ(manager.GetTempPoints(), (std::vector<glm::vec3>{temporary + step, temporary}));
    EXPECT_EQ(manager.GetTotalCount(), 1);
}

TEST(CountingToolPlace, TheSweepingEraserTakesOnlyPointsWithinReach)
{
    // The manager reads its settings ("demoMode" holds store writes back).
    VeTest::ConfigSandbox config;
    CountingPointManager manager;
    // No point at all: the origin the manager then answers is not a point to erase.
    EXPECT_FALSE(CountingToolLogic::EraseNear(manager, glm::vec3(0.0f), kReach));
    for (float x : {0.0f, 0.1f, 0.2f})
        manager.InsertPoint(glm::vec3(x, 0.0f, 0.0f), kRed);
    int erased = 0;
    // The tip passes along the row of points; only those it comes within reach of go.
    for (float x = -0.05f; x <= 0.15f; x += 0.005f)
        erased += CountingToolLogic::EraseNear(manager, glm::vec3(x, 0.0f, 0.0f), kReach);
    EXPECT_EQ(erased, 2);
    EXPECT_EQ(Points(manager),
              (std::vector<std::pair<int, glm::vec3>>{{kRed, glm::vec3(0.2f, 0.0f, 0.0f)}}));
    EXPECT_FALSE(CountingToolLogic::EraseNear(manager, glm::vec3(0.0f, 0.5f, 0.0f), kReach));
}

TEST(CountingToolScene, ColoursTheEraserAndTheScreen)
{
    RegisterCountingTool();
    NullToolchainHost host;
    Tool tool(&host, "CountingTool");
    auto* scene =
        dynamic_cast<CountingToolScene*>(CreateToolchainComponent(&tool, "CountingToolScene"));
    auto* logic =
        dynamic_cast<CountingToolLogic*>(CreateToolchainComponent(&tool, "CountingToolLogic"));
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(tool.GetScene(), scene);
    EXPECT_FALSE(logic->IsHidden());

    EXPECT_EQ(scene->GetColorIndex(), kRed);
    EXPECT_EQ(scene->SetColor(kGreen), kRed);
    EXPECT_EQ(scene->SetColor(kEraser), kGreen);
    scene->RestoreColor();
    EXPECT_EQ(scene->GetColorIndex(), kGreen);
    // The index is taken modulo 8 keeping the sign.
    scene->SetColor(11);
    EXPECT_EQ(scene->GetColorIndex(), 3);
    scene->SetColor(-9);
    EXPECT_EQ(scene->GetColorIndex(), -1);
    scene->SetColor(kGreen);

    // The grip holds the eraser exactly while it is held, even without its events; a press
    // without a project changes nothing.
    auto hand = std::make_shared<GripController>();
    tool.SetController(hand);
    EXPECT_FALSE(logic->OnButtonPress(hand, nullptr, Qe::VR::IController::Grip));
    EXPECT_EQ(scene->GetColorIndex(), kGreen);
    hand->Hold(Qe::VR::IController::Grip, true);
    logic->Update(0.01f);
    EXPECT_EQ(scene->GetColorIndex(), kEraser);
    logic->Update(0.01f);
    EXPECT_EQ(scene->GetColorIndex(), kEraser);
    hand->Hold(Qe::VR::IController::Grip, false);
    logic->Update(0.01f);
    EXPECT_EQ(scene->GetColorIndex(), kGreen);
    EXPECT_FALSE(logic->OnButtonPress(hand, nullptr, Qe::VR::IController::Trigger));
    EXPECT_FALSE(logic->OnButtonUnpress(hand, nullptr, Qe::VR::IController::Trigger));
}

TEST(CountingToolScene, ScreenLinesNameTheColourAndItsCount)
{
    const std::map<int, int> counts = {{kRed, 2}, {kGreen, 3}};
    EXPECT_EQ(
        CountingToolScene::ScreenLines(kGreen, counts),
        (std::vector<std::string>{"<c#a0a010ff>Color:</c> Green", "<c#a0a010ff>Count:</c> 3"}));
    // A colour without points counts 0.
    EXPECT_EQ(
        CountingToolScene::ScreenLines(5, counts),
        (std::vector<std::string>{"<c#a0a010ff>Color:</c> Blue", "<c#a0a010ff>Count:</c> 0"}));
    EXPECT_EQ(CountingToolScene::ScreenLines(kEraser, counts),
              (std::vector<std::string>{"<c#aa2222ff>ERASER MODE</c>"}));
}

TEST(CountingToolMenu, ArgumentsAreWholeDecimalIndicesInRange)
{
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"0", 0},
        {"6", 6},
        {"3", 3},
        {"7", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"x", std::nullopt},
        {"3x", std::nullopt},
        {" 3", std::nullopt},
        {"+3", std::nullopt},
        {"99999999999", std::nullopt}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CountingToolMenuHandler::ParseIndex(text, 0, 6), expected) << text;
}

TEST(CountingToolMenu, WithoutAProjectActionsChangeNothing)
{
    RegisterCountingTool();
    NullToolchainHost host;
    Tool tool(&host, "CountingTool");
    auto* scene =
        dynamic_cast<CountingToolScene*>(CreateToolchainComponent(&tool, "CountingToolScene"));
    auto* menu = dynamic_cast<CountingToolMenuHandler*>(
        CreateToolchainComponent(&tool, "CountingToolMenuHandler"));
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(menu, nullptr);
    Qe::BasicEvents::GUIAction action;
    action.action = "select_count_color";
    action.argument = "3";
    menu->OnEvent(action);
    menu->Update(0.01f);
    EXPECT_EQ(scene->GetColorIndex(), kRed);
    // The radio's colour while the eraser is held is the one it returns to.
    scene->SetColor(kGreen);
    scene->SetColor(kEraser);
    EXPECT_EQ(scene->GetShownColorIndex(), kGreen);
}

TEST(CountingToolMenu, TheStoredKernelIsShownInVoxelsFromOneToSixty)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float kernel;
        float voxel;
        int shown;
    };
    const std::vector<Case> cases = {{0.5f, 1.0f, 1},   {100.0f, 1.0f, 60}, {10.0f, 2.0f, 5},
                                     {7.9f, 1.0f, 7},   {-3.0f, 1.0f, 1},   {nan, 1.0f, 60},
                                     {120.0f, 0.5f, 60}};
    for (const Case& c : cases)
        EXPECT_EQ(CountingToolMenuHandler::KernelInVoxels(c.kernel, c.voxel), c.shown)
            << c.kernel << " / " << c.voxel;
}
