// The measuring tool's pieces on their own: which side of the cut planes a point lies on,
// a dragged point of a stored measurement (the chain's lengths and the angle follow, a
// record the lists left behind moves nothing), the screen's lines, and the components with
// no project.
#include "toolchain/tools/measuringtool/MeasuringTool.h"

#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "qeframework/qevr/PlainController.h"
#include "support/ConfigSandbox.h"
#include "toolchain/NullToolchainHost.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/measuringtool/MeasuringToolLogic.h"
#include "toolchain/tools/measuringtool/MeasuringToolMenuHandler.h"
#include "toolchain/tools/measuringtool/MeasuringToolScene.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

TEST(MeasuringToolCutPlanes, APointCountsOnlyOnTheKeptSideOfEveryPlane)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Planes: normal in x, y, z and offset in w; the kept side is where
    // (p + d n) . n >= 0.
    const glm::vec4 alongX(1.0f, 0.0f, 0.0f, -0.5f);
    const glm::vec4 alongY(0.0f, -1.0f, 0.0f, 0.25f);
    struct Case
    {
        const char* what;
        glm::vec3 point;
        std::vector<glm::vec4> planes;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"no plane keeps every point", {-9.0f, 4.0f, 1.0f}, {}, true},
        {"beyond the offset", {0.6f, 0.0f, 0.0f}, {alongX}, true},
        {"on the plane", {0.5f, 0.0f, 0.0f}, {alongX}, true},
        {"before the offset", {0.4f, 0.0f, 0.0f}, {alongX}, false},
        {"kept by one, cut by the other", {0.6f, 0.3f, 0.0f}, {alongX, alongY}, false},
        {"kept by both", {0.6f, 0.2f, 0.0f}, {alongX, alongY}, true},
        {"not a number", {nan, 0.0f, 0.0f}, {alongX}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeasuringToolLogic::PassesCutPlanes(c.point, c.planes), c.kept) << c.what;
}

TEST(MeasuringToolDrag, AMovedAnchorRecomputesItsChainAndAMovedAnglePointItsAngle)
{
    VeTest::ConfigSandbox config;
    MeasuringToolManager manager;
    manager.AddDistanceMeasurement({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, {0, 3, 4});
    manager.AddAngleMeasurement({1, 0, 0}, {0, 0, 0}, {0, 1, 0});
    // Without services the project transform is the identity: world = project.
    ASSERT_EQ(manager.FindHover({3.0f, 0.0f, 0.001f}, true)->kind, 1);
    ASSERT_TRUE(manager.MoveHoveredPoint(true, {0.0f, 4.0f, 0.0f}));
    const auto chain = manager.GetDistanceMeasurements()[0];
    ASSERT_EQ(chain.size(), 3u);
    const std::vector<float> lengths = {0.0f, 4.0f, 3.0f};
    float sum = 0.0f;
    for (size_t k = 0; k < chain.size(); ++k)
    {
        sum += lengths[k];
        EXPECT_NEAR(chain[k].segmentLength, lengths[k], 1e-5f) << k;
        EXPECT_NEAR(chain[k].cumulativeLength, sum, 1e-5f) << k;
    }
    // The other hand's record is its own: it names nothing and moves nothing.
    EXPECT_FALSE(manager.MoveHoveredPoint(false, {9.0f, 9.0f, 9.0f}));

    // An angle's end point: the angle follows.
    ASSERT_EQ(manager.FindHover({0.0f, 1.0f, 0.0f}, false)->kind, 2);
    ASSERT_TRUE(manager.MoveHoveredPoint(false, {-1.0f, 0.0f, 0.0f}));
    EXPECT_NEAR(manager.GetAngleMeasurements()[0].angle, 180.0f, 1e-3f);
    EXPECT_EQ(manager.GetAngleMeasurements()[0].ref2, glm::vec3(-1.0f, 0.0f, 0.0f));

    // A list that changed under the record: the record is gone, nothing is written.
    ASSERT_EQ(manager.FindHover({3.0f, 4.0f, 0.0f}, true)->kind, 1);
    manager.UndoLastDistanceMeasurement();
    EXPECT_FALSE(manager.MoveHoveredPoint(true, {1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(manager.GetDistanceMeasurements().empty());
    // Positions that are not numbers are refused.
    ASSERT_EQ(manager.FindHover({0.0f, 0.0f, 0.0f}, true)->kind, 2);
    EXPECT_FALSE(
        manager.MoveHoveredPoint(true, glm::vec3(std::numeric_limits<float>::quiet_NaN())));
}

TEST(MeasuringToolScene, TheScreenReadsTheModeAndItsValuesWithTwoDecimals)
{
    RegisterMeasuringTool();
    NullToolchainHost host;
    Tool tool(&host, "MeasuringTool");
    auto* scene =
        dynamic_cast<MeasuringToolScene*>(CreateToolchainComponent(&tool, "MeasuringToolScene"));
    ASSERT_NE(scene, nullptr);
    using Line = MeasuringToolScene::Line;
    const glm::ivec4 white(255), green(0, 255, 0, 255), red(255, 0, 0, 255);
    EXPECT_EQ(scene->ScreenLines(false),
              (std::vector<Line>{{"Load Project", {10.0f, 30.0f}, red}}));
    scene->SetLocalLength(1.005f);
    scene->SetTotalLength(12.3456f);
    EXPECT_EQ(scene->ScreenLines(true),
              (std::vector<Line>{{"Distance Mode", {10.0f, 20.0f}, green},
                                 {"Local: <c#a0a010ff>1.00</c>", {10.0f, 45.0f}, white},
                                 {"Total: <c#a0a010ff>12.35</c>", {10.0f, 65.0f}, white}}));
    scene->SetIsAngleMode(true);
    scene->SetAngle(90.0f);
    EXPECT_EQ(scene->ScreenLines(true),
              (std::vector<Line>{{"Angle Mode", {10.0f, 20.0f}, green},
                                 {"Angle: <c#a0a010ff>90.00</c>", {10.0f, 45.0f}, white}}));
}

TEST(MeasuringToolLogic, WithoutAProjectNothingIsUsedOrBuilt)
{
    RegisterMeasuringTool();
    NullToolchainHost host;
    Tool tool(&host, "MeasuringTool");
    auto* logic =
        dynamic_cast<MeasuringToolLogic*>(CreateToolchainComponent(&tool, "MeasuringToolLogic"));
    auto* menu = dynamic_cast<MeasuringToolMenuHandler*>(
        CreateToolchainComponent(&tool, "MeasuringToolMenuHandler"));
    ASSERT_NE(logic, nullptr);
    ASSERT_NE(menu, nullptr);
    auto hand = std::make_shared<Qe::VR::PlainController>("hand");
    tool.SetController(hand);
    for (int button : {Qe::VR::IController::Trigger, Qe::VR::IController::Grip})
    {
        EXPECT_FALSE(logic->OnButtonPress(hand, nullptr, button));
        EXPECT_FALSE(logic->OnButtonUnpress(hand, nullptr, button));
    }
    logic->FinishMeasurement();
    logic->ToggleAngleMode();
    logic->Update(0.01f);
    EXPECT_EQ(logic->GetPointCount(), 0);
    // Every action of the menu, its own and others', passes without a project or menus.
    for (const char* name : {"measuring_undo", "measuring_clear", "angle_clear", "angle_undo",
                             "angle_tool", "wrist_selection_action", "measure_within_cutplanes",
                             "measure_line_segments", "select_count_color"})
    {
        Qe::BasicEvents::GUIAction action;
        action.action = name;
        menu->OnEvent(action);
    }
    menu->Update(0.01f);
}
