// A project's mesh files through its store: jobs started through the project handle,
// polled to their end, and their failures, which outlive the job.
#include "projectfileio/meshes/ProjectMeshFiles.h"

#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "projectfileio/ProjectIO.h"
#include "support/ConfigSandbox.h"
#include "support/EmptyProject.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace ProjectIO;

namespace
{
const std::filesystem::path kBox = "/usr/share/assimp/models/OBJ/box.obj";

struct MeshProject
{
    VeTest::ConfigSandbox config;
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    Project project;

    MeshProject() { project = OpenProject(VeTest::MakeEmptyProject(dir.Path(), "meshes", 16)); }
    bool Stored(const std::string& name) const
    {
        std::string key;
        return project.GetDBAccessor().FormKey(MeshStoreKeys::Of(MeshStoreKeys::Record, name),
                                               key) &&
               project.GetDBAccessor().Exists(key);
    }
    // Polls as a host does until the job is seen to end.
    void Finish()
    {
        while (GetMeshIOPercentage(project) < 100.0f)
            std::this_thread::yield();
    }
};
} // namespace

TEST(ProjectMeshFiles, AJobIsPolledToItsEndAndThenLetGo)
{
    MeshProject p;
    EXPECT_EQ(GetMeshIOPercentage(p.project), 0.0f);
    EXPECT_EQ(GetMeshIOItemizedProgress(p.project), std::make_pair(0, 0));
    ASSERT_TRUE(ImportMeshFiles(p.project, {kBox.string()}, false));
    p.Finish();
    EXPECT_TRUE(p.Stored("box.obj"));
    EXPECT_TRUE(GetMeshIOErrors(p.project).empty());
    // Released: the entry answers as without a job.
    EXPECT_EQ(GetMeshIOPercentage(p.project), 0.0f);
    EXPECT_EQ(GetMeshIOName(p.project), "");

    ASSERT_TRUE(ExportMeshesOBJ(p.project, {"box.obj"}, {(p.dir.Path() / "box.stl").string()}));
    p.Finish();
    EXPECT_TRUE(std::filesystem::exists(p.dir.Path() / "box.obj"));
}

TEST(ProjectMeshFiles, FailuresOfAFinishedJobStayReadable)
{
    MeshProject p;
    ASSERT_TRUE(ExportMeshesOBJ(p.project, {"ghost"}, {(p.dir.Path() / "ghost.obj").string()}));
    p.Finish();
    ASSERT_EQ(GetMeshIOErrors(p.project).size(), 1u);
    EXPECT_NE(GetMeshIOErrors(p.project)[0].find("ghost"), std::string::npos);

    EXPECT_FALSE(ImportMeshFiles(p.project, {(p.dir.Path() / "none.obj").string()}, true));
    ASSERT_EQ(GetMeshIOErrors(p.project).size(), 1u);
    EXPECT_NE(GetMeshIOErrors(p.project)[0].find("none.obj"), std::string::npos);
    EXPECT_TRUE(ImportMeshFiles(p.project, {kBox.string()}, true));
    EXPECT_TRUE(GetMeshIOErrors(p.project).empty());

    Project unopened;
    EXPECT_FALSE(ImportMeshFiles(unopened, {kBox.string()}, true));
    EXPECT_FALSE(ExportMeshesOBJ(unopened, {}, {}));
    EXPECT_EQ(GetMeshIOPercentage(unopened), 0.0f);
}
