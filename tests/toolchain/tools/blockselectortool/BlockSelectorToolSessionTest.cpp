// The block selector tool in the engine, held by simulated hands: a held trigger paints the
// blocks the tip passes through, the grip with it takes them away; the menu's cell size,
// level, arguments and runs, with the headset's countdown and on the monitor; with an attached
// project, bound or current, the current one's blocks alone.
#include "support/ToolSession.h"

#include "support/ProjectPaths.h"
#include "support/TempDir.h"

#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "hud/HUD.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/Project.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "toolchain/tools/blockselectortool/BlockSelectorToolLogic.h"
#include "toolchain/tools/blockselectortool/BlockSelectorToolMenuHandler.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;

// A 64-cubed stack of 16-cubed blocks: a pyramid of three levels.
std::filesystem::path MakeStack(const std::filesystem::path& folder,
                                const std::string& name = "volume")
{
    OctreeTest::Source source;
    source.size = glm::ivec3(64);
    source.dataType = ProjectIO::UINT8;
    source.value = [](int x, int y, int z, int, int) { return uint32_t((x + y + z) % 200); };
    ProjectIO::Project project = OctreeTest::Convert(folder, source, glm::ivec3(16), 2, {}, name);
    const std::filesystem::path path = project.GetPathToVegFile();
    project.Close();
    return path;
}

// What the sessions' cases do with the hand and the menu, over the current project.
class BlockSelectorHand
{
protected:
    virtual ~BlockSelectorHand() = default;
    virtual VeTest::ToolSession& S() = 0;
    BlockSelectorToolMenuHandler* Menu()
    {
        return S().Find<BlockSelectorToolMenuHandler>(kPrimary);
    }
    BlockSelector* Selector() { return S().Current()->GetBlockSelector().get(); }
    void Send(const std::string& action, float value = 0.0f, const std::string& argument = "",
              bool checked = false)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.argument = argument;
        event.valueA = value;
        event.checked = checked;
        Menu()->OnEvent(event);
    }
    std::string MenuText(const char* name)
    {
        auto* label = dynamic_cast<Label*>(Menu()->GetMenuRoot()->FindChild(name));
        return label ? label->GetText() : "<none>";
    }
    std::string HudText()
    {
        GuiElement* document = S().GetCore().GetHUD()->GetDocument();
        auto* label = document ? dynamic_cast<Label*>(document->FindChild("HudText")) : nullptr;
        return label ? label->GetText() : "<none>";
    }
    // Puts the tip of the unturned hand on a world point.
    void TipAt(const glm::vec3& world)
    {
        S().Pose(kPrimary, S().ToTracking(world) + glm::vec3(0.0f, 0.0f, 0.07f));
    }
    // The node ID of the block holding a project point at the selector's level, walked on the
    // CPU from the project's box and tree order.
    uint64_t BlockAt(const glm::vec3& point)
    {
        glm::vec3 low, high;
        S().Current()->GetTransformation()->GetBoundingBox(low, high);
        const int level = Selector()->GetLevel();
        const int k = S().Current()->GetProjectFile().GetTreeK();
        glm::vec3 cells(float(1 << level));
        if (k == 4)
            cells.z = 1.0f;
        const glm::ivec3 at =
            glm::clamp(glm::ivec3(glm::floor((point - low) / (high - low) * cells)), glm::ivec3(0),
                       glm::ivec3(cells) - 1);
        uint64_t offset = 0;
        for (int i = 0, power = 1; i < level; ++i, power *= k)
            offset += uint64_t(power);
        return BlockSelector::BlockIndex(at, k, level) + offset;
    }
    // World points at the centres of two neighbouring blocks of level 1 along x.
    std::pair<glm::vec3, glm::vec3> TwoBlockCentres()
    {
        glm::vec3 low, high;
        ITransformation* placement = S().Current()->GetTransformation();
        placement->GetBoundingBox(low, high);
        const glm::vec3 size = high - low;
        const glm::vec3 a = low + size * glm::vec3(0.25f, 0.25f, 0.25f);
        const glm::vec3 b = low + size * glm::vec3(0.75f, 0.25f, 0.25f);
        return {placement->LocalToWorld(a), placement->LocalToWorld(b)};
    }
    bool Selected(uint64_t id)
    {
        const std::vector<uint64_t> ids = Selector()->GetSelectedBlocks();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    glm::vec3 TipInProject()
    {
        return S().Current()->GetTransformation()->WorldToLocal(S().ExpectedTip(kPrimary));
    }
};

class BlockSelectorToolSession : public testing::Test, protected BlockSelectorHand
{
protected:
    static void SetUpTestSuite()
    {
        VeTest::ToolSessionOptions options;
        options.makeProject = [](const std::filesystem::path& folder) { return MakeStack(folder); };
        s_session = new VeTest::ToolSession(options);
        if (!s_session->Ready())
            return;
        ChooseTool();
    }
    static void ChooseTool()
    {
        s_session->SelectTool(kPrimary, "BlockSelectorTool");
        // Chosen through the menus as well, so that the hand's tool menu shows the tool's menu.
        s_session->GetCore().GetMenuStateMachine()->SetTool(true, "BlockSelectorTool");
        s_session->Frames(1);
    }
    void TearDown() override
    {
        if (!s_session || !s_session->Ready())
            return;
        // A run turns the headset off: it comes back, its hands announced again, with the
        // tool in the right hand, for the cases after this one.
        if (S().GetCore().GetVRSelectorState() != VRSelector::Vive)
        {
            ASSERT_TRUE(S().GetCore().GetVRSelector()->TrySetState(VRSelector::Vive));
            S().Runtime().Send(Platform::kOpenVREventDeviceActivated, VeTest::ToolSession::kRight);
            S().Frames(2);
            ChooseTool();
        }
    }
    static void TearDownTestSuite()
    {
        delete s_session;
        s_session = nullptr;
    }
    void SetUp() override
    {
        if (!S().Ready())
            GTEST_SKIP() << S().SkipReason();
        ASSERT_NE(Menu(), nullptr);
        ASSERT_NE(Menu()->GetMenuRoot(), nullptr);
        ASSERT_NE(Selector(), nullptr);
    }
    VeTest::ToolSession& S() override { return *s_session; }

    static VeTest::ToolSession* s_session;
};
VeTest::ToolSession* BlockSelectorToolSession::s_session = nullptr;
} // namespace

TEST_F(BlockSelectorToolSession, AHeldTriggerPaintsTheBlocksTheTipCrossesAndTheGripRemovesThem)
{
    Send("unselect_all");
    Send("set_resolution_level", 2.0f); // level 1: 2 x 2 x 2 blocks
    ASSERT_EQ(Selector()->GetLevel(), 1);
    const auto [first, second] = TwoBlockCentres();
    TipAt(first);
    const uint64_t a = BlockAt(TipInProject());
    // Hovering and the grip alone change nothing.
    S().Frames(2);
    S().Press(kPrimary, Qe::VR::IController::Grip);
    S().Frames(2);
    S().Release(kPrimary, Qe::VR::IController::Grip);
    EXPECT_TRUE(Selector()->GetSelectedBlocks().empty());
    // The held trigger paints where the tip goes.
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    S().Frames(1);
    TipAt(second);
    const uint64_t b = BlockAt(TipInProject());
    ASSERT_NE(a, b);
    S().Frames(1);
    EXPECT_EQ(Selector()->GetSelectedBlocks(),
              (std::vector<uint64_t>{std::min(a, b), std::max(a, b)}));
    EXPECT_TRUE(Selector()->HasSelection());
    // With the grip too, the block under the tip goes again; the other stays.
    S().Press(kPrimary, Qe::VR::IController::Grip);
    S().Frames(1);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    S().Release(kPrimary, Qe::VR::IController::Grip);
    EXPECT_TRUE(Selected(a));
    EXPECT_FALSE(Selected(b));
    Send("unselect_all");
    EXPECT_TRUE(Selector()->GetSelectedBlocks().empty());
}

TEST_F(BlockSelectorToolSession, CellSizeStepsStayWithinTheirBoundsAndBadValuesBecome200)
{
    struct Case
    {
        float before;
        const char* action;
        float value;
        float stored;
        const char* label;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float original = ConfigManager::GetFloatVariable("veFindCellSize");
    for (const Case& c :
         std::vector<Case>{{200.0f, "inc_cell_size", 0.0f, 200.0f, "    200\nvoxels"},
                           {1.0f, "dec_cell_size", 0.0f, 1.0f, "    1\nvoxel"},
                           {10.0f, "set_cell_size", 1.5f, 1.5f, "    1\nvoxels"},
                           {10.0f, "set_cell_size", nan, 200.0f, "    200\nvoxels"},
                           {10.0f, "inc_cell_size", 0.0f, 11.0f, "    11\nvoxels"}})
    {
        ConfigManager::SetFloatVariable("veFindCellSize", c.before);
        Send(c.action, c.value);
        EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("veFindCellSize"), c.stored) << c.action;
        EXPECT_EQ(MenuText("cell_size_value"), c.label) << c.action;
    }
    // The per-frame refresh writes a stored size back only when it lies outside 1 to 200.
    int changes = 0;
    ConfigManager::SetVariableChangedCallback([&changes] { ++changes; });
    ConfigManager::m_variables.SetFloat("veFindCellSize", 50.0f);
    S().Frames(3);
    EXPECT_EQ(changes, 0);
    ConfigManager::m_variables.SetFloat("veFindCellSize", 500.0f);
    S().Frames(3);
    EXPECT_EQ(changes, 1);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("veFindCellSize"), 200.0f);
    ConfigManager::SetVariableChangedCallback({});
    ConfigManager::SetFloatVariable("veFindCellSize", original);
}

TEST_F(BlockSelectorToolSession, TheLevelSliderSetsTheLevelBelowIt)
{
    const int height = S().Current()->GetProjectFile().GetPyramidHeight();
    ASSERT_GE(height, 2);
    Send("set_resolution_level", 3.0f);
    EXPECT_EQ(Selector()->GetLevel(), 2);
    EXPECT_EQ(MenuText("resolution_level_value"), "3");
    // Past the pyramid the selector clamps, and a value that is no number is ignored.
    Send("set_resolution_level", 99.0f);
    EXPECT_EQ(Selector()->GetLevel(), height);
    Send("set_resolution_level", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Selector()->GetLevel(), height);
    Send("set_resolution_level", 2.0f);
}

TEST_F(BlockSelectorToolSession, MenuArgumentsThatNameNoModelOrChannelAreIgnored)
{
    Send("select_ml_model", 0.0f, "1");
    EXPECT_EQ(Menu()->GetModel(), 1);
    for (const char* bad : {"2", "-1", "1x", "", " 0", "99999999999"})
    {
        Send("select_ml_model", 0.0f, bad);
        EXPECT_EQ(Menu()->GetModel(), 1) << bad;
        Send("select_inference_channel", 0.0f, bad);
        EXPECT_EQ(Menu()->GetInferenceChannel(), 0) << bad;
    }
    Send("select_ml_model", 0.0f, "0");
    EXPECT_EQ(Menu()->GetModel(), 0);
}

TEST_F(BlockSelectorToolSession, AHeadsetRunWaitsFiveSecondsWithTheWarning)
{
    Send("select_ml_model", 0.0f, "0");
    Send("unselect_all");
    Send("do_inference");
    EXPECT_TRUE(BlockSelectorToolMenuHandler::IsInferencePending());
    EXPECT_FLOAT_EQ(Menu()->GetCountdown(), 5.0f);
    S().SetFrameSeconds(1.0);
    // The first frame of whole seconds also takes the real time since the frame before it,
    // however long a loaded machine made that.
    S().Frames(1);
    const float first = Menu()->GetCountdown();
    EXPECT_LE(first, 4.0f + 1e-4f);
    ASSERT_GT(first, 1.5f);
    S().Frames(1);
    EXPECT_EQ(HudText(), BlockSelectorToolMenuHandler::k_countdown);
    // A second request while counting down changes nothing.
    Send("do_inference");
    EXPECT_NEAR(Menu()->GetCountdown(), first - 1.0f, 1e-3f);
    S().Frames(4);
    S().SetFrameSeconds(1.0 / 90.0);
    EXPECT_FALSE(BlockSelectorToolMenuHandler::IsInferencePending());
    EXPECT_EQ(HudText(), BlockSelectorToolMenuHandler::k_noSelection);
}

TEST_F(BlockSelectorToolSession, OrganSegmentationWithoutItsMetadataShowsTheErrorBox)
{
    const size_t before = S().Boxes().Count();
    Send("select_ml_model", 0.0f, "1");
    Send("do_inference");
    S().SetFrameSeconds(1.0);
    S().Frames(6);
    S().SetFrameSeconds(1.0 / 90.0);
    ASSERT_EQ(S().Boxes().Count(), before + 1);
    EXPECT_NE(S().Boxes().Shown().back().text.find("enough metadata"), std::string::npos);
    EXPECT_NE(S().Current(), nullptr);
    Send("select_ml_model", 0.0f, "0");
}

// The run turns the headset off, after which runs start at once.
TEST_F(BlockSelectorToolSession, ARunOnASelectionTurnsVROffAndOnTheMonitorStartsAtOnce)
{
    Send("select_all");
    ASSERT_TRUE(Selector()->HasSelection());
    Send("do_inference");
    S().SetFrameSeconds(1.0);
    S().Frames(6);
    S().SetFrameSeconds(1.0 / 90.0);
    EXPECT_EQ(S().GetCore().GetVRSelectorState(), 0);
    // On the monitor the next request runs at once: no countdown.
    Send("unselect_all");
    Send("do_inference");
    EXPECT_FALSE(BlockSelectorToolMenuHandler::IsInferencePending());
    EXPECT_EQ(HudText(), BlockSelectorToolMenuHandler::k_noSelection);
}

// A run whose finder fails says so and leaves the project, its region and the headset as
// they were before the run.
TEST_F(BlockSelectorToolSession, AFailedCellFindingRunSaysSoAndPutsEverythingBack)
{
    Send("select_ml_model", 0.0f, "0");
    Send("select_all");
    ROIManager& roi = *S().Current()->GetROIManager();
    std::shared_ptr<DenseVoxelRenderer> dvr = S().Current()->GetDVR().lock();
    ASSERT_NE(dvr, nullptr);
    roi.SetLocked(false);
    roi.SetEnableResizingForMaskOctree(false);
    roi.SetIsRoiDrawn(false);
    roi.SetMaskEditMode(2);
    dvr->SetMaskPreviewEnabled(false);
    dvr->SetMaskEditPending(false);
    ASSERT_EQ(S().GetCore().GetVRSelectorState(), VRSelector::Vive);

    Send("do_inference");
    S().SetFrameSeconds(1.0);
    for (int frame = 0; frame < 10 && S().GetCore().GetVRSelectorState() != VRSelector::Off;
         ++frame)
        S().Frames(1);
    S().SetFrameSeconds(1.0 / 90.0);
    ASSERT_EQ(S().GetCore().GetVRSelectorState(), VRSelector::Off);
    // The run has set up the result's display; the finder runs in the next frame and, with
    // the selection gone, finds nothing to read.
    ASSERT_TRUE(roi.GetLocked());
    ASSERT_TRUE(dvr->GetIsMaskEditPending());
    Send("unselect_all");
    S().Frames(1);
    EXPECT_EQ(HudText(), BlockSelectorToolMenuHandler::k_cellFindingFailed);
    EXPECT_FALSE(roi.GetLocked());
    EXPECT_FALSE(roi.GetEnableResizingForMaskOctree());
    EXPECT_FALSE(roi.GetIsRoiDrawn());
    EXPECT_EQ(roi.GetMaskEditMode(), 2);
    EXPECT_FALSE(dvr->GetIsMaskPreviewEnabled());
    EXPECT_FALSE(dvr->GetIsMaskEditPending());
    EXPECT_EQ(S().GetCore().GetVRSelectorState(), VRSelector::Vive);
    roi.SetMaskEditMode(0);
    // The headset is back: its hands are announced again for the cases after this one.
    S().Runtime().Send(Platform::kOpenVREventDeviceActivated, VeTest::ToolSession::kRight);
    S().Frames(2);
    ChooseTool();
}

// Without a project the menu offers one channel, and every action but the model choice is
// answered with the request to open a project.
TEST(BlockSelectorToolNoProject, TheMenuShowsOneChannelAndAsksForAProject)
{
    VeTest::ToolSession session;
    if (!session.Ready())
        GTEST_SKIP() << session.SkipReason();
    session.SelectTool(kPrimary, "BlockSelectorTool");
    auto* menu = session.Find<BlockSelectorToolMenuHandler>(kPrimary);
    ASSERT_NE(menu, nullptr);
    session.CloseProjects();
    session.Frames(1);
    ASSERT_EQ(session.Current(), nullptr);
    const std::unique_ptr<GuiElement> root(menu->LoadMenu());
    ASSERT_NE(root, nullptr);
    auto* channels = dynamic_cast<RadioButton*>(root->FindChild("inference_channels_radio_button"));
    ASSERT_NE(channels, nullptr);
    ASSERT_EQ(channels->GetCount(), 1);
    ASSERT_NE(channels->GetItemLabel(0), nullptr);
    EXPECT_EQ(channels->GetItemLabel(0)->GetText(), "Ch. 1");
    auto* size = dynamic_cast<Label*>(root->FindChild("cell_size_value"));
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->GetText(), BlockSelectorToolMenuHandler::CellSizeText(
                                   BlockSelectorToolMenuHandler::ClampCellSize(
                                       ConfigManager::GetFloatVariable("veFindCellSize"))));

    HUD& hud = *session.GetCore().GetHUD();
    const auto shown = [&]
    {
        auto* label = hud.GetDocument()
                          ? dynamic_cast<Label*>(hud.GetDocument()->FindChild("HudText"))
                          : nullptr;
        return label ? label->GetText() : std::string("<none>");
    };
    for (const char* action : {"select_all", "do_inference", "show_mask_octree", "unknown_action"})
    {
        hud.ShowText("", 10);
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        menu->OnEvent(event);
        EXPECT_EQ(shown(), BlockSelectorToolMenuHandler::k_noProject) << action;
    }
    hud.ShowText("", 10);
    Qe::BasicEvents::GUIAction model;
    model.action = "select_ml_model";
    model.argument = "1";
    menu->OnEvent(model);
    EXPECT_EQ(menu->GetModel(), 1);
    EXPECT_EQ(shown(), "");
}

namespace
{
constexpr int kBlobSide = 64;
constexpr int kBlobBlock = 16;

// Twelve bright balls, each inside a block of its own, in a dark 64-cubed stack.
std::vector<glm::ivec3> BlobCentres()
{
    std::vector<glm::ivec3> centres;
    for (int i = 0; i < 12; ++i)
        centres.emplace_back(8 + 16 * (i % 4), 8 + 16 * ((i / 4) % 3), 8 + 16 * (i % 3));
    return centres;
}

// What the menus hear on channel 1 (the volume's action menu listens there).
class MaskShownListener : public EventReceiver<Qe::BasicEvents::GUIAction>
{
public:
    void OnEvent(const Qe::BasicEvents::GUIAction& action) override
    {
        if (action.action == "show_mask_octree")
            heard.push_back(action);
    }
    std::vector<Qe::BasicEvents::GUIAction> heard;
};

uint32_t BlobValue(const std::vector<glm::ivec3>& centres, int x, int y, int z)
{
    for (const glm::ivec3& c : centres)
        if (glm::distance(glm::vec3(x, y, z), glm::vec3(c)) < 3.0f)
            return 200u;
    return 10u;
}

std::filesystem::path MakeBlobs(const std::filesystem::path& folder)
{
    OctreeTest::Source source;
    source.size = glm::ivec3(kBlobSide);
    source.dataType = ProjectIO::UINT8;
    const std::vector<glm::ivec3> centres = BlobCentres();
    source.value = [centres](int x, int y, int z, int, int) { return BlobValue(centres, x, y, z); };
    ProjectIO::Project project = OctreeTest::Convert(folder, source, glm::ivec3(kBlobBlock), 2);
    const std::filesystem::path path = project.GetPathToVegFile();
    project.Close();
    return path;
}
} // namespace

TEST(BlockSelectorToolCellFinding, TwelveBlobsGiveTwelveMaskLabels)
{
    VeTest::ToolSessionOptions options;
    options.makeProject = MakeBlobs;
    VeTest::ToolSession session(options);
    if (!session.Ready())
        GTEST_SKIP() << session.SkipReason();
    session.SelectTool(kPrimary, "BlockSelectorTool");
    auto* menu = session.Find<BlockSelectorToolMenuHandler>(kPrimary);
    ASSERT_NE(menu, nullptr);
    const float original = ConfigManager::GetFloatVariable("veFindCellSize");
    ConfigManager::SetFloatVariable("veFindCellSize", 4.0f);
    MaskShownListener listener;
    Qe::EventManager* events = session.GetCore().GetMenuStateMachine()->GetEventManager();
    ASSERT_NE(events, nullptr);
    events->AddListener<Qe::BasicEvents::GUIAction>(&listener, 1);
    for (const char* action : {"select_all", "do_inference"})
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        menu->OnEvent(event);
    }
    session.SetFrameSeconds(1.0);
    session.Frames(7);
    session.SetFrameSeconds(1.0 / 90.0);
    session.Frames(3);
    ConfigManager::SetFloatVariable("veFindCellSize", original);
    events->RemoveListener<Qe::BasicEvents::GUIAction>(&listener);
    EXPECT_EQ(session.GetCore().GetVRSelectorState(), 0);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_TRUE(listener.heard[0].checked);
    EXPECT_FLOAT_EQ(listener.heard[0].valueA, -999.9f);
    // The region of interest on the first selected block: a quarter of the box per axis.
    glm::vec3 low, high;
    session.Current()->GetTransformation()->GetBoundingBox(low, high);
    ROIManager* roi = session.Current()->GetROIManager();
    EXPECT_NEAR(glm::distance(roi->GetMin(), low), 0.0f, 1e-3f);
    EXPECT_NEAR(glm::distance(roi->GetMax(), low + (high - low) * 0.25f), 0.0f, 1e-3f);

    // The mask's labels, read back block by block: one label per ball, all its voxels.
    ProjectIO::Project file = session.Current()->GetProjectFile();
    const std::vector<glm::ivec3> centres = BlobCentres();
    std::set<uint16_t> labels;
    std::set<uint16_t> atCentres;
    std::vector<uint16_t> volumeLabels(size_t(kBlobSide) * kBlobSide * kBlobSide, 0);
    const int k = file.GetTreeK();
    ASSERT_EQ(k, 8);
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                const uint64_t id =
                    BlockSelector::BlockIndex(glm::ivec3(x, y, z), k, 2) + 1 + uint64_t(k);
                Raster mask = file.GetMaskBlockRaster(0, int(id));
                ASSERT_TRUE(mask.Valid()) << id;
                for (int vz = 0; vz < kBlobBlock; ++vz)
                    for (int vy = 0; vy < kBlobBlock; ++vy)
                    {
                        const auto* row =
                            reinterpret_cast<const uint16_t*>(mask.GetScanLinePtr(vy, vz, false));
                        for (int vx = 0; vx < kBlobBlock; ++vx)
                        {
                            if (row[vx] != 0)
                                labels.insert(row[vx]);
                            const glm::ivec3 p =
                                glm::ivec3(x, y, z) * kBlobBlock + glm::ivec3(vx, vy, vz);
                            volumeLabels[(size_t(p.z) * kBlobSide + size_t(p.y)) * kBlobSide +
                                         size_t(p.x)] = row[vx];
                            if (std::find(centres.begin(), centres.end(), p) != centres.end())
                            {
                                EXPECT_NE(row[vx], 0) << p.x << " " << p.y << " " << p.z;
                                atCentres.insert(row[vx]);
                            }
                        }
                    }
            }
    EXPECT_EQ(labels.size(), 12u);
    EXPECT_EQ(atCentres.size(), 12u);

    // SciPy's labelling of the same volume finds the same cells.
    VeTest::TempDir folder;
    {
        std::ofstream volume(folder.Path() / "volume.raw", std::ios::binary);
        for (int z = 0; z < kBlobSide; ++z)
            for (int y = 0; y < kBlobSide; ++y)
                for (int x = 0; x < kBlobSide; ++x)
                    volume.put(char(BlobValue(centres, x, y, z)));
        std::ofstream out(folder.Path() / "labels.raw", std::ios::binary);
        out.write(reinterpret_cast<const char*>(volumeLabels.data()),
                  std::streamsize(volumeLabels.size() * 2));
    }
    const std::string command =
        "timeout 120 /usr/bin/python3 '" + (VE_TEST_SOURCE_DIR / "scipy_labels.py").string() +
        "' '" + (folder.Path() / "volume.raw").string() + "' '" +
        (folder.Path() / "labels.raw").string() + "' " + std::to_string(kBlobSide);
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char line[256];
        while (std::fgets(line, sizeof line, pipe))
            output += line;
        pclose(pipe);
    }
    EXPECT_NE(output.find("scipy_cells: 12"), std::string::npos) << output;
    EXPECT_NE(output.find("agree: 1"), std::string::npos) << output;
}

namespace
{
class ReopenListener : public EventReceiver<Qe::BasicEvents::GUIAction>
{
public:
    void OnEvent(const Qe::BasicEvents::GUIAction& action) override
    {
        if (action.action == "dense_voxel_action")
            names.push_back(action.argument);
    }
    std::vector<std::string> names;
};

std::filesystem::path MakeCTProject(const std::filesystem::path& folder)
{
    OctreeTest::Source source;
    source.size = glm::ivec3(32);
    source.dataType = ProjectIO::UINT8;
    ProjectIO::Project project = OctreeTest::Convert(folder, source, glm::ivec3(16), 1);
    project.GetDBAccessor().SetValue<glm::mat4>("NIfTIAffineTransform", glm::mat4(1.0f));
    const std::filesystem::path path = project.GetPathToVegFile();
    project.Close();
    return path;
}

} // namespace

// The main menu opens projects by their library names: a project the library holds is opened
// again, one it does not hold stays closed.
TEST(BlockSelectorToolOrganSegmentation,
     ARunClosesTheProjectReportsItsFailureAndTheEngineOpensItAgain)
{
    for (const bool inLibrary : {true, false})
    {
        SCOPED_TRACE(inLibrary ? "in the library" : "in no library entry");
        VeTest::ToolSessionOptions options;
        options.makeProject = MakeCTProject;
        VeTest::ToolSession session(options);
        if (!session.Ready())
            GTEST_SKIP() << session.SkipReason();
        session.SelectTool(kPrimary, "BlockSelectorTool");
        auto* menu = session.Find<BlockSelectorToolMenuHandler>(kPrimary);
        ASSERT_NE(menu, nullptr);
        const std::string path = session.Current()->GetProjectFile().GetPathToVegFile().string();
        VolumeLibrary* library = session.GetCore().GetVolumeLibrary();
        ASSERT_NE(library, nullptr);
        // Opening the project by its file put it in the (session's own) library.
        const std::string name = library->GetEntryFromPath(path).name;
        ASSERT_FALSE(name.empty());
        if (!inLibrary)
            library->DeleteEntry(name);
        ASSERT_EQ(library->HasProjectFile(path), inLibrary);
        ReopenListener listener;
        Qe::EventManager* events = session.GetCore().GetMenuStateMachine()->GetEventManager();
        events->AddListener<Qe::BasicEvents::GUIAction>(&listener, 1);
        // On the monitor the run starts at once.
        ASSERT_TRUE(session.GetCore().GetVRSelector()->TrySetState(VRSelector::Off));
        session.Frames(1);
        for (const auto& [action, argument] :
             {std::pair{"select_ml_model", "1"}, std::pair{"do_inference", ""}})
        {
            Qe::BasicEvents::GUIAction event;
            event.action = action;
            event.argument = argument;
            menu->OnEvent(event);
        }
        EXPECT_TRUE(menu->IsSegmentationRunning());
        // The segmenter's folder lies under the program data.
        EXPECT_TRUE(
            Qe::FileSystem::IsDirectory("totalSegmentatorResults", Qe::Location::ProgramData));
        for (int frame = 0; frame < 300 && menu->IsSegmentationRunning(); ++frame)
            session.Frames(1);
        EXPECT_FALSE(menu->IsSegmentationRunning());
        GuiElement* document = session.GetCore().GetHUD()->GetDocument();
        auto* label = document ? dynamic_cast<Label*>(document->FindChild("HudText")) : nullptr;
        ASSERT_NE(label, nullptr);
        // Word-wrapped to 700 pixels of the "Large" style; a project that cannot be opened
        // again by its name is named as such.
        TextEngine& text = TextEngine::Instance();
        const std::string said =
            std::string(BlockSelectorToolMenuHandler::k_segmentationFailed) +
            (inLibrary ? "" : std::string(" ") + BlockSelectorToolMenuHandler::k_notReopened);
        EXPECT_EQ(label->GetText(),
                  text.GetWordWrappedString(said, 700, text.GetFontStyle("Large")));
        // The engine opens the same project again and streams it, or leaves it closed.
        for (int frame = 0; frame < (inLibrary ? 600 : 30) && !session.Current(); ++frame)
            session.Frames(1);
        events->RemoveListener<Qe::BasicEvents::GUIAction>(&listener);
        if (inLibrary)
        {
            EXPECT_EQ(listener.names, std::vector<std::string>{name});
            ASSERT_NE(session.Current(), nullptr);
            EXPECT_EQ(session.Current()->GetProjectFile().GetPathToVegFile().string(), path);
            EXPECT_NE(session.Current()->GetBlockSelector(), nullptr);
        }
        else
        {
            EXPECT_TRUE(listener.names.empty());
            EXPECT_EQ(session.Current(), nullptr);
        }
    }
}

namespace
{
// The same stack twice, the second attached to the first and bound.
class BlockSelectorTwoProjects : public testing::TestWithParam<VeTest::SessionProjects>,
                                 protected BlockSelectorHand
{
protected:
    void SetUp() override
    {
        VeTest::ToolSessionOptions options = VeTest::WithProjects(GetParam());
        options.makeProject = [](const std::filesystem::path& folder) { return MakeStack(folder); };
        options.makeAttachedProject = [](const std::filesystem::path& folder)
        { return MakeStack(folder, "attached"); };
        m_session = std::make_unique<VeTest::ToolSession>(options);
        if (!m_session->Ready())
            GTEST_SKIP() << m_session->SkipReason();
        ASSERT_EQ(S().Current(), GetParam().attachedCurrent ? S().Attached() : S().Project());
        S().SelectTool(kPrimary, "BlockSelectorTool");
        S().GetCore().GetMenuStateMachine()->SetTool(true, "BlockSelectorTool");
        S().Frames(1);
        ASSERT_NE(Menu(), nullptr);
        ASSERT_NE(Selector(), nullptr);
    }
    VeTest::ToolSession& S() override { return *m_session; }

    std::unique_ptr<VeTest::ToolSession> m_session;
};
} // namespace

// The held trigger paints the current project's blocks, found in its own frame; the other
// project's selection stays empty, and the menu's level is the current project's.
TEST_P(BlockSelectorTwoProjects, TheTriggerPaintsTheCurrentProjectsBlocksOnly)
{
    VoxelProject* other = S().Current() == S().Project() ? S().Attached() : S().Project();
    ASSERT_NE(other->GetProjectFile().GetPathToVegFile(),
              S().Current()->GetProjectFile().GetPathToVegFile());
    ASSERT_NE(other->GetBlockSelector(), nullptr);
    ASSERT_NE(other->GetBlockSelector().get(), Selector());
    const int otherLevel = other->GetBlockSelector()->GetLevel();
    Send("set_resolution_level", 2.0f);
    ASSERT_EQ(Selector()->GetLevel(), 1);
    EXPECT_EQ(other->GetBlockSelector()->GetLevel(), otherLevel);
    const auto [first, second] = TwoBlockCentres();
    TipAt(first);
    const uint64_t a = BlockAt(TipInProject());
    S().Press(kPrimary, Qe::VR::IController::Trigger);
    S().Frames(1);
    TipAt(second);
    const uint64_t b = BlockAt(TipInProject());
    S().Frames(1);
    S().Release(kPrimary, Qe::VR::IController::Trigger);
    ASSERT_NE(a, b);
    EXPECT_EQ(Selector()->GetSelectedBlocks(),
              (std::vector<uint64_t>{std::min(a, b), std::max(a, b)}));
    EXPECT_TRUE(other->GetBlockSelector()->GetSelectedBlocks().empty());
    EXPECT_FALSE(other->GetBlockSelector()->HasSelection());
}

INSTANTIATE_TEST_SUITE_P(Projects, BlockSelectorTwoProjects, VeTest::AttachedSessionProjects(),
                         VeTest::SessionProjectsName);
