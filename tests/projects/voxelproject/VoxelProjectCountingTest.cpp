// Counting in an open volume project: the points and the proofreading session reach the
// world state and the store through the project's services, and a reopened project shows
// the same points, colours and session.
#include "OpenedProjectTest.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/countingpointmanager/CountingPointManager.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "multiplayer/MultiplayerClient.h"
#include "projectfileio/ProjectIO.h"
#include "projects/roimanager/ROIManager.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"
#include "vrroom/RoomManager.h"

#include <gtest/gtest.h>

namespace
{
class VoxelProjectCounting : public VeTest::OpenedProjectTest
{
protected:
    void SetUp() override
    {
        VeTest::OpenedProjectTest::SetUp();
        m_path = VeTest::MakeEmptyProject(m_dir.Path(), "cells", 16, glm::vec3(2.0f));
    }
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
    EXPECT_EQ(m_core->GetRoom()->GetDisplayedLines().size(), 0u);
    m_core->GetRoom()->Update(0.0f);
    EXPECT_FALSE(m_core->GetRoom()->GetDisplayedLines().empty());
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
