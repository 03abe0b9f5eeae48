// The ray caster tool in the engine, held by simulated hands over a converted cube: the box
// follows the hand with its width a whole number of voxels, the radial lengthens the rays
// frame by frame within their limits, a trigger release casts a site through the volume's
// intensity pass and the menu shows it, the menu stores thresholds in order and ignores bad
// modes, a save keeps the site and a reset restores the saved size; with one project, with an
// attached bound one and with the attached one current (the tool acts on the current one).
// The export of the saved sites is read back by Python's csv module; recording, the client
// applies the box and the saved flag it shares; in a session the shared states cast, not the
// tool.
#include "support/GuiActions.h"
#include "support/ToolSession.h"

#include "support/FileContents.h"
#include "support/NetNamespace.h"
#include "support/ProjectPaths.h"

#include "configsettings/ConfigManager.h"
#include "foundation/raycaster/RayCaster.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/Project.h"
#include "projects/transformation/ITransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Histogram.h"
#include "qeframework/qegui/Label.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "toolchain/components/RadialMenuComponent.h"
#include "toolchain/tools/raycastertool/RayCasterToolLogic.h"
#include "toolchain/tools/raycastertool/RayCasterToolMenuHandler.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
constexpr int kTrigger = Qe::VR::IController::Trigger;
constexpr int kTouchpad = Qe::VR::IController::Touchpad;

using VeTest::Action;

class RayCasterToolSession : public testing::TestWithParam<VeTest::SessionProjects>
{
protected:
    void SetUp() override
    {
        m_session = std::make_unique<VeTest::ToolSession>(VeTest::WithProjects(GetParam()));
        if (!m_session->Ready())
            return;
        m_session->SelectTool("RayCasterTool");
    }
    VeTest::ToolSession& S() { return *m_session; }
    RayCasterToolLogic& Logic(int hand = kPrimary) { return *S().Find<RayCasterToolLogic>(hand); }
    RayCasterToolMenuHandler& Menu(int hand = kPrimary)
    {
        return *S().Find<RayCasterToolMenuHandler>(hand);
    }
    RadialMenuComponent& Radial() { return *S().Find<RadialMenuComponent>(kPrimary); }
    RayCaster& Caster() { return *S().Current()->GetRayCaster(); }
    GuiElement* Load(int hand = kPrimary)
    {
        m_roots.emplace_back(Menu(hand).LoadMenu());
        return m_roots.back().get();
    }
    std::string Text(GuiElement* root, const char* name)
    {
        auto* label = root ? dynamic_cast<Label*>(root->FindChild(name)) : nullptr;
        return label ? label->GetText() : "<none>";
    }
    // The voxel of the current project along x, in units of its largest extent.
    double Unit()
    {
        const glm::vec3 stack = S().Current()->GetStackSize();
        return double(S().Current()->GetProjectFile().GetVoxelSize().x) /
               double(std::max({stack.x, stack.y, stack.z}));
    }
    template <typename Condition> bool FramesUntil(Condition condition, int frames = 300)
    {
        for (int i = 0; i < frames && !condition(); ++i)
            S().Frames(1);
        return condition();
    }

    // The hand a voxel above the bright inner cube's top face (the rays running down across
    // it), held still for two frames; returns the box's transform there.
    glm::mat4 HoldAboveTheTopFace()
    {
        ITransformation& placement = *S().Current()->GetTransformation();
        const float side = S().Current()->GetStackSize().z;
        const glm::vec3 centre =
            placement.LocalToWorld(glm::vec3(0.0f, 0.0f, side / 4.0f + side / 16.0f));
        S().Pose(kPrimary, S().ToTracking(centre));
        S().Frames(2);
        return Logic().GetTransform();
    }
    void PullTrigger()
    {
        S().Press(kPrimary, kTrigger);
        S().Release(kPrimary, kTrigger);
    }
    StateSync::WorldState& Shared() { return *S().GetCore().GetWorldState(); }

    std::vector<std::unique_ptr<GuiElement>> m_roots;
    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

TEST_P(RayCasterToolSession, TheBoxKeepsWholeVoxelsAndTheRadialChangesTheRayLength)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    const double unit = Unit();
    // The box scale of the menu is rounded to the current project's voxels.
    GuiElement* root = Load();
    for (const float scale : {0.0001f, 0.09f, 0.1f})
    {
        Menu().OnEvent(Action("boxScale", "", false, scale));
        EXPECT_NEAR(Logic().GetBoxWidth(), RayCasterToolLogic::QuantiseWidth(scale, unit), 1e-6f);
        EXPECT_GE(Logic().GetBoxWidth(), float(unit) - 1e-6f);
        EXPECT_EQ(Logic().GetBoxDepth(), Logic().GetBoxWidth());
        EXPECT_FLOAT_EQ(Logic().GetMaxDistance(), RayCasterToolLogic::kDefaultMaxDistance);
    }
    EXPECT_NE(Text(root, "boxScaleValue").find("2"), std::string::npos);

    // The thumb resting on "Increase Max Distance" lengthens the rays by 0.0025 a frame up to
    // 0.5; on "Decrease" they shorten down to 0.0025.
    EXPECT_EQ(Radial().GetButtonLabel(RadialUp), "Increase Max Distance");
    EXPECT_EQ(Radial().GetButtonLabel(RadialDown), "Decrease Max Distance");
    const bool touchpadMode = ConfigManager::GetBoolVariable("primaryRadialMenuTouchpadMode");
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
    const Qe::VR::IControllerPtr controller = S().Controller(kPrimary);
    S().Axis(kPrimary, glm::vec2(0.0f));
    S().Frames(1);
    Radial().OnButtonPress(controller, nullptr, kTouchpad);
    Radial().Update(0.016f);
    Radial().OnButtonUnpress(controller, nullptr, kTouchpad);
    S().Axis(kPrimary, glm::vec2(0.0f, 0.9f));
    S().Frames(1);
    ASSERT_TRUE(Logic().IsIncreasingDistance());
    // The step is per update, whatever its time: the updates run here without drawing.
    const float before = Logic().GetMaxDistance();
    for (int i = 0; i < 4; ++i)
        Logic().Update(0.5f);
    EXPECT_NEAR(Logic().GetMaxDistance(), before + 4 * RayCasterToolLogic::kDistanceStep, 1e-5f);
    for (int i = 0; i < 200; ++i)
        Logic().Update(0.011f);
    EXPECT_FLOAT_EQ(Logic().GetMaxDistance(), RayCasterToolLogic::kMaxDistanceLimit);
    S().Axis(kPrimary, glm::vec2(0.0f, -0.9f));
    S().Frames(1);
    ASSERT_TRUE(Logic().IsDecreasingDistance());
    EXPECT_FALSE(Logic().IsIncreasingDistance());
    for (int i = 0; i < 210; ++i)
        Logic().Update(0.011f);
    EXPECT_FLOAT_EQ(Logic().GetMaxDistance(), RayCasterToolLogic::kDistanceStep);
    // The thumb leaving the button stops the change.
    S().Axis(kPrimary, glm::vec2(0.0f));
    S().Frames(1);
    EXPECT_FALSE(Logic().IsDecreasingDistance());
    Radial().OnButtonPress(controller, nullptr, kTouchpad);
    Radial().OnButtonUnpress(controller, nullptr, kTouchpad);
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", touchpadMode);

    // Reset without a save gives the first size back, with a pulse of 2.0.
    const size_t pulses = S().Pulses(kPrimary).size();
    Logic().ResetRayCaster();
    EXPECT_FLOAT_EQ(Logic().GetBoxWidth(), 0.015f);
    EXPECT_FLOAT_EQ(Logic().GetMaxDistance(), 0.08f);
    EXPECT_FLOAT_EQ(Logic().GetBoxDepth(), 0.015f);
    S().Frames(1);
    ASSERT_EQ(S().Pulses(kPrimary).size(), pulses + 1);
    EXPECT_EQ(S().Pulses(kPrimary).back(), 2000);
}

TEST_P(RayCasterToolSession, AReleaseCastsASiteThroughTheIntensityPassAndTheMenuShowsIt)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    GuiElement* primary = Load(kPrimary);
    GuiElement* secondary = Load(kSecondary);
    // With the preview the results wait for a save.
    Menu(kSecondary).OnEvent(Action("skip_preview", "", false));
    EXPECT_FALSE(Caster().GetSkipPreview());
    // The other hand's menu takes the change at its update; the hand that made it does not.
    EXPECT_EQ(Caster().GetChangeFlags(), std::make_pair(true, false));
    Menu(kPrimary).Update(0.0f);
    EXPECT_EQ(Caster().GetChangeFlags(), std::make_pair(false, false));

    // The hand a voxel above the bright inner cube's top face, the rays running down across it.
    ITransformation& placement = *S().Current()->GetTransformation();
    const float side = S().Current()->GetStackSize().z;
    // (Project coordinates have the volume's centre at the origin.)
    const glm::vec3 centre =
        placement.LocalToWorld(glm::vec3(0.0f, 0.0f, side / 4.0f + side / 16.0f));
    S().Pose(kPrimary, S().ToTracking(centre));
    S().Frames(2);
    const glm::mat4 box = Logic().GetTransform();
    S().Press(kPrimary, kTrigger);
    S().Release(kPrimary, kTrigger);
    EXPECT_TRUE(Caster().GetPendingSite());
    ASSERT_TRUE(FramesUntil([&] { return Caster().IsProfileValid(); }))
        << "the volume's intensity pass delivered no profile";
    // The box stays where it was cast while the results show, and no second cast starts.
    S().Pose(kPrimary, S().ToTracking(centre + glm::vec3(0.03f, 0.0f, 0.0f)));
    S().Frames(2);
    EXPECT_EQ(Logic().GetTransform(), box);
    EXPECT_FALSE(Logic().OnButtonUnpress(S().Controller(kPrimary), nullptr, kTrigger));

    // Both menus show the site's histogram once they update.
    Menu(kPrimary).Update(0.0f);
    Menu(kSecondary).Update(0.0f);
    for (GuiElement* root : {primary, secondary})
    {
        auto* histogram = dynamic_cast<Histogram*>(root->FindChild("IntensityVsDisHistogram"));
        ASSERT_NE(histogram, nullptr);
        EXPECT_EQ(histogram->GetValues(), Caster().GetProfileTexture());
        EXPECT_EQ(histogram->GetXThresholds(), Caster().GetRayThresholds());
        bool any = false;
        for (const glm::vec4& bin : histogram->GetValues())
            any = any || bin != glm::vec4(0.0f);
        EXPECT_TRUE(any) << "the site's profile reaches the histogram";
    }

    // Thresholds dragged past each other are stored in order; the texts follow.
    Menu().OnEvent(Action("ray_distance_thresholds", "", false, 0.7f, 0.2f));
    EXPECT_EQ(Caster().GetRayThresholds(), glm::vec2(0.2f, 0.7f));
    const glm::vec3 extents = Caster().GetFrameExtents();
    EXPECT_EQ(Text(primary, "ThicknessText"),
              RayCasterToolMenuHandler::ThicknessText({0.2f, 0.7f}, extents,
                                                      S().Current()->GetProjectUnit()));

    // Bad lock and map modes are ignored with a warning.
    Menu().OnEvent(Action("select_ray_lock_mode", "2"));
    EXPECT_EQ(Logic().GetRayLockMode(), 2);
    Caster().SetMapMode(1);
    for (const char* bad : {"4", "-1", "x", ""})
    {
        S().Log().Clear();
        Menu().OnEvent(Action("select_ray_lock_mode", bad));
        Menu().OnEvent(Action("select_ray_map_mode", bad));
        EXPECT_EQ(Logic().GetRayLockMode(), 2) << bad;
        EXPECT_EQ(Caster().GetMapMode(), 1) << bad;
        EXPECT_TRUE(S().Log().Contains("is ignored")) << bad;
    }
    Menu().OnEvent(Action("select_ray_lock_mode", "0"));

    // A save keeps the site and the size; a reset after it gives that size back.
    const int sites = Caster().GetSiteCount();
    Logic().SetBoxScale(0.2f);
    const float width = Logic().GetBoxWidth();
    const float length = Logic().GetMaxDistance();
    Logic().SaveActiveSite();
    EXPECT_EQ(Caster().GetSiteCount(), sites + 1);
    EXPECT_FALSE(Caster().GetPendingSite());
    EXPECT_FALSE(Caster().IsProfileValid());
    Logic().SetBoxScale(0.01f);
    Logic().ResetRayCaster();
    EXPECT_EQ(Logic().GetBoxWidth(), width);
    EXPECT_EQ(Logic().GetMaxDistance(), length);
    EXPECT_EQ(Logic().GetBoxDepth(), width);
    // A save without an active site changes nothing.
    Logic().SaveActiveSite();
    EXPECT_EQ(Caster().GetSiteCount(), sites + 1);
}

TEST_P(RayCasterToolSession, TheExportOfTheSavedSitesIsReadByPythonsCsv)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // Two sites cast and saved.
    for (int site = 0; site < 2; ++site)
    {
        HoldAboveTheTopFace();
        PullTrigger();
        ASSERT_TRUE(FramesUntil([&] { return Caster().IsProfileValid(); }));
        Logic().SaveActiveSite();
    }
    ASSERT_EQ(Caster().GetSiteCount(), 2);
    Menu().OnEvent(Action("export"));
    ASSERT_TRUE(FramesUntil([&] { return !Caster().GetExportRequested(); }));
    ASSERT_FALSE(Caster().GetLastExportBase().empty());
    const std::filesystem::path table = Qe::FileSystem::GetAbsolutePath(
        Caster().GetLastExportBase() + ".csv", Qe::Location::Documents);
    ASSERT_TRUE(std::filesystem::exists(table)) << table;

    const std::filesystem::path script =
        std::filesystem::path(VE_PROJECT_DIR) / "tests/foundation/raycaster/export_check.py";
    const std::filesystem::path summary = table.parent_path() / "summary.txt";
    const std::filesystem::path log = table.parent_path() / "python.log";
    const std::string command = "timeout 120 /usr/bin/python3 '" + script.string() + "' '" +
                                table.string() + "' - '" + summary.string() + "' > '" +
                                log.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << VeTest::ReadText(log.string());
    std::vector<std::string> lines;
    std::istringstream in(VeTest::ReadText(summary.string()));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "crlf 3");
    EXPECT_EQ(lines[1], "rows 2");
    EXPECT_EQ(lines[2], "columns 14");
    // The rows are numbered from 1 and named after the project.
    const std::string name = S().Current()->GetProjectFile().GetProjectName();
    EXPECT_EQ(lines[4].rfind("site " + name + " 1 ", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("site " + name + " 2 ", 0), 0u) << lines[5];
}

TEST_P(RayCasterToolSession, RecordingTheClientAppliesTheSharedBoxAndSavedFlag)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    Qe::FileHandle recording(std::make_unique<MemoryFileAppenable>(), "");
    S().Client().Record(recording);
    ASSERT_EQ(S().Client().GetState(), MultiplayerClient::Recording);
    using B = StateSync::WorldStateBlock;
    Shared().Set<bool>(B::IsRayCasterSaved, true);

    // A release shares "not saved" and the box, and casts here as alone.
    const glm::mat4 box = HoldAboveTheTopFace();
    PullTrigger();
    EXPECT_FALSE(Shared().Get<bool>(B::IsRayCasterSaved));
    EXPECT_EQ(Shared().Get<glm::mat4>(B::RayCasterTransform), box);
    EXPECT_TRUE(Caster().GetPendingSite());
    ASSERT_TRUE(FramesUntil([&] { return Caster().IsProfileValid(); }));
    // The save shares "saved" and keeps the site.
    const int sites = Caster().GetSiteCount();
    Logic().SaveActiveSite();
    EXPECT_TRUE(Shared().Get<bool>(B::IsRayCasterSaved));
    EXPECT_EQ(Caster().GetSiteCount(), sites + 1);
    // A reset shares the identity box.
    Logic().ResetRayCaster();
    EXPECT_EQ(Shared().Get<glm::mat4>(B::RayCasterTransform), glm::mat4(1.0f));
    S().Client().Disconnect();
}

TEST_P(RayCasterToolSession, InASessionTheReleaseLeavesTheCastToTheSharedState)
{
    VE_SKIP_UNLESS_SESSION_READY(S());
    // The engine's client joins a room on loopback, in a network namespace of the test's own.
    NetTest::Namespace space;
    ASSERT_TRUE(space.Ready()) << space.Failure();
    ASSERT_TRUE(VeTest::ConnectToLoopbackRoom(S()));

    // With the preview skipped the release sends the box and its save to the room, casts
    // nothing here and keeps the size it was cast with for a reset.
    Caster().SetSkipPreview(true);
    Logic().SetBoxScale(0.2f);
    const float width = Logic().GetBoxWidth();
    const float length = Logic().GetMaxDistance();
    HoldAboveTheTopFace();
    PullTrigger();
    EXPECT_FALSE(Caster().GetPendingSite());
    S().Frames(3);
    EXPECT_FALSE(Caster().IsProfileValid());
    Logic().SetBoxScale(0.01f);
    Logic().ResetRayCaster();
    EXPECT_EQ(Logic().GetBoxWidth(), width);
    EXPECT_EQ(Logic().GetMaxDistance(), length);
    S().Client().Disconnect();
    S().Frames(1);
}

INSTANTIATE_TEST_SUITE_P(Projects, RayCasterToolSession, VeTest::AllSessionProjects(),
                         VeTest::SessionProjectsName);
