// The measuring tool in the engine, held by simulated hands: trigger releases build distance
// chains and angles of the current project, "Finish Measurement" stores a chain, line-segment
// mode stores at the second point, a drag moves a stored point, grip and trigger delete a
// whole measurement, the menu's prompts undo and clear, and the controller's screen reads the
// values; with one project, with an attached bound one and with the attached one current.
#include "support/ToolSessionPointing.h"

#include "configsettings/ConfigManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "menustates/MenuStateMachine.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "toolchain/tools/measuringtool/MeasuringToolLogic.h"
#include "toolchain/tools/measuringtool/MeasuringToolMenuHandler.h"
#include "toolchain/tools/measuringtool/MeasuringToolScene.h"
#include "toolchain/tools/toolshared/TabletScreen.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

Raster ExpectedScreen(const std::vector<MeasuringToolScene::Line>& lines)
{
    TabletScreen screen;
    screen.Init();
    screen.Begin();
    for (const MeasuringToolScene::Line& line : lines)
        screen.DrawText(line.text, line.position, "Regular", line.color);
    screen.End();
    return VeTest::ReadTarget(*screen.GetTarget());
}

// The angle at the vertex in degrees, in double precision.
double ReferenceAngle(const glm::vec3& a, const glm::vec3& vertex, const glm::vec3& c)
{
    const glm::dvec3 u = glm::normalize(glm::dvec3(a) - glm::dvec3(vertex));
    const glm::dvec3 v = glm::normalize(glm::dvec3(c) - glm::dvec3(vertex));
    return std::acos(std::clamp(glm::dot(u, v), -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
}

class MeasuringToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
    }
    void TearDown() override
    {
        ConfigManager::SetBoolVariable("measureLineSegments", false);
        ConfigManager::SetBoolVariable("measureWithinCutplanes", false);
    }
    VeTest::ToolSession& S() { return *m_session; }
    MeasuringToolManager& Manager() { return *S().Current()->GetMeasuringToolManager(); }
    MeasuringToolLogic& Logic(int hand) { return *S().Find<MeasuringToolLogic>(hand); }
    MeasuringToolScene* Scene(int hand)
    {
        std::shared_ptr<Tool> tool = S().ActiveTool(hand);
        return tool ? dynamic_cast<MeasuringToolScene*>(tool->GetScene()) : nullptr;
    }
    glm::vec3 TipInProject(int hand)
    {
        return S().Current()->GetTransformation()->WorldToLocal(S().ExpectedTip(hand));
    }
    // A trigger click with the tip at the room position; the tip in project coordinates.
    glm::vec3 ClickAt(int hand, const glm::vec3& position)
    {
        S().Pose(hand, position);
        S().Frames(1);
        const glm::vec3 tip = TipInProject(hand);
        S().Click(hand, kTrigger);
        return tip;
    }
    void ExpectScreen(int hand, bool hasProject, const glm::ivec3& color, const std::string& name)
    {
        const Raster screen = S().ScreenPixels(hand, name);
        ASSERT_TRUE(screen.Valid()) << name;
        const auto [differing, colored] = VeTest::CompareScreens(
            screen, ExpectedScreen(Scene(hand)->ScreenLines(hasProject)), color);
        EXPECT_EQ(differing, 0) << name;
        EXPECT_GT(colored, 20) << name;
    }
    // Chooses the prompt's option that reads `label` on screen, as the prompt view sends it;
    // false when no shown option reads so.
    bool AnswerPrompt(const std::string& label) { return VeTest::AnswerPrompt(S(), label); }
    bool Ready()
    {
        if (!S().Ready())
            return false;
        S().SelectTool("MeasuringTool");
        return S().Find<MeasuringToolLogic>(kPrimary) && Scene(kPrimary) && S().Current() &&
               S().Current()->GetMeasuringToolManager();
    }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_P(MeasuringToolSession, ClicksBuildAChainThatFinishingStoresAndGripDeletes)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_TRUE(Ready());
    VoxelProject* current = S().Current();
    ASSERT_EQ(current, GetParam().attachedCurrent ? S().Attached() : S().Project());
    ExpectScreen(kPrimary, true, {0, 255, 0}, "distance_fresh");

    const std::vector<glm::vec3> poses = {kHand, kHand + glm::vec3(0.05f, 0.0f, 0.0f),
                                          kHand + glm::vec3(0.05f, 0.04f, -0.03f)};
    std::vector<glm::vec3> tips;
    const size_t pulses = S().Pulses(kPrimary).size();
    for (const glm::vec3& pose : poses)
        tips.push_back(ClickAt(kPrimary, pose));
    EXPECT_EQ(S().Pulses(kPrimary).size(), pulses + 3);
    EXPECT_EQ(Logic(kPrimary).GetPointCount(), 3);
    double sum = 0.0;
    for (size_t k = 1; k < tips.size(); ++k)
        sum += glm::distance(glm::dvec3(tips[k - 1]), glm::dvec3(tips[k]));
    EXPECT_NEAR(Logic(kPrimary).GetTotalLength(), sum, 1e-5);
    // The read-out: the live segment to the tip (at the last point: 0) and the total.
    S().Frames(1);
    EXPECT_NEAR(Scene(kPrimary)->GetLocalLength(), 0.0f, 1e-5f);
    EXPECT_NEAR(Scene(kPrimary)->GetTotalLength(), sum, 1e-5);
    ExpectScreen(kPrimary, true, {0xa0, 0xa0, 0x10}, "distance_three");
    EXPECT_TRUE(Manager().GetDistanceMeasurements().empty());

    // "Finish Measurement" (radial button 3) stores one chain; the next release adds nothing.
    Logic(kPrimary).FinishMeasurement();
    const auto lists = Manager().GetDistanceMeasurements();
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 3u);
    double total = 0.0;
    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_LT(glm::distance(lists[0][k].position, tips[k]), 1e-5f) << k;
        total += k ? glm::distance(glm::dvec3(tips[k - 1]), glm::dvec3(tips[k])) : 0.0;
        EXPECT_NEAR(lists[0][k].cumulativeLength, total, 1e-5) << k;
    }
    EXPECT_EQ(lists[0][0].segmentLength, 0.0f);
    EXPECT_EQ(Logic(kPrimary).GetPointCount(), 0);
    // The store holds the chain divided by the voxel size of the measured project.
    const VeTest::ToolSessionOptions defaults;
    const glm::vec3 voxel =
        GetParam().attachedCurrent ? defaults.attachedVoxelSize : defaults.voxelSize;
    ProjectIO::DBAccessor db = current->GetProjectFile().GetDBAccessor();
    for (size_t k = 0; k < 3; ++k)
    {
        std::string raw;
        ASSERT_TRUE(db.GetRaw(
            db.GetExperiment() + "::distanceMeasurements::1::" + std::to_string(k + 1), raw))
            << k;
        ASSERT_EQ(raw.size(), 20u);
        float xyz[3] = {0.0f, 0.0f, 0.0f};
        std::memcpy(xyz, raw.data(), sizeof xyz);
        EXPECT_LT(glm::distance(glm::vec3(xyz[0], xyz[1], xyz[2]), tips[k] / voxel), 1e-4f) << k;
    }
    // Only the measured project changed.
    VoxelProject* other = current == S().Project() ? S().Attached() : S().Project();
    if (other && other->GetMeasuringToolManager())
    {
        EXPECT_TRUE(other->GetMeasuringToolManager()->GetDistanceMeasurements().empty());
    }

    // The other hand, grip held, releases the trigger at the chain's middle point: the whole
    // chain goes.
    S().Pose(kSecondary, poses[1]);
    S().Frames(2);
    S().Press(kSecondary, kGrip);
    S().Click(kSecondary, kTrigger);
    S().Release(kSecondary, kGrip);
    EXPECT_TRUE(Manager().GetDistanceMeasurements().empty());
    std::string raw;
    EXPECT_FALSE(db.GetRaw(db.GetExperiment() + "::distanceMeasurements::1::1", raw));
}

TEST_P(MeasuringToolSession, AnglesLineSegmentsAndCutPlanesPlaceTheirPoints)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_TRUE(Ready());
    // Angle mode is shared by both hands; its radial button names the other mode.
    Logic(kPrimary).ToggleAngleMode();
    EXPECT_TRUE(Manager().GetAngleMode());
    S().Frames(1);
    const glm::vec3 a = ClickAt(kPrimary, kHand + glm::vec3(0.06f, 0.0f, 0.0f));
    const glm::vec3 vertex = ClickAt(kPrimary, kHand);
    EXPECT_EQ(Logic(kPrimary).GetAnglePointCount(), 2);
    const glm::vec3 c = ClickAt(kPrimary, kHand + glm::vec3(0.02f, 0.05f, 0.01f));
    const auto angles = Manager().GetAngleMeasurements();
    ASSERT_EQ(angles.size(), 1u);
    EXPECT_LT(glm::distance(angles[0].position, vertex), 1e-5f);
    EXPECT_NEAR(angles[0].angle, ReferenceAngle(a, vertex, c), 1e-4);
    EXPECT_EQ(Logic(kPrimary).GetAnglePointCount(), 0);
    Scene(kPrimary)->SetAngle(angles[0].angle);
    S().Frames(1);
    ExpectScreen(kPrimary, true, {0, 255, 0}, "angle");
    Logic(kSecondary).ToggleAngleMode();
    EXPECT_FALSE(Manager().GetAngleMode());

    // Line segments (away from the angle's points, which a press would drag): the second
    // click stores a chain of two.
    ConfigManager::SetBoolVariable("measureLineSegments", true);
    const glm::vec3 away = kHand + glm::vec3(0.0f, 0.0f, 0.1f);
    const glm::vec3 p0 = ClickAt(kSecondary, away);
    EXPECT_TRUE(Manager().GetDistanceMeasurements().empty());
    const glm::vec3 p1 = ClickAt(kSecondary, away + glm::vec3(0.0f, 0.07f, 0.0f));
    auto lists = Manager().GetDistanceMeasurements();
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 2u);
    EXPECT_NEAR(lists[0][1].cumulativeLength, glm::distance(p0, p1), 1e-5f);
    ConfigManager::SetBoolVariable("measureLineSegments", false);

    // Within the cut planes: a click on the cut side only pulses, one on the kept side counts.
    OctreeDriver* octree = S().Current()->GetOctree();
    ASSERT_NE(octree, nullptr);
    S().Pose(kPrimary, away);
    S().Frames(1);
    const glm::vec3 tip = TipInProject(kPrimary);
    // The plane through the tip facing +x: points at larger x are kept.
    const glm::vec4 plane(1.0f, 0.0f, 0.0f, -tip.x);
    ASSERT_GE(octree->SetCutPlaneObject(plane, false), 0);
    ConfigManager::SetBoolVariable("measureWithinCutplanes", true);
    const size_t pulses = S().Pulses(kPrimary).size();
    ClickAt(kPrimary, away - glm::vec3(0.03f, 0.0f, 0.0f));
    EXPECT_EQ(Logic(kPrimary).GetPointCount(), 0);
    ASSERT_EQ(S().Pulses(kPrimary).size(), pulses + 1);
    EXPECT_EQ(S().Pulses(kPrimary).back(), 2000);
    ClickAt(kPrimary, away + glm::vec3(0.03f, 0.0f, -0.05f));
    EXPECT_EQ(Logic(kPrimary).GetPointCount(), 1);
}

TEST_P(MeasuringToolSession, ADragMovesAStoredPointAndThePromptsUndoAndClear)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    ASSERT_TRUE(Ready());
    ClickAt(kPrimary, kHand);
    const glm::vec3 end = ClickAt(kPrimary, kHand + glm::vec3(0.06f, 0.0f, 0.0f));
    Logic(kPrimary).FinishMeasurement();
    ASSERT_EQ(Manager().GetDistanceMeasurements().size(), 1u);

    // Hover the first point, press, move 4 cm up, release: the point follows and is saved.
    S().Pose(kPrimary, kHand);
    S().Frames(2);
    ASSERT_EQ(Manager().GetHover(true).kind, 1);
    S().Press(kPrimary, kTrigger);
    EXPECT_TRUE(Logic(kPrimary).IsEditing());
    EXPECT_FALSE(Manager().GetFollowWorldState());
    S().Pose(kPrimary, kHand + glm::vec3(0.0f, 0.04f, 0.0f));
    S().Frames(2);
    const glm::vec3 moved = TipInProject(kPrimary);
    S().Release(kPrimary, kTrigger);
    EXPECT_FALSE(Logic(kPrimary).IsEditing());
    EXPECT_TRUE(Manager().GetFollowWorldState());
    EXPECT_EQ(Logic(kPrimary).GetPointCount(), 0) << "the release of a drag adds no point";
    auto lists = Manager().GetDistanceMeasurements();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_LT(glm::distance(lists[0][0].position, moved), 1e-5f);
    EXPECT_NEAR(lists[0][1].cumulativeLength, glm::distance(moved, end), 1e-5f);
    ProjectIO::DBAccessor db = S().Current()->GetProjectFile().GetDBAccessor();
    std::string raw;
    ASSERT_TRUE(db.GetRaw(db.GetExperiment() + "::distanceMeasurements::1::2", raw));
    float stored[5] = {};
    ASSERT_EQ(raw.size(), sizeof stored);
    std::memcpy(stored, raw.data(), sizeof stored);
    EXPECT_NEAR(stored[4], glm::distance(moved, end), 1e-4f);

    // The menu's undo asks first; "Cancel" keeps, "Delete" takes the newest chain.
    auto* menu = S().Find<MeasuringToolMenuHandler>(kPrimary);
    ASSERT_NE(menu, nullptr);
    MenuStateMachine* menus = S().GetCore().GetMenuStateMachine();
    ASSERT_NE(menus, nullptr);
    Qe::BasicEvents::GUIAction undo;
    undo.action = "measuring_undo";
    Scene(kPrimary)->SetTotalLength(5.0f);
    for (const char* answer : {"Cancel", "Delete"})
    {
        menu->OnEvent(undo);
        S().Frames(1);
        ASSERT_TRUE(AnswerPrompt(answer)) << answer;
        S().Frames(1);
    }
    EXPECT_TRUE(Manager().GetDistanceMeasurements().empty());
    EXPECT_EQ(Scene(kPrimary)->GetTotalLength(), 0.0f);

    // A check box on the right marks the left menu, which takes it at its next update.
    // Chosen through the menus, so that each hand's tool menu shows the tool's menu.
    menus->SetTool(true, "MeasuringTool");
    menus->SetTool(false, "MeasuringTool");
    S().Frames(1);
    // The menu the left hand shows (the hand menu owns it).
    GuiElement* leftMenu = S().Find<MeasuringToolMenuHandler>(kSecondary)->GetMenuRoot();
    ASSERT_NE(leftMenu, nullptr);
    auto* leftBox = dynamic_cast<Button*>(leftMenu->FindChild("measure_line_segments_checkbox"));
    ASSERT_NE(leftBox, nullptr);
    EXPECT_FALSE(leftBox->IsChecked());
    Qe::BasicEvents::GUIAction segments;
    segments.action = "measure_line_segments";
    segments.checked = true;
    menu->OnEvent(segments);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("measureLineSegments"));
    EXPECT_EQ(Manager().GetMenuRefreshPending(), std::make_pair(false, true));
    EXPECT_FALSE(leftBox->IsChecked()) << "the left menu is not refreshed from here";
    S().Frames(1);
    EXPECT_TRUE(leftBox->IsChecked());
    EXPECT_EQ(Manager().GetMenuRefreshPending(), std::make_pair(false, false));
}

TEST(MeasuringToolWithoutProject, TheScreenAsksForAProject)
{
    VeTest::ToolSessionOptions options;
    VeTest::ToolSession session(options);
    VE_SKIP_UNLESS_SESSION_READY(session);
    session.SelectTool("MeasuringTool");
    session.GetCore().CloseProjects();
    session.Frames(2);
    auto* scene = dynamic_cast<MeasuringToolScene*>(session.ActiveTool(kPrimary)->GetScene());
    ASSERT_NE(scene, nullptr);
    const Raster screen = session.ScreenPixels(kPrimary, "load_project");
    ASSERT_TRUE(screen.Valid());
    const auto [differing, colored] =
        VeTest::CompareScreens(screen, ExpectedScreen(scene->ScreenLines(false)), {255, 0, 0});
    EXPECT_EQ(differing, 0);
    EXPECT_GT(colored, 20);
    // The buttons do nothing and the construction is dropped.
    session.Click(kPrimary, kTrigger);
    EXPECT_EQ(session.Find<MeasuringToolLogic>(kPrimary)->GetPointCount(), 0);
}

// On a project of a hundred and twenty-eight voxels a side at its normal size, a distance's
// and an angle's labels are readable from 20 cm: each text's texels measure 1.2 mm in the
// room, whatever the project's scale, so the changed pixels around a label fill a good part
// of its 75 (49) x 15 texel box and stay inside it.
TEST(MeasuringToolLabels, DistanceAndAngleLabelsAreReadableOnAProjectAtItsNormalSize)
{
    VeTest::ToolSessionOptions options;
    options.side = 128;
    VeTest::ToolSession session(options);
    VE_SKIP_UNLESS_SESSION_READY(session);
    session.SelectTool("MeasuringTool");
    VoxelProject* project = session.Current();
    ASSERT_TRUE(project && project->GetMeasuringToolManager());
    MeasuringToolManager& manager = *project->GetMeasuringToolManager();
    MeasuringToolLogic& logic = *session.Find<MeasuringToolLogic>(kPrimary);
    ITransformation& placement = *project->GetTransformation();
    auto click = [&](const glm::vec3& pose)
    {
        session.Pose(kPrimary, pose);
        session.Frames(1);
        session.Click(kPrimary, kTrigger);
    };
    // Beside the volume, so that the labels are seen on the black ground.
    const glm::vec3 beside = kHand + glm::vec3(0.2f, 0.0f, 0.0f);
    click(beside);
    click(beside + glm::vec3(0.05f, 0.0f, 0.0f));
    logic.FinishMeasurement();
    logic.ToggleAngleMode();
    session.Frames(1);
    click(beside + glm::vec3(0.06f, 0.0f, 0.15f));
    click(beside + glm::vec3(0.0f, 0.0f, 0.15f));
    click(beside + glm::vec3(0.02f, 0.05f, 0.16f));
    ASSERT_EQ(manager.GetDistanceMeasurements().size(), 1u);
    ASSERT_EQ(manager.GetAngleMeasurements().size(), 1u);
    ASSERT_EQ(manager.GetDistanceLabels().size(), 1u);
    ASSERT_EQ(manager.GetAngleLabels().size(), 1u);
    session.Pose(kPrimary, kHand + glm::vec3(0.0f, -0.6f, 0.3f));
    ConfigManager::SetBoolVariable("showBoundingBox", false);

    const glm::ivec2 size(320, 240);
    struct Case
    {
        const char* name;
        glm::vec3 label;
        int width;
    };
    const Case cases[] = {
        {"distance", manager.GetDistanceLabels()[0]->m_secondPosition, 75},
        {"angle", manager.GetAngleLabels()[0]->m_secondPosition, 49},
    };
    for (const Case& c : cases)
    {
        const glm::vec3 centre = placement.LocalToWorld(c.label);
        session.LookAt(session.ToTracking(centre + glm::vec3(0.0f, -0.2f, 0.0f)),
                       session.ToTracking(centre));
        manager.SetMeasurementsVisible(false);
        session.Frames(3);
        const Raster without = session.Picture(size, std::string(c.name) + "-hidden");
        manager.SetMeasurementsVisible(true);
        session.Frames(3);
        const Raster with = session.Picture(size, std::string(c.name) + "-shown");
        ASSERT_TRUE(without.Valid() && with.Valid());
        ASSERT_EQ(without.GetDataSize(), with.GetDataSize());

        // The texel's size in pixels where the label hangs, as the camera projects it.
        const glm::vec2 middle(session.PicturePixel(centre, size));
        const float texel = glm::distance(
            glm::vec2(session.PicturePixel(centre + glm::vec3(0.0012f, 0.0f, 0.0f), size)), middle);
        ASSERT_GT(texel, 1.0f);
        const glm::vec2 half = glm::vec2(float(c.width), 15.0f) * 0.5f * texel;
        // The bright text pixels (white on the label's black) near the label's box.
        glm::vec2 low(1e9f), high(-1e9f);
        int bright = 0;
        const size_t channels = with.GetDataSize() / (size_t(size.x) * size_t(size.y));
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const glm::vec2 at(float(x) + 0.5f, float(y) + 0.5f);
                if (std::abs(at.x - middle.x) > 2.0f * half.x ||
                    std::abs(at.y - middle.y) > 2.0f * half.y)
                    continue;
                const uint8_t* a =
                    with.GetData() + (size_t(y) * size_t(size.x) + size_t(x)) * channels;
                const uint8_t* b =
                    without.GetData() + (size_t(y) * size_t(size.x) + size_t(x)) * channels;
                if (std::min({a[0], a[1], a[2]}) < 160 || std::abs(int(a[0]) - int(b[0])) +
                                                                  std::abs(int(a[1]) - int(b[1])) +
                                                                  std::abs(int(a[2]) - int(b[2])) <
                                                              120)
                    continue;
                ++bright;
                low = glm::min(low, at);
                high = glm::max(high, at);
            }
        ASSERT_GT(bright, 30) << c.name;
        // The text spans most of its box and keeps inside it (a pixel of antialiasing aside).
        EXPECT_GT(high.x - low.x, 1.0f * half.x) << c.name;
        EXPECT_GT(high.y - low.y, 0.8f * half.y) << c.name;
        EXPECT_LT(high.x - middle.x, half.x + 1.5f) << c.name;
        EXPECT_GT(low.x - middle.x, -half.x - 1.5f) << c.name;
        EXPECT_LT(high.y - middle.y, half.y + 1.5f) << c.name;
        EXPECT_GT(low.y - middle.y, -half.y - 1.5f) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Projects, MeasuringToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
