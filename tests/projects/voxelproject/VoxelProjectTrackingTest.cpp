// Tracking in a 4-D project converted from a stack of PNG planes per time point: the
// project's frame changes move what the traces and the onion series draw each frame, and
// the series reach the world state.
#include "OpenedProjectTest.h"

#include "capture/saveimage/SaveImage.h"
#include "core/Core.h"
#include "foundation/oniontrackingmanager/OnionTrackingManager.h"
#include "foundation/pointtracemanager/PointTraceManager.h"
#include "foundation/voxels/conversion/ConversionDriver.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "projectfileio/ProjectIO.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace
{
constexpr int kTimePoints = 3;
const glm::ivec3 kStack(12, 10, 6);

// One 8-bit PNG file per plane of time point t: a bright square that moves with t.
std::vector<std::string> WriteStack(const std::filesystem::path& folder, int t)
{
    std::vector<std::string> files;
    for (int z = 0; z < kStack.z; ++z)
    {
        Raster plane = Raster::ConstructEmpty(Raster::R8, glm::ivec3(kStack.x, kStack.y, 1));
        for (int y = 0; y < kStack.y; ++y)
        {
            uint8_t* row = plane.GetScanLinePtr(y, 0, true);
            for (int x = 0; x < kStack.x; ++x)
                row[x] = uint8_t(x >= 2 + 3 * t && x < 5 + 3 * t && y >= 3 && y < 6 ? 220 : 10);
        }
        const std::vector<uint8_t> png = Raster2PNG(plane);
        char name[48];
        std::snprintf(name, sizeof name, "t%d_z%02d.png", t, z);
        files.push_back((folder / name).string());
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    return files;
}

std::shared_ptr<PNGReader> StackReader(const std::vector<std::string>& files)
{
    auto reader = std::make_shared<PNGReader>();
    reader->OpenFiles(files);
    return reader;
}

// The project the converter makes of the stacks: the first time point, then each further
// one added as the next frame.
std::filesystem::path ConvertTimeSeries(const std::filesystem::path& folder)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, "series", false);
    for (int t = 0; t < kTimePoints; ++t)
    {
        ConversionDriver driver;
        driver.SetInput(DataProvider(StackReader(WriteStack(folder, t))));
        driver.SetOutput(project);
        if (t == 0)
            driver.Start();
        else
            driver.AddTimepoint();
        EXPECT_FALSE(driver.HasFailed()) << t;
    }
    EXPECT_EQ(project.GetFrameCount(), kTimePoints);
    const std::filesystem::path path = project.GetPathToVegFile();
    project.Close();
    return path;
}

class VoxelProjectTracking : public VeTest::OpenedProjectTest
{
protected:
    void SetUp() override
    {
        VeTest::OpenedProjectTest::SetUp();
        m_path = ConvertTimeSeries(m_dir.Path());
    }
    // Moves to the frame and updates until it is streamed.
    static void ShowFrame(VoxelProject& project, int frame)
    {
        if (frame == 0)
            project.LoadFirstFrame();
        else
            project.LoadFrame(frame);
        for (int i = 0; i < 2000 && project.IsBusy(); ++i)
        {
            project.Update(0.0f);
            if (project.IsBusy())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(project.IsBusy());
        EXPECT_EQ(project.GetCurrentFrameId(), frame);
        project.Update(0.0f);
    }
    // The vertices of the project's front renderer in one colour.
    static std::vector<GeometryRenderer::Vertex> VerticesOf(VoxelProject& project,
                                                            const glm::ivec3& colour)
    {
        std::vector<GeometryRenderer::Vertex> found;
        for (const GeometryRenderer::Vertex& v : project.GetGrFront()->GetVertices())
            if (glm::ivec3(v.GetColour()) == colour)
                found.push_back(v);
        return found;
    }
};
} // namespace

TEST_F(VoxelProjectTracking, TheTraceMarkerFollowsTheProjectsFrame)
{
    VoxelProject& project = Open();
    ASSERT_EQ(project.GetFrameCount(), kTimePoints);
    PointTraceManager& traces = *project.GetPointTraceManager();
    EXPECT_EQ(traces.GetFrameCount(), kTimePoints);
    traces.InsertPoint(3, 0, {-2, 0, 0});
    traces.InsertPoint(3, 2, {4, 0, 0});
    VeTest::LogCapture log;
    traces.InsertPoint(3, kTimePoints, {9, 9, 9}); // no such frame in the project
    EXPECT_TRUE(log.Contains("outside the project")) << log.Text();

    const glm::ivec3 green = PointTraceManager::GetColorByID(3);
    struct Case
    {
        int frame;
        glm::vec3 marker;
        int alpha;
    };
    for (const Case& c :
         {Case{1, {1, 0, 0}, 120}, Case{2, {4, 0, 0}, 255}, Case{0, {-2, 0, 0}, 255}})
    {
        ShowFrame(project, c.frame);
        const auto drawn = VerticesOf(project, green);
        ASSERT_EQ(drawn.size(), 3u) << c.frame;
        EXPECT_EQ(drawn[2].position, c.marker) << c.frame;
        EXPECT_EQ(drawn[2].GetColour().a, c.alpha) << c.frame;
    }
}

TEST_F(VoxelProjectTracking, AnOnionSeriesFollowsTheFramesAndIsShared)
{
    VoxelProject& project = Open();
    OnionTrackingManager& onion = *project.GetOnionTrackingManager();
    EXPECT_EQ(onion.GetFrameCount(), kTimePoints);
    ShowFrame(project, 0);
    const glm::ivec3 colour(200, 100, 50);
    onion.CreatePointSeries(0, {-3, 0, 0}, colour);
    ShowFrame(project, 2);
    onion.PlacePoint({3, 0, 0});
    const InteractiveObjectPtr handle = onion.GetCurrentGrabHandle();
    ASSERT_TRUE(handle);

    // The series reaches the world state: its section and the hash of its payload.
    const StateSync::WorldState& world = *m_core->GetWorldState();
    StateSync::MultiTrackingSeries shared;
    ASSERT_TRUE(StateSync::WorldStateFields::GetMultiTrackingSeriesField(
        world.m_sections, StateSync::MultiTrackingSeriesSection, shared));
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared.at(1).m_framePositions.size(), 2u);
    const char* hash = world.GetFieldData() + StateSync::WorldStateBlock::MultiTrackingHash;
    EXPECT_EQ(std::string(hash), onion.GetMultiTrackingHash());
    EXPECT_EQ(onion.GetMultiTrackingHash().size(), 64u);

    // Each frame change moves the handle to where the series is then: dark between its
    // recorded frames.
    struct Case
    {
        int frame;
        glm::vec3 at;
        glm::ivec3 shade;
    };
    for (const Case& c :
         {Case{1, {-3, 0, 0}, colour / 5}, Case{2, {3, 0, 0}, colour}, Case{0, {-3, 0, 0}, colour}})
    {
        ShowFrame(project, c.frame);
        EXPECT_EQ(handle->GetPosition(), c.at) << c.frame;
        EXPECT_FALSE(VerticesOf(project, c.shade).empty()) << c.frame;
    }
    VeTest::LogCapture log;
    onion.CreatePointSeries(kTimePoints, {0, 0, 0}, colour);
    EXPECT_TRUE(log.Contains("outside the project")) << log.Text();
}
