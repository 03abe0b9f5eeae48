// Automatic counting in an open volume project: projects of synthetic cells with known
// centres counted at once and in the background against the centres and a scipy /
// scikit-image peer, and the runs that cannot count, are cancelled or lose their project.
#include "projects/voxelproject/VoxelProject.h"
#include "support/FinishedProject.h"

#include "RoomCamera.h"
#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/voxels/autoannotation/autocounting/AutoCounter.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/octree/OctreeLayout.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "generated/support/CSharpCallback.h"
#include "projectfileio/ProjectIO.h"
#include "projects/roimanager/ROIManager.h"
#include "qeframework/qescene/Camera.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"
#include "vrroom/RoomManager.h"

#include <chrono>
#include <cstring>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>
#include <thread>

namespace
{
struct CellVolume
{
    const char* name;
    glm::ivec3 size;
    glm::vec3 voxel;
};
const CellVolume kIso{"iso", {64, 64, 64}, {1.0f, 1.0f, 1.0f}};
const CellVolume kAniso{"aniso", {64, 64, 32}, {1.0f, 1.0f, 2.0f}};

std::vector<glm::vec3> FloatPoints(const std::string& path)
{
    const std::vector<uint8_t> bytes = VeTest::FileBytes(path);
    std::vector<float> f(bytes.size() / 4);
    std::memcpy(f.data(), bytes.data(), f.size() * 4);
    std::vector<glm::vec3> points;
    for (size_t i = 0; i + 2 < f.size(); i += 3)
        points.emplace_back(f[i], f[i + 1], f[i + 2]);
    return points;
}

// A converted project of the voxels in blocks of half the volume (pyramid height 1), the
// root made by halving, as a conversion writes it.
std::filesystem::path MakeCellProject(const std::filesystem::path& folder, const CellVolume& v,
                                      const std::vector<uint8_t>& voxels, glm::vec3 voxelSize)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder / v.name, v.name, false);
    const glm::ivec3 block = v.size / 2;
    project.Init(ProjectIO::UINT8, ProjectIO::SingleChannel, block, 1, 1);
    project.SetVoxelSize(voxelSize.x, voxelSize.y, voxelSize.z);
    Raster whole = Raster::ConstructEmpty(Raster::R8, v.size);
    for (int z = 0; z < v.size.z; ++z)
        for (int y = 0; y < v.size.y; ++y)
            std::memcpy(whole.GetScanLinePtr(y, z, true),
                        voxels.data() + (size_t(z) * v.size.y + size_t(y)) * v.size.x,
                        size_t(v.size.x));
    const OctreeLayout layout(block, 1);
    for (int g = 0; g < 8; ++g)
    {
        const glm::ivec3 grid(g & 1, (g >> 1) & 1, (g >> 2) & 1);
        EXPECT_TRUE(project.AddBlock(whole.Crop(grid * block, block), 0, layout.GetLeafPath(grid),
                                     MemoryReservation(), false));
    }
    EXPECT_TRUE(project.AddBlock(whole.DownSample2X(), 0, 0, MemoryReservation(), false));
    return VeTest::FinishProject(project);
}

struct Score
{
    double recall = 0.0, precision = 0.0, meanError = 1e9, worstError = 1e9;
};

// Found points (world) against expected centres (voxel coordinates): matched one to one
// within the cell radius, errors in voxels.
Score Compare(const std::vector<glm::vec3>& found, const std::vector<glm::vec3>& centres,
              const CellVolume& v, const glm::vec3& dimensions)
{
    Score score;
    score.worstError = 0.0;
    score.meanError = 0.0;
    std::vector<bool> taken(found.size(), false);
    int matched = 0;
    for (const glm::vec3& c : centres)
    {
        int best = -1;
        float bestDistance = 4.0f; // the cells' radius, physical units
        for (size_t i = 0; i < found.size(); ++i)
        {
            const float d = glm::distance(found[i], (c + 0.5f) * v.voxel - dimensions * 0.5f);
            if (!taken[i] && d < bestDistance)
            {
                bestDistance = d;
                best = int(i);
            }
        }
        if (best < 0)
            continue;
        taken[size_t(best)] = true;
        ++matched;
        const glm::vec3 inVoxels = (found[size_t(best)] + dimensions * 0.5f) / v.voxel - 0.5f;
        const double error = double(glm::distance(inVoxels, c));
        score.meanError += error;
        score.worstError = std::max(score.worstError, error);
    }
    score.meanError = matched ? score.meanError / matched : 0.0;
    score.recall = centres.empty() ? 1.0 : double(matched) / double(centres.size());
    score.precision = found.empty() ? 1.0 : double(matched) / double(found.size());
    return score;
}

class VoxelProjectAutoCount : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        ConfigManager::SetBoolVariable("interpolateVoxels", false);
        ConfigManager::SetBoolVariable("autoCountUseLowRes", false);
        ConfigManager::SetIntVariable("autoCountChn", 0);
        ConfigManager::SetFloatVariable("autoCountKernel", 8.0f);
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        // The host's progress bar: the room opens it only with the callbacks handed.
        m_core->GetRoom()->SetProgressBarCallback(&m_progressBar);
        m_core->GetRoom()->SetUpdateProgressBarCallback(&m_progressBar);
        m_core->GetRoom()->SetCloseProgressBarCallback(&m_progressBar);
    }
    void TearDown() override
    {
        m_core->CloseProjects();
        m_core.reset();
        TaskManager::GetInstance().WaitForAll();
    }

    const VeTest::PythonFixtures& Reference()
    {
        static const VeTest::PythonFixtures reference(
            (VE_TEST_SOURCE_DIR / "voxelproject" / "spheres_reference.py").string());
        return reference;
    }

    // Opened, handed to Core (which owns it) and, with `stream`, its full-resolution blocks
    // brought onto the GPU.
    VoxelProject& Open(const std::filesystem::path& path, bool stream)
    {
        auto* project = new VoxelProject(m_core.get());
        project->Init();
        project->OpenProjectFile(path.string().c_str(), false, true);
        m_core->SetProject(project);
        if (stream)
            Stream(*project);
        return *project;
    }

    // Streams the full-resolution level, drawn through a camera that sees the whole box.
    void Stream(VoxelProject& project)
    {
        project.LoadFirstFrame();
        OctreeDriver& octree = *project.GetOctree();
        octree.SetResolutionMode(1);
        octree.UpdateFixedLevel(1, false);
        Qe::Camera camera = VeTest::RoomFrontCamera(1.5f);
        octree.SetUseFakeHeadPosition(true);
        octree.SetFakeHeadPosition(camera.GetPosition());
        const auto leavesLoaded = [&]
        {
            for (int id = 1; id <= 8; ++id)
                if (!octree.GetNodeByID(id)->texture.HasData())
                    return false;
            return true;
        };
        VeTest::EngineScene& scene = m_scene.Scene();
        for (int i = 0; i < 2000 && (project.IsBusy() || !leavesLoaded()); ++i)
        {
            project.Update(0.0f);
            scene.Bind();
            scene.Clear(0.0f, 0.0f, 0.0f, 1.0f);
            project.OnNonUIRender(int(scene.Target().GetDepthTexture()->GetId()), false, &camera);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(leavesLoaded()) << octree.GetResolutionMode() << " " << octree.GetFixedLevel()
                                    << " " << octree.GetResidentBlockCount();
    }

    // Updates until the count has ended (or the bound is reached).
    void Finish(VoxelProject& project)
    {
        for (int i = 0; i < 5000; ++i)
        {
            project.Update(0.0f);
            const std::shared_ptr<AutoCounter> counter = project.GetAutoCounter();
            if (!counter || counter->GetProgress() >= 1.0f)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        project.Update(0.0f);
    }

    // The temporary points of one count of the project's whole volume.
    std::vector<glm::vec3> Count(VoxelProject& project, bool asynchronous)
    {
        CountingPointManager& counting = *project.GetCountingPointManager();
        counting.ClearTempPoints(false);
        project.TiledConvolution(asynchronous);
        Finish(project);
        EXPECT_TRUE(project.AreClimbersDone());
        EXPECT_FALSE(m_core->GetRoom()->HasProgressBar());
        return counting.GetTempPoints();
    }

    RoomManager& Room() { return *m_core->GetRoom(); }

    // Moves the current render's threshold slider until the count's threshold (the
    // render's lowest visible intensity of channel 0) is `target`.
    static void SetCountThreshold(VoxelProject& project, float target)
    {
        RenderSchemes::Render* render = project.GetRenderSchemes()->GetCurrentRender();
        ASSERT_NE(render, nullptr);
        RenderSchemes::Render::Vec2Slider* slider = render->FindVec2Slider("Threshold");
        ASSERT_NE(slider, nullptr);
        float lo = slider->min.x, hi = slider->max.x;
        for (int i = 0; i < 40; ++i)
        {
            slider->value.x = 0.5f * (lo + hi);
            (render->GetNativeThreshold(0, false).x < target ? lo : hi) = slider->value.x;
        }
        ASSERT_NEAR(render->GetNativeThreshold(0, false).x, target, 0.01f);
    }

    VeTest::VolumeGLScene m_scene{32, 32};
    VeTest::TempDir m_dir;
    CSharpCallback m_progressBar;
    std::unique_ptr<Core> m_core;
};
} // namespace

TEST_F(VoxelProjectAutoCount, CellsAreFoundAtTheirCentresAtOnceAndInTheBackground)
{
    const VeTest::PythonFixtures& reference = Reference();
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    for (const CellVolume& v : {kIso, kAniso})
    {
        SCOPED_TRACE(v.name);
        const std::vector<uint8_t> voxels =
            VeTest::FileBytes(reference.File(std::string(v.name) + ".u8"));
        const std::vector<glm::vec3> centres =
            FloatPoints(reference.File(std::string(v.name) + "_centres.f32"));
        const std::vector<glm::vec3> peer =
            FloatPoints(reference.File(std::string(v.name) + "_peer.f32"));
        VoxelProject& project = Open(MakeCellProject(m_dir.Path(), v, voxels, v.voxel), true);
        const glm::vec3 dimensions = project.GetProjectFile().GetProjectDimensions();
        SetCountThreshold(project, 100.0f / 255.0f);

        const std::vector<glm::vec3> atOnce = Count(project, false);
        const std::vector<glm::vec3> background = Count(project, true);
        for (const auto& [mode, found] :
             {std::make_pair("at once", atOnce), std::make_pair("in the background", background)})
        {
            SCOPED_TRACE(mode);
            const Score truth = Compare(found, centres, v, dimensions);
            EXPECT_GE(truth.recall, 0.95);
            EXPECT_GE(truth.precision, 0.95);
            // Climbers end on voxels: a centre is found within a voxel on average, and a
            // cell cut by a block border, whose part in the neighbour block peaks on that
            // border, within two.
            EXPECT_LE(truth.meanError, 1.0);
            EXPECT_LE(truth.worstError, 2.0);
            // The peer's peaks are found too.
            const Score withPeer = Compare(found, peer, v, dimensions);
            EXPECT_GE(withPeer.recall, 0.95);
            EXPECT_LE(withPeer.meanError, 1.0);
            EXPECT_LE(withPeer.worstError, 2.0);
        }
        // Both runs give the same cells.
        const Score agreement = Compare(
            background,
            [&]
            {
                std::vector<glm::vec3> inVoxels;
                for (const glm::vec3& p : atOnce)
                    inVoxels.push_back((p + dimensions * 0.5f) / v.voxel - 0.5f);
                return inVoxels;
            }(),
            v, dimensions);
        // Both runs find the same cells; the per-tile merge of the synchronous run may move
        // a centre by less than a voxel.
        EXPECT_EQ(agreement.recall, 1.0);
        EXPECT_EQ(agreement.precision, 1.0);
        EXPECT_LE(agreement.worstError, 1.0);
        m_core->CloseProjects();
    }
}

TEST_F(VoxelProjectAutoCount, RunsThatCannotCountEndAtOnceWithAClosedBar)
{
    const VeTest::PythonFixtures& reference = Reference();
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const std::vector<uint8_t> voxels = VeTest::FileBytes(reference.File("iso.u8"));
    struct Case
    {
        const char* what;
        glm::vec3 voxelSize;
        bool stream;
        glm::vec3 regionMin, regionMax; // all zero: the whole volume
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"blocks not on the GPU", kIso.voxel, false, glm::vec3(0.0f), glm::vec3(0.0f),
         "Automatic counting left out 8 tiles"},
        {"an empty region", kIso.voxel, true, glm::vec3(1.0f), glm::vec3(1.0f, 5.0f, 5.0f),
         "the region holds no voxels"},
    };
    int made = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::filesystem::path folder = m_dir.Path() / std::to_string(made++);
        VoxelProject& project = Open(MakeCellProject(folder, kIso, voxels, c.voxelSize), c.stream);
        if (c.regionMin != glm::vec3(0.0f) || c.regionMax != glm::vec3(0.0f))
            project.GetROIManager()->SetRoiBB(c.regionMin, c.regionMax, false);
        for (const bool asynchronous : {false, true})
        {
            // Evicted blocks, the root among them: the frame loop would bring the root
            // back before a background count's tiles run.
            if (!c.stream)
            {
                if (asynchronous)
                    continue;
                project.GetOctree()->ClearCache();
            }
            VeTest::LogCapture log;
            project.TiledConvolution(asynchronous);
            Finish(project);
            ASSERT_NE(project.GetAutoCounter(), nullptr);
            EXPECT_EQ(project.GetAutoCounter()->GetProgress(), 1.0f);
            EXPECT_TRUE(project.AreClimbersDone());
            EXPECT_FALSE(Room().HasProgressBar());
            EXPECT_EQ(project.GetCountingPointManager()->GetTempPointCount(), 0);
            EXPECT_TRUE(log.Contains(c.logged)) << asynchronous;
        }
        m_core->CloseProjects();
    }
}

TEST_F(VoxelProjectAutoCount, ACancelledOrClosedBackgroundCountLeavesNothingRunning)
{
    const VeTest::PythonFixtures& reference = Reference();
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const std::vector<uint8_t> voxels = VeTest::FileBytes(reference.File("iso.u8"));
    const std::filesystem::path path = MakeCellProject(m_dir.Path(), kIso, voxels, kIso.voxel);
    {
        VoxelProject& project = Open(path, true);
        SetCountThreshold(project, 100.0f / 255.0f);
        project.TiledConvolution(true);
        project.Update(0.0f); // the bar opens, the first tile's passes run
        EXPECT_TRUE(Room().HasProgressBar());
        EXPECT_EQ(Room().GetProgressBarTitle(), "Auto Counting");
        EXPECT_FALSE(project.AreClimbersDone());
        const std::weak_ptr<AutoCounter> dropped = project.GetAutoCounter();
        project.ResetAutoCounter();
        EXPECT_FALSE(Room().HasProgressBar());
        // The queued tiles and climbs of the dropped count do nothing.
        for (int i = 0; i < 20; ++i)
            project.Update(0.0f);
        TaskManager::GetInstance().WaitForAll();
        EXPECT_TRUE(dropped.expired());
        EXPECT_EQ(project.GetCountingPointManager()->GetTempPointCount(), 0);
        EXPECT_TRUE(project.AreClimbersDone());
        // A new count runs to its end after the cancelled one.
        project.TiledConvolution(true);
        Finish(project);
        EXPECT_GT(project.GetCountingPointManager()->GetTempPointCount(), 0);
        EXPECT_FALSE(Room().HasProgressBar());
    }
    {
        VoxelProject& project = Open(path, true);
        project.TiledConvolution(true);
        project.Update(0.0f);
        project.Update(0.0f);
        const std::weak_ptr<AutoCounter> running = project.GetAutoCounter();
        m_core->CloseProjects();
        EXPECT_TRUE(running.expired());
        EXPECT_FALSE(Room().HasProgressBar());
    }
}
