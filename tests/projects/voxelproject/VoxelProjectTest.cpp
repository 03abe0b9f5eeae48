#include "projects/voxelproject/VoxelProject.h"
#include "support/FinishedProject.h"
#include "support/ProjectPaths.h"

#include "RoomCamera.h"
#include "capture/CaptureManager.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "foundation/multivariatedata/FloatColumn.h"
#include "foundation/multivariatedata/visualization/Visualization.h"
#include "foundation/voxels/autoannotation/autocounting/AutoCounter.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "inputmanager/InputManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/RecordReader.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/ProjectIO.h"
#include "projects/roimanager/ROIManager.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "sharedconstants/LabelPalette.h"
#include "statesync/IStateProcessor.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>

struct VoxelProjectTestAccess
{
    static void SetLoadState(VoxelProject& p, int state) { p.m_frameLoadState = state; }
    static void SetPendingMaskIds(VoxelProject& p, std::vector<uint16_t> ids)
    {
        p.m_pendingMaskIds = std::move(ids);
    }
    static const std::vector<uint16_t>& PendingMaskIds(const VoxelProject& p)
    {
        return p.m_pendingMaskIds;
    }
    // The annotated-mask plot as opening binds it to a stored table.
    static void BindAnnotatedMaskPlot(VoxelProject& p, MVD::Visualization& view,
                                      const std::string& idColumn)
    {
        p.BindAnnotatedMaskPlot(view);
        p.m_annotatedMaskIDColumnName = idColumn;
    }
};

namespace
{
constexpr int kSide = 16;

// The voxel of channel c at (x, y, z) of frame f: a bright cube in the middle, dim elsewhere.
uint8_t Voxel(int x, int y, int z, int f, int c)
{
    const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12 && z >= 4 && z < 12;
    return uint8_t(inside ? 200 + f * 10 + c : 1 + c);
}

// A converted project of kSide^3 voxels whose blocks are the full volume (one block per
// frame), as a conversion writes it.
std::filesystem::path MakeProject(const std::filesystem::path& folder, int channels, int frames,
                                  const std::string& citation = "")
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, "volume", false);
    project.Init(ProjectIO::UINT8, ProjectIO::Channels(channels), glm::ivec3(kSide), frames, 0);
    project.SetVoxelSize(1.0f, 1.0f, 1.0f);
    for (int f = 0; f < frames; ++f)
    {
        Raster block = Raster::ConstructEmpty(ProjectIO::DataTypeAndChannelToRasterType(
                                                  ProjectIO::UINT8, ProjectIO::Channels(channels)),
                                              glm::ivec3(kSide));
        for (int z = 0; z < kSide; ++z)
            for (int y = 0; y < kSide; ++y)
            {
                uint8_t* row = block.GetScanLinePtr(y, z, true);
                for (int x = 0; x < kSide; ++x)
                    for (int c = 0; c < channels; ++c)
                        row[x * channels + c] = Voxel(x, y, z, f, c);
            }
        EXPECT_TRUE(project.AddBlock(block, f, 0, MemoryReservation(), false));
    }
    return VeTest::FinishProject(project,
                                 [&citation](ProjectIO::Project& finished)
                                 {
                                     if (!citation.empty())
                                         finished.GetDBAccessor().SetValue<std::string>("citation",
                                                                                        citation);
                                 });
}

class VoxelProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        ASSERT_GE(RenderSchemes::GetRenders().size(), 4u);
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
    }
    void TearDown() override
    {
        m_core.reset();
        TaskManager::GetInstance().WaitForAll();
    }

    // A project made, initialised and opened like the project viewer does.
    std::unique_ptr<VoxelProject> Open(const std::filesystem::path& path, bool share = true)
    {
        auto project = std::make_unique<VoxelProject>(m_core.get());
        project->Init();
        project->OpenProjectFile(path.string().c_str(), false, share);
        return project;
    }

    // Updates until the frame is streamed (load state 2); false when it never is.
    static bool Settle(VoxelProject& project)
    {
        for (int i = 0; i < 2000 && project.IsBusy(); ++i)
        {
            project.Update(0.0f);
            if (project.IsBusy())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return !project.IsBusy();
    }

    StateSync::WorldState& World() { return *m_core->GetWorldState(); }
    MultiplayerClient& Client() { return *m_core->GetMultiplayerClient(); }

    // A camera 1.2 room units in front of the placed volume, looking at it.
    static Qe::Camera FrontCamera() { return VeTest::RoomFrontCamera(1.2f); }

    // One drawn view of the project into the scene's target.
    void Draw(VoxelProject& project, Qe::Camera& camera)
    {
        project.GetOctree()->SetUseFakeHeadPosition(true);
        project.GetOctree()->SetFakeHeadPosition(camera.GetPosition());
        VeTest::EngineScene& scene = m_scene.Scene();
        scene.Bind();
        scene.Clear(0.0f, 0.0f, 0.0f, 1.0f);
        project.OnNonUIRender(int(scene.Target().GetDepthTexture()->GetId()), false, &camera);
    }

    // Opens the project and streams and draws it until its first frame is whole.
    std::unique_ptr<VoxelProject> OpenDrawn(int channels, Qe::Camera& camera)
    {
        auto project = Open(MakeProject(m_dir.Path(), channels, 1));
        project->LoadFirstFrame();
        for (int frame = 0; frame < 200 && project->IsBusy(); ++frame)
        {
            project->Update(0.0f);
            Draw(*project, camera);
        }
        EXPECT_FALSE(project->IsBusy());
        return project;
    }

    VeTest::VolumeGLScene m_scene{32, 32};
    VeTest::TempDir m_dir;
    std::unique_ptr<Core> m_core;
};

TEST_F(VoxelProjectTest, InitBindsTheFoveationAndCurrentProjectKeysUntilTheProjectGoes)
{
    InputManager* input = m_core->GetInputManager();
    const size_t keys28 = input->GetBindingCount(28), keys48 = input->GetBindingCount(48);
    {
        VoxelProject project(m_core.get());
        project.Init();
        EXPECT_EQ(input->GetBindingCount(28), keys28 + 1);
        EXPECT_EQ(input->GetBindingCount(48), keys48 + 1);
        // Key 28 on release inverts foveation.
        const bool foveated = project.GetIsFoveatedEnabled();
        input->Dispatch(28, InputAction_Release);
        EXPECT_NE(project.GetIsFoveatedEnabled(), foveated);
        // Key 48 with no attached project keeps the project current and fades its box in;
        // a requested mask dilation is called off.
        std::shared_ptr<DenseVoxelRenderer> dvr = project.GetDVR().lock();
        ASSERT_NE(dvr, nullptr);
        dvr->RequestDilation(0, glm::vec2(0.2f, 0.8f));
        input->Dispatch(48, InputAction_Release);
        EXPECT_TRUE(project.GetIsCurrent());
        EXPECT_TRUE(project.IsBoundingBoxFading());
        EXPECT_EQ(dvr->GetDilationState(), 0);
    }
    EXPECT_EQ(input->GetBindingCount(28), keys28);
    EXPECT_EQ(input->GetBindingCount(48), keys48);
}

TEST_F(VoxelProjectTest, ChannelCountDecidesTheColoursAndTheRgbOption)
{
    struct Case
    {
        int channels;
        std::array<int, 4> ids;
        std::array<bool, 4> switches;
        bool rgb;
    };
    for (const Case& c : {Case{1, {7, 3, 5, 6}, {true, false, false, false}, false},
                          Case{2, {0, 3, 5, 6}, {true, true, false, false}, true}})
    {
        VeTest::TempDir folder;
        auto project = Open(MakeProject(folder.Path(), c.channels, 1));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(project->GetColorIdForChannel(i), c.ids[size_t(i)]) << c.channels;
            EXPECT_EQ(project->GetColorChannelSwitch(i), c.switches[size_t(i)]) << c.channels;
        }
        RenderSchemes* schemes = project->GetRenderSchemes();
        for (int render : {0, 1, 3})
            EXPECT_EQ(schemes->GetRender(render)->IsOptionEnabled("COLORRGB"), c.rgb)
                << "render " << render << ", " << c.channels << " channels";
        // Switched-off channels reach the renderer as zero columns, not the matrix.
        const glm::mat4 rendered = project->GetDVR().lock()->GetColorMatrix();
        EXPECT_EQ(rendered[1] == glm::vec4(0.0f), !c.switches[1]);
        EXPECT_EQ(project->GetColorMatrix()[1], glm::vec4(0.0f, 1.0f, 0.0f, 1.0f));
        EXPECT_EQ(project->GetProjectName(), "volume");
        EXPECT_EQ(project->GetStackSize(), glm::vec3(kSide));
    }
}

TEST_F(VoxelProjectTest, ColourNamesAndIds)
{
    EXPECT_EQ(VoxelProject::GetColorNameStr(4), "light blue");
    EXPECT_EQ(VoxelProject::GetColorNameStr(10), "");
    EXPECT_EQ(VoxelProject::GetColorTypeFromStr("light blue"), VoxelProject::LightBlue);
    EXPECT_EQ(VoxelProject::GetColorTypeFromStr("Light Blue"), VoxelProject::Black);

    auto project = Open(MakeProject(m_dir.Path(), 2, 1));
    project->ToggleColorChannelSwitch(7); // no such channel: nothing switches
    EXPECT_TRUE(project->GetColorChannelSwitch(1));
    project->ToggleColorChannelSwitch(1);
    EXPECT_EQ(project->GetDVR().lock()->GetColorMatrix()[1], glm::vec4(0.0f));
    project->SetColorIdForChannel(1, VoxelProject::Orange);
    EXPECT_EQ(project->GetColorForChannel(1), glm::vec3(1.0f, 0.4f, 0.0f));
    EXPECT_EQ(World().Get<glm::ivec4>(StateSync::WorldStateBlock::ColorMatrix),
              glm::ivec4(0, 1, 5, 6));
}

TEST_F(VoxelProjectTest, CutPlaneSlotRules)
{
    const glm::vec4 a(1, 0, 0, 0.1f), b(-1, 0, 0, 0.2f), c(0, 1, 0, 0.3f);
    auto project = Open(MakeProject(m_dir.Path(), 1, 1));
    OctreeDriver* driver = project->GetOctree();

    // Three stored planes end with slot 2 selected.
    {
        ProjectIO::DBAccessor store = project->GetProjectFile().GetDBAccessor();
        store.SetNamedValue<std::vector<glm::vec4>>("cutPlaneList", {a, b, c});
    }
    auto reopened = Open(project->GetPathToProjectFile());
    EXPECT_EQ(reopened->GetOctree()->GetCutplaneIndex(), 2);
    EXPECT_EQ(reopened->GetPlaneCount(), 3);

    // A slab fills slots 0 and 1 and leaves slot 0 current, whatever was current.
    driver->SelectCutplaneIndex(5);
    project->SetSlab(a, b);
    EXPECT_TRUE(project->IsSlab());
    EXPECT_EQ(driver->GetCutplaneIndex(), 0);
    std::vector<glm::vec4> planes = project->GetPlaneList();
    EXPECT_EQ(planes[0], a);
    EXPECT_EQ(planes[1], b);
    EXPECT_EQ(World().Get<glm::vec4>(StateSync::WorldStateBlock::Cutplanes + 16), b);

    // The next single plane removes the slab first.
    project->SetCutPlaneObject(c);
    EXPECT_FALSE(project->IsSlab());
    EXPECT_EQ(project->GetPlaneCount(), 1);
    EXPECT_EQ(project->GetPlaneList()[0], c);

    // Saving keeps the planes without the empty slots.
    project->NextCutplaneObject();
    project->NextCutplaneObject();
    project->SetCutPlaneObject(a);
    project->SaveCutPlanes();
    ProjectIO::DBAccessor store = project->GetProjectFile().GetDBAccessor();
    EXPECT_EQ(store.GetNamedValue<std::vector<glm::vec4>>("cutPlaneList", {}),
              (std::vector<glm::vec4>{c, a}));

    project->ResetCutPlaneObject();
    EXPECT_EQ(project->GetPlaneCount(), 0);
}

TEST_F(VoxelProjectTest, PresetsKeepColoursAndRateUnderTheShortenedKeys)
{
    const std::filesystem::path path = MakeProject(m_dir.Path(), 2, 1);
    {
        auto project = Open(path);
        project->SetShaderPreset(2); // no preset 2 stored yet: only selected
        EXPECT_EQ(project->GetShaderPreset(), 2);
        project->SetColorIdForChannel(0, VoxelProject::Yellow);
        project->SetFrameHzIndex(7);
        project->SaveShaderSettings();
        ProjectIO::DBAccessor store = project->GetProjectFile().GetDBAccessor();
        const std::string experiment = store.GetExperiment();
        std::string bytes;
        ASSERT_TRUE(store.GetRaw(experiment + "::aybackHz", bytes));
        ASSERT_EQ(bytes.size(), 4u);
        int32_t index = 0;
        std::memcpy(&index, bytes.data(), 4);
        EXPECT_EQ(index, 7);
        EXPECT_EQ(store.GetNamedValue<std::vector<int32_t>>("lorSwitch::", {}),
                  (std::vector<int32_t>{2, 3, 5, 6}));
        EXPECT_TRUE(project->HasShaderPreset(2));
        EXPECT_FALSE(project->HasShaderPreset(1));

        project->SetShaderPreset(1);
        project->SetFrameHzIndex(2);
        project->SaveShaderSettings();
        EXPECT_TRUE(store.GetRaw(experiment + "::laybackHz", bytes));
    }
    auto reopened = Open(path);
    EXPECT_EQ(reopened->GetFrameHzIndex(), VoxelProject::k_defaultFrameHzIndex);
    reopened->SetShaderPreset(2);
    EXPECT_EQ(reopened->GetFrameHzIndex(), 7);
    EXPECT_EQ(reopened->GetColorIdForChannel(0), VoxelProject::Yellow);
    reopened->SetShaderPreset(1);
    EXPECT_EQ(reopened->GetFrameHzIndex(), 2);
}

TEST_F(VoxelProjectTest, OpeningEstimatesTheGrayValueOfEachChannelOnce)
{
    auto project = Open(MakeProject(m_dir.Path(), 2, 1));
    uint64_t expected[2] = {0, 0};
    for (int z = 0; z < kSide; ++z)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                for (int c = 0; c < 2; ++c)
                    expected[c] += Voxel(x, y, z, 0, c);
    ProjectIO::Project file = project->GetProjectFile();
    EXPECT_EQ(file.GetTotalGrayLevelEstimate(0), expected[0]);
    EXPECT_EQ(file.GetTotalGrayLevelEstimate(1), expected[1]);
    EXPECT_EQ(file.GetTotalGrayLevelEstimate(2), 0u);
    ProjectIO::DBAccessor store = file.GetDBAccessor();
    EXPECT_TRUE(store.Exists(store.GetExperiment() + "::estimatedGrayLevelCh4"));
}

TEST_F(VoxelProjectTest, UpdateStreamsTheFirstFrameToLoadStateTwo)
{
    auto project = Open(MakeProject(m_dir.Path(), 1, 2));
    EXPECT_EQ(project->GetFrameLoadState(), 0);
    project->LoadFirstFrame();
    EXPECT_EQ(project->GetCurrentFrameId(), 0);
    EXPECT_EQ(project->GetFrameLoadState(), 1);
    // Painted mask blocks not saved yet hold the frame back even once it is streamed.
    OctreeDriverTestAccess::ToSave(*project->GetOctree()).insert(0);
    OctreeDriver* octree = project->GetOctree();
    for (int i = 0; i < 2000; ++i)
    {
        project->Update(0.0f);
        if (i > 0 && octree->GetCountOfMissingBlock() == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(octree->GetCountOfMissingBlock(), 0);
    EXPECT_EQ(project->GetFrameLoadState(), 1);
    OctreeDriverTestAccess::ToSave(*octree).clear();
    EXPECT_TRUE(Settle(*project));
    EXPECT_EQ(project->GetFrameLoadState(), 2);

    // Out-of-range and repeated frames are ignored and publish nothing.
    World().Set<int32_t>(StateSync::WorldStateBlock::TimepointID, -7);
    for (int frame : {-1, 0, 2})
        project->LoadFrame(frame);
    EXPECT_EQ(project->GetCurrentFrameId(), 0);
    EXPECT_EQ(World().Get<int32_t>(StateSync::WorldStateBlock::TimepointID), -7);
    project->LoadFrame(1);
    EXPECT_EQ(World().Get<int32_t>(StateSync::WorldStateBlock::TimepointID), 1);
}

TEST_F(VoxelProjectTest, PlaybackLoopsOrBouncesThroughTheFrames)
{
    struct Case
    {
        bool looping;
        std::vector<int> frames;
    };
    auto project = Open(MakeProject(m_dir.Path(), 1, 4));
    for (const Case& c :
         {Case{false, {0, 1, 2, 3, 2, 1, 0, 1, 2}}, Case{true, {0, 1, 2, 3, 0, 1, 2, 3, 0}}})
    {
        if (project->IsLooping() != c.looping)
            project->ToggleLoop();
        project->SetPlayState(false);
        project->LoadFrame(3);
        project->LoadFrame(0);
        ASSERT_TRUE(Settle(*project));
        project->SetPlayState(true);
        std::vector<int> seen{project->GetCurrentFrameId()};
        while (seen.size() < c.frames.size())
        {
            project->Update(1.0f); // more than one period: one step
            ASSERT_TRUE(Settle(*project));
            seen.push_back(project->GetCurrentFrameId());
        }
        EXPECT_EQ(seen, c.frames) << (c.looping ? "loop" : "bounce");
    }
    project->SetPlayState(false);
    EXPECT_FALSE(project->IsMovieStalling());
}

TEST_F(VoxelProjectTest, AStepWaitsForAWholePeriodAndRestartsTheClock)
{
    auto project = Open(MakeProject(m_dir.Path(), 1, 4));
    project->LoadFirstFrame();
    project->SetFrameHzIndex(5); // 15 frames per second
    project->SetPlayState(true);
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i)
    {
        VoxelProjectTestAccess::SetLoadState(*project, 2);
        project->Update(0.05f);
        seen.push_back(project->GetCurrentFrameId());
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 2, 2, 3}));
}

TEST_F(VoxelProjectTest, RateIndexesWrapAroundTheTable)
{
    auto project = Open(MakeProject(m_dir.Path(), 1, 1));
    EXPECT_EQ(project->GetFrameHzIndexEnd(), 9);
    const std::pair<int, float> cases[] = {{-1, 60.0f}, {9, 0.5f}, {5, 15.0f}, {17, 60.0f}};
    for (const auto& [index, hz] : cases)
    {
        project->SetFrameHzIndex(index);
        EXPECT_FLOAT_EQ(project->GetFrameHzValue(), hz) << index;
        EXPECT_EQ(int(World().Get<uint8_t>(StateSync::WorldStateBlock::FrameHz)),
                  project->GetFrameHzIndex());
    }
    project->ResetFrameHz();
    EXPECT_EQ(project->GetFrameHzIndex(), 5);

    // A one-frame project never steps and warns at each request.
    VeTest::LogCapture log;
    project->LoadNextFrame();
    EXPECT_TRUE(log.Contains("Can not load next frame! There only one frame."));
}

TEST_F(VoxelProjectTest, OnNonUIRenderDrawsTheStreamedVolume)
{
    auto project = Open(MakeProject(m_dir.Path(), 1, 1));
    project->LoadFirstFrame();
    Qe::Camera camera = FrontCamera();
    VeTest::EngineScene& scene = m_scene.Scene();
    int lit = 0;
    for (int frame = 0; frame < 200 && lit == 0; ++frame)
    {
        project->Update(0.0f);
        Draw(*project, camera);
        if (project->IsBusy())
            continue;
        scene.Bind();
        for (const auto& p : scene.Pixels())
            lit += (p.r + p.g + p.b) > 30 ? 1 : 0;
    }
    EXPECT_FALSE(project->IsBusy());
    // The bright cube covers part of the view, not all of it.
    EXPECT_GT(lit, 0);
    EXPECT_LT(lit, 32 * 32);
}

TEST_F(VoxelProjectTest, SettingsAreSavedReopenedAndSharedToAPeer)
{
    const std::filesystem::path path = MakeProject(m_dir.Path(), 2, 1);
    const glm::vec4 plane(0, 0, 1, 0.25f);
    {
        auto project = Open(path);
        project->SetColorIdForChannel(1, VoxelProject::Blue);
        project->SetCutPlaneObject(plane);
        project->SaveSettings();
    }
    auto reopened = Open(path, false);
    EXPECT_EQ(reopened->GetColorIdForChannel(1), VoxelProject::Blue);
    EXPECT_EQ(reopened->GetPlaneCount(), 1);
    EXPECT_EQ(reopened->GetPlaneList()[0], plane);
    ProjectIO::DBAccessor store = reopened->GetProjectFile().GetDBAccessor();
    EXPECT_EQ(store.GetNamedValue<std::vector<glm::vec4>>("cutPlanesColorList", {}).size(), 10u);

    // The peer: a second copy of the project that applies what the first publishes.
    VeTest::TempDir peerFolder;
    auto peer = Open(MakeProject(peerFolder.Path(), 2, 1), false);
    EXPECT_EQ(peer->GetColorIdForChannel(1), VoxelProject::Green);
    reopened->SetColorIdForChannel(0, VoxelProject::Violet);
    reopened->ShareProjectSettings();
    std::string uniforms;
    EXPECT_TRUE(StateSync::WorldStateFields::GetStringField(
        World().m_sections, StateSync::ShaderUniformsSection, uniforms));
    EXPECT_FALSE(uniforms.empty());
    peer->ReceiveSharedProjectSettings();
    EXPECT_EQ(peer->GetColorIdForChannel(0), VoxelProject::Violet);
    EXPECT_EQ(peer->GetColorIdForChannel(1), VoxelProject::Blue);
    EXPECT_EQ(peer->GetPlaneCount(), 1);
    EXPECT_EQ(peer->GetPlaneList()[0], plane);

    // Uniforms nested deeper than the reader goes, as any participant may send them: the
    // frame goes on with a reason, and the rest of what was shared is still applied.
    {
        VeTest::LogCapture log;
        StateSync::WorldStateFields::SetStringField(
            World().m_sections, StateSync::ShaderUniformsSection, std::string(3000, '['));
        World().Set(StateSync::WorldStateBlock::ColorMatrix,
                    glm::ivec4(VoxelProject::Blue, VoxelProject::Blue, -1, -1));
        EXPECT_NO_THROW(peer->ReceiveSharedProjectSettings());
        EXPECT_TRUE(log.Contains("Shared shader settings could not be read")) << log.Text();
        EXPECT_TRUE(log.Contains("stackLimit")) << log.Text();
        EXPECT_EQ(peer->GetColorIdForChannel(0), VoxelProject::Blue);
        World().Set(StateSync::WorldStateBlock::ColorMatrix,
                    glm::ivec4(VoxelProject::Violet, VoxelProject::Blue, -1, -1));
        peer->ReceiveSharedProjectSettings();
    }

    // Received ids of -1 change nothing; all-zero planes remove every plane.
    World().Set(StateSync::WorldStateBlock::ColorMatrix, glm::ivec4(-1));
    for (size_t i = 0; i < 10; ++i)
        World().Set(StateSync::WorldStateBlock::Cutplanes + 16 * i, glm::vec4(0.0f));
    peer->ReceiveSharedProjectSettings();
    EXPECT_EQ(peer->GetColorIdForChannel(0), VoxelProject::Violet);
    EXPECT_EQ(peer->GetPlaneCount(), 0);
}

TEST_F(VoxelProjectTest, SavingWithoutAThumbnailCapturesOne)
{
    const std::filesystem::path path = MakeProject(m_dir.Path(), 1, 1);
    VolumeLibrary::LibraryEntry entry;
    entry.name = "volume";
    entry.path = path.string();
    m_core->GetVolumeLibrary()->PutEntry(entry, "", true);
    auto project = Open(path);
    EXPECT_EQ(m_core->GetVolumeLibrary()->GetEntry("volume").dataType,
              ProjectIO::GetDataTypeAsString(ProjectIO::UINT8));
    project->SaveShaderSettings();
    CaptureManager* capture = m_core->GetCaptureManager();
    ASSERT_TRUE(capture->GetIsThumbnailCapture());
    ASSERT_NE(capture->GetCaptureReceiver(), nullptr);
    Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(270, 200, 1));
    capture->GetCaptureReceiver()->PushFrame(frame);
    EXPECT_FALSE(capture->GetIsThumbnailCapture());
    TaskManager::GetInstance().WaitForAll();
    // The picture is encoded on a worker and stored by the frame thread's next pass.
    EXPECT_TRUE(m_core->GetVolumeLibrary()->GetEntry("volume").thumbnail.empty());
    TaskManager::GetInstance().RunMainThreadTasks();
    const std::string thumbnail = m_core->GetVolumeLibrary()->GetEntry("volume").thumbnail;
    EXPECT_EQ(thumbnail.rfind("iVBORw0KGgo", 0), 0u); // base64 of the PNG signature
}

TEST_F(VoxelProjectTest, TheDestructorPublishesTheEmptyScene)
{
    Qe::FileHandle recording(std::make_unique<MemoryFileAppenable>(), "");
    {
        auto project = Open(MakeProject(m_dir.Path(), 1, 1));
        project->SetCutPlaneObject(glm::vec4(1, 0, 0, 0));
        project->ShareProjectSettings();
        EXPECT_NE(World().Get<glm::vec4>(StateSync::WorldStateBlock::Cutplanes), glm::vec4(0.0f));
        Client().Record(recording);
    }
    Client().Update(0.0f);
    Client().Disconnect();
    EXPECT_EQ(World().Get<glm::mat4>(StateSync::WorldStateBlock::ProjectTransformation),
              glm::mat4(0.0f));
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ(World().Get<glm::vec4>(StateSync::WorldStateBlock::Cutplanes + 16 * i),
                  glm::vec4(0.0f));
    EXPECT_EQ(World().Get<uint8_t>(StateSync::WorldStateBlock::MVDSource), 0);
    std::set<int32_t> recorded;
    for (const auto& message : Multiplayer::ReadRecordedMessages(
             reinterpret_cast<const uint8_t*>(recording.GetPointerConst()), recording.GetSize()))
        recorded.insert(message.code);
    for (int32_t state : {IStateProcessor::ProjectTransformation, IStateProcessor::Cutplanes,
                          IStateProcessor::CountingPoints, IStateProcessor::Labels,
                          IStateProcessor::RayCasterTransform, IStateProcessor::MVDSource})
        EXPECT_TRUE(recorded.count(state)) << state;
}

TEST_F(VoxelProjectTest, AnalysisRequestsAndTheAutoCounter)
{
    auto project = Open(MakeProject(m_dir.Path(), 1, 1));
    EXPECT_TRUE(project->AreClimbersDone());
    project->TiledConvolution();
    ASSERT_NE(project->GetAutoCounter(), nullptr);
    EXPECT_FALSE(project->AreClimbersDone());
    VeTest::LogCapture log;
    project->TiledConvolution();
    EXPECT_TRUE(log.Contains("========== Auto counter running. =========="));
    project->ResetAutoCounter();
    EXPECT_EQ(project->GetAutoCounter(), nullptr);

    project->SetIsCurrent(false);
    project->SetIsCurrent(true);
    EXPECT_TRUE(project->GetIsCurrent());
}

TEST_F(VoxelProjectTest, TheBlockSelectorPicksInTheProjectBoxAndDrawsIntoItsFrontRenderer)
{
    auto project = Open(MakeProject(m_dir.Path(), 1, 1));
    const std::shared_ptr<BlockSelector> selector = project->GetBlockSelector();
    ASSERT_NE(selector, nullptr);
    // One block: the root is the only level.
    EXPECT_EQ(selector->GetLevel(), project->GetProjectFile().GetPyramidHeight());
    glm::vec3 min, max;
    project->GetTransformation()->GetBoundingBox(min, max);
    selector->Pick(max + glm::vec3(0.01f), 2);
    EXPECT_TRUE(selector->GetSelectedBlocks().empty());
    selector->Pick(max, 2);
    EXPECT_EQ(selector->GetSelectedBlocks(), std::vector<uint64_t>{0});
    project->GetGrFront()->Clear(false);
    selector->Draw();
    EXPECT_EQ(project->GetGrFront()->GetLineIndices().size(), 24u);

    // A host may hold the selector past its project: it then draws nowhere.
    project.reset();
    selector->Pick(glm::vec3(0.0f), 2);
    selector->Draw();
}

TEST_F(VoxelProjectTest, AnalysisRequestsReachTheDriverAndItsPassesServeThem)
{
    Qe::Camera camera = FrontCamera();
    auto project = OpenDrawn(1, camera);
    OctreeDriver* octree = project->GetOctree();
    RenderSchemes::Render* render = project->GetRenderSchemes()->GetCurrentRender();
    ASSERT_NE(render, nullptr);

    // Each automatic pass moves its slider on the next drawn view; the histogram the
    // driver then measures is served by the view after.
    struct Case
    {
        void (VoxelProject::*request)();
        int mode;
        const char* slider;
    };
    for (const Case& c : {Case{&VoxelProject::AutoWindow, 1, "Window"},
                          Case{&VoxelProject::AutoThreshold, 2, "Threshold"}})
    {
        SCOPED_TRACE(c.slider);
        RenderSchemes::Render::Vec2Slider* slider = render->FindVec2Slider(c.slider);
        ASSERT_NE(slider, nullptr);
        slider->value = glm::vec2(-4.0f, -4.0f);
        ((*project).*c.request)();
        EXPECT_TRUE(octree->GetCreateHistogram());
        EXPECT_EQ(octree->GetHistogramMode(), c.mode);
        // A pending request keeps its mode.
        project->AutoWindow();
        project->AutoThreshold();
        EXPECT_EQ(octree->GetHistogramMode(), c.mode);
        Draw(*project, camera);
        EXPECT_EQ(octree->GetHistogramMode(), 0);
        EXPECT_NE(slider->value, glm::vec2(-4.0f, -4.0f));
        Draw(*project, camera);
        EXPECT_FALSE(octree->GetCreateHistogram());
        project->Update(0.0f);
    }
    EXPECT_EQ(octree->GetAutoWindowSaturatedPercentage(), glm::vec2(0.3f, 0.0f));

    project->CastRays();
    EXPECT_TRUE(octree->GetGetIntenVsDis());
}

TEST_F(VoxelProjectTest, SelectingAMaskReachesDriverAndRendererAndShowsAnEmptyHistogram)
{
    Qe::Camera camera = FrontCamera();
    auto project = OpenDrawn(1, camera);
    OctreeDriver* octree = project->GetOctree();
    std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock();
    ASSERT_NE(dvr, nullptr);
    // The renderer draws masks with the project's colour map.
    ASSERT_NE(project->GetMaskColorMap(), nullptr);
    EXPECT_EQ(dvr->GetMaskColorMap(), project->GetMaskColorMap());

    // Nothing is painted, so mask 5 has no volume: an empty histogram without a pass.
    project->SetMaskID(5, false);
    EXPECT_EQ(octree->GetMaskID(), 5);
    EXPECT_EQ(dvr->GetMaskID(), 5);
    EXPECT_FALSE(octree->GetCreateHistogram());
    EXPECT_TRUE(octree->GetIsHistogramReady());
    const std::vector<glm::vec4> histogram = octree->GetHistogram();
    EXPECT_FALSE(histogram.empty());
    EXPECT_TRUE(std::all_of(histogram.begin(), histogram.end(),
                            [](const glm::vec4& bin) { return bin == glm::vec4(0.0f); }));
    // The next update hands it to the tablet and clears the flag.
    project->Update(0.0f);
    EXPECT_FALSE(octree->GetIsHistogramReady());

    // A recount asks the driver to measure every mask on the next drawn view.
    project->SetMaskID(6, true);
    EXPECT_EQ(octree->GetMaskID(), 6);
    EXPECT_TRUE(octree->GetCountVolume());
    Draw(*project, camera);
    EXPECT_FALSE(octree->GetCountVolume());
    EXPECT_EQ(octree->GetMaskedVolumeByID(6), 0.0f);
}

TEST_F(VoxelProjectTest, PendingMaskHistogramsRunOnePerDrawnViewThenTheCurrentMaskReturns)
{
    Qe::Camera camera = FrontCamera();
    auto project = OpenDrawn(1, camera);
    OctreeDriver* octree = project->GetOctree();
    project->SetMaskID(4, false);
    project->Update(0.0f);
    VoxelProjectTestAccess::SetPendingMaskIds(*project, {3, 9});

    Draw(*project, camera);
    EXPECT_EQ(octree->GetMaskID(), 9);
    EXPECT_TRUE(octree->GetIsHistogramReady());
    // Mask 3 is still pending: the result is not the tablet's.
    project->Update(0.0f);
    EXPECT_TRUE(octree->GetIsHistogramReady());

    Draw(*project, camera);
    EXPECT_EQ(octree->GetMaskID(), 3);
    project->Update(0.0f);
    EXPECT_FALSE(octree->GetIsHistogramReady());

    Draw(*project, camera);
    EXPECT_EQ(octree->GetMaskID(), 4);
}

// The mask-statistics view of a project and the value a column holds for a row.
MVD::Visualization& MaskStatisticsView(VoxelProject& project)
{
    return *project.GetMultivariateDataMap().at(MVD::DataSource_MaskStatistics);
}

float MaskStatisticsCell(VoxelProject& project, size_t column, const std::string& row)
{
    const auto& columns = MaskStatisticsView(project).GetDataTable().GetColumns();
    const auto* floats = dynamic_cast<const MVD::FloatColumn*>(columns.at(column).get());
    return floats ? floats->GetValues().at(row) : -1.0f;
}

TEST_F(VoxelProjectTest, MaskStatisticsRowsHoldEachChannelsRangeSumMeanAndSpread)
{
    auto project = Open(MakeProject(m_dir.Path(), 2, 1));
    OctreeDriver* octree = project->GetOctree();
    ROIManager* roi = project->GetROIManager();
    ASSERT_NE(roi, nullptr);
    roi->SetRoiBB(glm::vec3(-2.0f, -1.0f, 0.0f), glm::vec3(2.0f, 1.0f, 3.0f), false);
    const glm::vec3 dims = roi->GetROIDimensions();
    const double v = double(dims.x) * dims.y * dims.z;
    ASSERT_GT(v, 0.0);

    const auto& columns = MaskStatisticsView(*project).GetDataTable().GetColumns();
    ASSERT_EQ(columns.size(), 12u);
    EXPECT_EQ(columns[0]->GetName(), "Mask ID");
    EXPECT_EQ(columns[1]->GetName(), "Volume");
    EXPECT_EQ(columns[7]->GetName(), "Ch. 2 Min Intensity");
    EXPECT_EQ(columns[11]->GetName(), "Ch. 2 Standard Deviation");

    OctreeDriverTestAccess::SetMaskedVolumes(*octree, {{7, 42.5f}});
    OctreeDriverTestAccess::SetAverageIntensities(*octree, glm::vec4(4.0f, 270.0f, 9.0f, 9.0f));
    // 300 bins, so that a channel can lie wholly above 255. Channels 2 and 3 of the vec4
    // are beyond the project's two channels and show nowhere.
    std::vector<glm::vec4> histogram(300, glm::vec4(0.0f));
    histogram[2] = glm::vec4(3.0f, 0.0f, 5.0f, 5.0f);
    histogram[10] = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
    histogram[260] = glm::vec4(0.0f, 2.0f, 0.0f, 0.0f);
    histogram[299] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
    project->UpdateMaskMVD(7, histogram);

    // By hand: channel 1 sums 3*2 + 10 = 16 (times v) and spreads 3*(2-4)^2 + (10-4)^2 =
    // 48 (times v) over that sum, 3; channel 2 sums 2*260 + 299 = 819 and spreads
    // 2*(260-270)^2 + (299-270)^2 = 1041 over it. Its bins all lie above 255, so its
    // minimum stays 255.
    const double expected[] = {7,
                               42.5,
                               2,
                               10,
                               16 * v,
                               4,
                               std::sqrt(3.0),
                               255.0,
                               299,
                               819 * v,
                               270,
                               std::sqrt(1041.0 / 819.0)};
    for (size_t c = 0; c < 12; ++c)
        EXPECT_NEAR(MaskStatisticsCell(*project, c, "7"), expected[c],
                    1e-6 + std::abs(expected[c]) * 1e-6)
            << columns[c]->GetName();

    // A mask whose voxels are all black, and a channel without voxels: no sum, and a
    // spread of 0 where the formula has none. The row of the same id is replaced.
    std::vector<glm::vec4> black(256, glm::vec4(0.0f));
    black[0] = glm::vec4(5.0f, 0.0f, 0.0f, 0.0f);
    project->UpdateMaskMVD(7, black);
    const double blank[] = {7, 42.5, 0, 0, 0, 4, 0, 255, 0, 0, 270, 0};
    for (size_t c = 0; c < 12; ++c)
        EXPECT_EQ(MaskStatisticsCell(*project, c, "7"), float(blank[c])) << columns[c]->GetName();
    EXPECT_EQ(columns[0]->GetValue("7"), 7);
    EXPECT_EQ(dynamic_cast<const MVD::FloatColumn&>(*columns[0]).GetValues().size(), 1u);
}

TEST_F(VoxelProjectTest, TheCountOfEveryMaskQueuesTheMaskStatisticsOfTheMaskSource)
{
    auto project = Open(MakeProject(m_dir.Path(), 1, 1));
    OctreeDriverTestAccess::SetMaskedVolumes(*project->GetOctree(), {{3, 1.0f}, {9, 2.0f}});
    const struct
    {
        int source;
        std::vector<uint16_t> pending;
    } cases[] = {
        {0, {1}},
        {1, {1}},
        // The annotated masks rebuild their own plot; nothing is measured.
        {3, {1}},
        {2, {3, 9}},
    };
    for (const auto& c : cases)
    {
        VoxelProjectTestAccess::SetPendingMaskIds(*project, {1});
        World().Set(StateSync::WorldStateBlock::MVDSource, uint8_t(c.source));
        project->CreateStackForMaskMVD();
        EXPECT_EQ(VoxelProjectTestAccess::PendingMaskIds(*project), c.pending)
            << "source " << c.source;
    }
    World().Set(StateSync::WorldStateBlock::MVDSource, uint8_t(0));
}

// The plot's points by key, built again from the view's table with the colour column.
std::map<std::string, MVD::VisualizationPoint> BuildPlot(MVD::Visualization& view, int colour)
{
    view.SetAxisColumn(colour, 3);
    view.CreateStack();
    std::map<std::string, MVD::VisualizationPoint> points;
    for (const MVD::VisualizationPoint& point : view.GetPoints())
        points[point.key] = point;
    return points;
}

// What a controller does: the selected point (if any) clicked again to deselect it, then
// the point of the key hovered and clicked through its sphere.
void ClickPlotPoint(MVD::Visualization& view, const std::string& key)
{
    const auto sphereOf = [&](const std::string& k) -> InteractiveSphere&
    {
        for (const MVD::VisualizationPoint& point : view.GetPoints())
            if (point.key == k)
                return *point.sphere;
        ADD_FAILURE() << "no point " << k;
        return *view.GetPoints().front().sphere;
    };
    if (view.GetSelected().isValid)
        sphereOf(view.GetSelected().key).onRelease();
    InteractiveSphere& sphere = sphereOf(key);
    sphere.onHoverBegin(true);
    sphere.onRelease();
}

TEST_F(VoxelProjectTest, TheMaskPlotColoursItsPointsByMaskIdAmongSixteenColours)
{
    auto project = Open(MakeProject(m_dir.Path(), 1, 1));
    MVD::Visualization& view = MaskStatisticsView(*project);
    for (const char* key : {"1", "17", "16", "abc", "99999999999", "33x"})
        view.GetDataTable().AddRow(key, {key, "2"});

    // Another colour column keeps the plot's own colours and its legend.
    for (const auto& [key, point] : BuildPlot(view, 1))
        EXPECT_EQ(point.color, glm::ivec4(255, 0, 0, 255)) << key;
    EXPECT_TRUE(view.GetShowColorLegend());

    VeTest::LogCapture log;
    std::map<std::string, MVD::VisualizationPoint> ids = BuildPlot(view, 0);
    EXPECT_FALSE(view.GetShowColorLegend());
    const glm::ivec4 first(GetLabelColorInt(1), 0), last(GetLabelColorInt(16), 0);
    EXPECT_NE(first, last);
    EXPECT_EQ(ids["1"].color, first);
    EXPECT_EQ(ids["17"].color, first);
    EXPECT_EQ(ids["16"].color, last);
    // Not a number, or beyond int: reported and left with the colour of the plot (the
    // ramp's maximum, or the colour of a point without a value); digits before other
    // text count.
    EXPECT_EQ(ids["abc"].color, glm::ivec4(255, 30, 10, 255));
    EXPECT_EQ(ids["99999999999"].color, glm::ivec4(0, 255, 0, 255));
    EXPECT_EQ(ids["33x"].color, first);
    EXPECT_TRUE(log.Contains("Invalid mask scatterplot point"));
}

TEST_F(VoxelProjectTest, PickingAPlotPointSelectsItsMask)
{
    Qe::Camera camera = FrontCamera();
    auto project = OpenDrawn(1, camera);
    OctreeDriver* octree = project->GetOctree();
    std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock();
    ASSERT_NE(dvr, nullptr);
    OctreeDriverTestAccess::SetMaskedVolumes(*octree, {{5, 3.0f}, {12, 1.0f}});
    project->SetMaskID(4, false);
    project->Update(0.0f);
    ASSERT_FALSE(octree->GetIsHistogramReady());
    MVD::Visualization& view = MaskStatisticsView(*project);
    for (const char* key : {"abc", "0", "70000", "-3", "5", "6"})
        view.GetDataTable().AddRow(key, {key, "1"});
    view.CreateStack();

    // Labels that name no mask change nothing; hovering never selects.
    for (const char* key : {"abc", "0", "70000", "-3"})
        ClickPlotPoint(view, key);
    for (const MVD::VisualizationPoint& point : view.GetPoints())
        if (point.key == "5")
            point.sphere->onHoverBegin(false);
    EXPECT_EQ(octree->GetMaskID(), 4);
    EXPECT_EQ(dvr->GetMaskID(), 4);

    // A mask without volume shows the empty histogram at once.
    ClickPlotPoint(view, "6");
    EXPECT_EQ(view.GetSelected().key, "6");
    EXPECT_EQ(octree->GetMaskID(), 6);
    EXPECT_EQ(dvr->GetMaskID(), 6);
    EXPECT_EQ(project->GetROIManager()->GetMaskID(), 6);
    EXPECT_TRUE(octree->GetIsHistogramReady());
    EXPECT_FALSE(octree->GetCreateHistogram());
    project->Update(0.0f);

    // A measured mask waits for its histogram instead of showing an empty one (the pass
    // itself is asked for only while the tablet shows histograms).
    ClickPlotPoint(view, "5");
    EXPECT_EQ(octree->GetMaskID(), 5);
    EXPECT_FALSE(octree->GetIsHistogramReady());

    // The annotated plot: the id is the first column's value in the point's row, and only
    // masks present in the volume are picked and coloured.
    auto ids = std::make_shared<MVD::FloatColumn>("Cell");
    auto size = std::make_shared<MVD::FloatColumn>("Size");
    MVD::DataTable cells("cells", {ids, size});
    cells.AddRow("0", {"12", "1.5"});
    cells.AddRow("1", {"6", "2"});
    cells.AddRow("2", {"none", "3"});
    auto annotated = std::make_shared<MVD::Visualization>(nullptr, cells);
    project->GetMultivariateDataMap()[MVD::DataSource_AnnotatedMasks] = annotated;
    VoxelProjectTestAccess::BindAnnotatedMaskPlot(*project, *annotated, "Cell");

    EXPECT_EQ(BuildPlot(*annotated, 1)["0"].color, glm::ivec4(255, 0, 0, 255));
    EXPECT_TRUE(annotated->GetShowColorLegend());
    std::map<std::string, MVD::VisualizationPoint> rows = BuildPlot(*annotated, 0);
    EXPECT_FALSE(annotated->GetShowColorLegend());
    EXPECT_EQ(rows["0"].color, glm::ivec4(GetLabelColorInt(12), 0));
    for (const char* key : {"1", "2"})
        EXPECT_EQ(rows[key].color, glm::ivec4(0)) << key;

    for (const char* key : {"1", "2"})
        ClickPlotPoint(*annotated, key);
    EXPECT_EQ(octree->GetMaskID(), 5);
    ClickPlotPoint(*annotated, "0");
    EXPECT_EQ(octree->GetMaskID(), 12);
    EXPECT_EQ(dvr->GetMaskID(), 12);
}

TEST_F(VoxelProjectTest, MaskDilationIsRequestedOnlyWhenAllowedAndIdle)
{
    auto project = Open(MakeProject(m_dir.Path(), 1, 1));
    std::shared_ptr<DenseVoxelRenderer> dvr = project->GetDVR().lock();
    ASSERT_NE(dvr, nullptr);
    ROIManager* roi = project->GetROIManager();
    ASSERT_NE(roi, nullptr);

    // Not allowed: nothing is requested.
    project->DilateMasks(true);
    EXPECT_EQ(dvr->GetDilationState(), 0);

    // A threshold reaching past the normalised range is requested clamped into it.
    RenderSchemes* schemes = project->GetRenderSchemes();
    RenderSchemes::Render* render = schemes->GetRender(schemes->GetCurrentRenderID());
    ASSERT_NE(render, nullptr);
    RenderSchemes::Render::Vec2Slider* threshold = render->FindVec2Slider("Threshold");
    ASSERT_NE(threshold, nullptr);
    threshold->logScale = false;
    threshold->min = glm::vec2(0.0f);
    threshold->max = glm::vec2(4.0f);
    threshold->value = glm::vec2(0.1f, 3.0f);
    const glm::vec2 native = render->GetNativeThreshold(0, false);
    ASSERT_GT(native.y, 1.0f);

    project->AllowMaskDilation(true);
    EXPECT_TRUE(dvr->GetAllowMaskDilation());
    roi->SetMaskDilateChannel(0);
    project->DilateMasks(true);
    EXPECT_EQ(dvr->GetDilationState(), 1);
    EXPECT_EQ(dvr->GetDilationChannel(), 0);
    EXPECT_EQ(dvr->GetDilationThresholds(), glm::clamp(native, 0.0f, 1.0f));
    EXPECT_EQ(dvr->GetDilationThresholds().y, 1.0f);

    // A waiting request is not replaced.
    roi->SetMaskDilateChannel(2);
    project->DilateMasks(true);
    EXPECT_EQ(dvr->GetDilationChannel(), 0);

    // false calls it off, allowed or not.
    project->AllowMaskDilation(false);
    project->DilateMasks(false);
    EXPECT_EQ(dvr->GetDilationState(), 0);
    EXPECT_FALSE(dvr->GetAllowMaskDilation());
}

TEST_F(VoxelProjectTest, ProjectsThatCannotBeReadStayUsable)
{
    VeTest::LogCapture log;
    auto missing = Open(m_dir.Path() / "nowhere.veg");
    EXPECT_TRUE(log.Contains("could not be opened"));
    EXPECT_EQ(missing->GetFrameCount(), 0);
    missing->LoadFirstFrame();
    missing->Update(0.1f);
    missing->SaveSettings();

    // A conversion that stopped before its index was written.
    VeTest::TempDir folder;
    std::filesystem::path path;
    {
        ProjectIO::Project project = ProjectIO::CreateProject(folder.Path(), "cut", false);
        project.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, glm::ivec3(kSide), 1, 0);
        path = project.GetPathToVegFile();
        project.Close();
    }
    log.Clear();
    auto interrupted = Open(path);
    interrupted->LoadFirstFrame();
    interrupted->Update(0.1f);
    EXPECT_FALSE(log.Text().empty());
}
} // namespace
