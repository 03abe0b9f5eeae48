// Counting in an open volume project: the points and the proofreading session reach the
// world state and the store through the project's services, and a reopened project shows
// the same points, colours and session.
#include "projects/voxelproject/VoxelProject.h"
#include "support/FinishedProject.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "projects/roimanager/ROIManager.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/RoomManager.h"
#include "projectfileio/ProjectIO.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"

#include <gtest/gtest.h>

namespace
{
// A converted project of 16^3 voxels of 2 x 2 x 2 units.
std::filesystem::path MakeCountingProject(const std::filesystem::path& folder)
{
    ProjectIO::Project project = ProjectIO::CreateProject(folder, "cells", false);
    project.Init(ProjectIO::UINT8, ProjectIO::Channels(1), glm::ivec3(16), 1, 0);
    project.SetVoxelSize(2.0f, 2.0f, 2.0f);
    Raster block = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(ProjectIO::UINT8, ProjectIO::Channels(1)),
        glm::ivec3(16));
    EXPECT_TRUE(project.AddBlock(block, 0, 0, MemoryReservation(), false));
    return VeTest::FinishProject(project);
}

class VoxelProjectCounting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
        m_core = std::make_unique<Core>(glm::ivec2(96, 96), true);
        m_path = MakeCountingProject(m_dir.Path());
    }
    void TearDown() override
    {
        m_core.reset();
        TaskManager::GetInstance().WaitForAll();
    }
    // Opened like the project viewer does and handed to Core, which owns it.
    VoxelProject& Open()
    {
        auto* project = new VoxelProject(m_core.get());
        project->Init();
        project->OpenProjectFile(m_path.string().c_str(), false, true);
        m_core->SetProject(project);
        return *project;
    }

    VeTest::VolumeGLScene m_scene{32, 32};
    VeTest::TempDir m_dir;
    std::unique_ptr<Core> m_core;
    std::filesystem::path m_path;
};
} // namespace

TEST_F(VoxelProjectCounting, AReopenedProjectShowsTheSamePointsColoursAndSession)
{
    VoxelProject& project = Open();
    CountingPointManager& counting = *project.GetCountingPointManager();
    const std::vector<std::pair<glm::vec3, int>> placed = {{{-10.0f, 4.0f, 2.0f}, 0},
                                                           {{6.0f, -2.0f, 8.0f}, 3},
                                                           {{1.0f, 1.0f, -14.0f}, 3},
                                                           {{0.0f, 0.0f, 0.0f}, 6}};
    for (const auto& [position, color] : placed)
        counting.InsertPoint(position, color);

    // Shared through the world state's counting sections.
    const StateSync::WorldState& world = *m_core->GetWorldState();
    std::vector<AnnotationRecords::ColorPoint> shared;
    ASSERT_TRUE(StateSync::WorldStateFields::GetCountingPointsField(
        world.m_sections, StateSync::CountingPointsSection, shared));
    ASSERT_EQ(shared.size(), 4u);
    EXPECT_EQ(shared[1].position, glm::vec3(6.0f, -2.0f, 8.0f));
    std::map<int32_t, int32_t> counts;
    ASSERT_TRUE(StateSync::WorldStateFields::GetCountingPointColorMapField(
        world.m_sections, StateSync::CountingPointColorMapSection, counts));
    EXPECT_EQ(counts.at(3), 2);

    // A session over the project's box: one region of four points.
    counting.SetupProofreading();
    CountProofreader& proofreader = *project.GetCountProofreader();
    EXPECT_EQ(proofreader.GetOriginalCount(), 4);
    counting.StartProofreading();
    project.Update(1.5f);
    EXPECT_EQ(m_core->GetRoom()->GetTextLines().size(), 0u);
    m_core->GetRoom()->Update();
    EXPECT_FALSE(m_core->GetRoom()->GetTextLines().empty());
    counting.AddTempPoint({2.0f, 2.0f, 2.0f});
    counting.StopProofreading();
    const ProofSession session = proofreader.GetSession();
    EXPECT_EQ(session.finalCount, 5);
    EXPECT_GT(session.proofreadTime, 0.0f);

    const std::map<int, int> countsBefore = counting.GetCountMap();
    m_core->CloseProjects();
    VoxelProject& reopened = Open();
    CountingPointManager& again = *reopened.GetCountingPointManager();
    const std::vector<AnnotationRecords::ColorPoint> points = again.GetCountPointList();
    ASSERT_EQ(points.size(), 5u);
    for (size_t i = 0; i < placed.size(); ++i)
    {
        EXPECT_EQ(points[i].position, placed[i].first) << i;
        EXPECT_EQ(points[i].color, placed[i].second) << i;
    }
    EXPECT_EQ(points[4].position, glm::vec3(2.0f));
    EXPECT_EQ(again.GetCountMap(), countsBefore);
    const ProofSession stored = reopened.GetCountProofreader()->GetSession();
    EXPECT_EQ(stored.finalCount, session.finalCount);
    EXPECT_EQ(stored.regionCount, session.regionCount);
    EXPECT_FLOAT_EQ(stored.proofreadTime, session.proofreadTime);
    EXPECT_EQ(again.GetUniqueIDCounter(), 5);
}
