// Proof-reading a skeleton in an open volume project: the visits of the last session come
// back when the project is opened again, and the text panel shows how many nodes are
// checked. Proof-reading is a build option (VE_SKELETON_PROOFREADING), off in the standard
// build: the projects here switch their skeleton to it before they open, as the option does.
#include "OpenedProjectTest.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "foundation/swcmanager/SWCManager.h"
#include "foundation/swcmanager/SWCManagerTestAccess.h"
#include "foundation/voxels/raster/RasterTypeMapping.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "projectfileio/ProjectIO.h"
#include "support/EngineSandbox.h"
#include "support/TempDir.h"
#include "support/gl/VolumeGLScene.h"
#include "taskmanager/TaskManager.h"
#include "vrroom/RoomManager.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
// Its projects are opened with proof-reading on.
class VoxelProjectProofreading : public VeTest::OpenedProjectTest
{
protected:
    void SetUp() override
    {
        VeTest::OpenedProjectTest::SetUp();
        m_path = VeTest::MakeEmptyProject(m_dir.Path(), "neuron", 16, glm::vec3(1.0f));
    }
    VoxelProject& Open()
    {
        return VeTest::OpenedProjectTest::Open(
            [](VoxelProject& project)
            { SWCManagerTestAccess::SetProofreading(*project.GetSWCManager(), true); });
    }
    // The text panel after one update of the project.
    std::vector<std::string> Panel(VoxelProject& project)
    {
        project.Update(0.0f);
        m_core->GetRoom()->Update(0.0f);
        return m_core->GetRoom()->GetDisplayedLines();
    }

    // The proof-reading file lives in the local application data of the user.
    VeTest::EngineSandbox m_sandbox{{}};
};
} // namespace

TEST_F(VoxelProjectProofreading, TheLastSessionsVisitsReturnWithTheProjectAndThePanelCountsThem)
{
    // root - a - b, with the leaves c and d off the branch point b.
    std::vector<int64_t> ids;
    {
        SWCManager& skeleton = *Open().GetSWCManager();
        for (glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(2, 0, 0),
                            glm::vec3(3, 1, 0), glm::vec3(3, -1, 0)})
            ids.push_back(skeleton.InsertPoint(p, 1.0f, 3));
        ASSERT_TRUE(skeleton.InsertEdge(ids[1], ids[0]));
        ASSERT_TRUE(skeleton.InsertEdge(ids[2], ids[1]));
        ASSERT_TRUE(skeleton.InsertEdge(ids[3], ids[2]));
        ASSERT_TRUE(skeleton.InsertEdge(ids[4], ids[2]));
        m_core->CloseProjects();
    }

    // Opened again, the skeleton is reduced to its root, branch point and leaves.
    int32_t visited = 0;
    {
        VoxelProject& project = Open();
        SWCManager& skeleton = *project.GetSWCManager();
        ASSERT_EQ(skeleton.GetContractedNodeCount(), 4);
        const int32_t before = skeleton.GetVisitedCount();
        skeleton.SetVisited(ids[2]);
        skeleton.SetVisited(ids[3]);
        visited = skeleton.GetVisitedCount();
        EXPECT_EQ(visited, before + 2);
        skeleton.WriteJSON(&project);
        const std::vector<std::string> panel = Panel(project);
        EXPECT_NE(std::find(panel.begin(), panel.end(),
                            "<c#20a0d0ff>" + std::to_string(visited) + " nodes checked</c>"),
                  panel.end());
        EXPECT_NE(std::find(panel.begin(), panel.end(), "<c#20a0d0ff>4 nodes total</c>"),
                  panel.end());
        m_core->CloseProjects();
    }

    // The next session starts where this one ended.
    VoxelProject& project = Open();
    EXPECT_EQ(project.GetSWCManager()->GetVisitedCount(), visited);
    const std::vector<std::string> panel = Panel(project);
    EXPECT_NE(std::find(panel.begin(), panel.end(),
                        "<c#20a0d0ff>" + std::to_string(visited) + " nodes checked</c>"),
              panel.end());
}
