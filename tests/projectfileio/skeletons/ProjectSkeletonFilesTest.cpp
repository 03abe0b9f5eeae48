// A project's skeleton files through its store: the experiment each entry works in, the
// frame of the files, the two tables of the adjacency export, and an open project's
// skeleton manager that shows what an import wrote.
#include "projectfileio/skeletons/ProjectSkeletonFiles.h"

#include "foundation/swcmanager/SWCManager.h"
#include "foundation/swcmanager/SWCRecordStore.h"
#include "projectfileio/DBHelpers.h"
#include "projectfileio/ProjectIO.h"
#include "support/ConfigSandbox.h"
#include "support/EmptyProject.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/NeuronSections.h"
#include "support/TempDir.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>

using namespace ProjectIO;

namespace
{
// A finished project of one block of 16^3 voxels of 2 x 2 x 3 units, with an experiment
// "exp2" beside "default".
struct SkeletonProject
{
    VeTest::ConfigSandbox config;
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    Project project;

    SkeletonProject()
    {
        project = OpenProject(VeTest::MakeEmptyProject(dir.Path(), "cells", 16));
        DBAccessor db = project.GetDBAccessor();
        EXPECT_TRUE(db.IsOpen());
        db.SetValue<std::string>("::dirs::exp2", "exp2");
        WriteDBVec3(db, "voxelSize", glm::vec3(2.0f, 2.0f, 3.0f));
    }
    std::string File(const std::string& name, const std::string& text) const
    {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t Stored(const std::string& experiment) const
    {
        std::vector<std::pair<std::string, SWCP::Vertex>> records;
        SWCP::ReadVertexRecords(project.GetDBAccessor(), experiment + "::swcVertices::", records);
        return records.size();
    }
};
} // namespace

TEST(ProjectSkeletonFiles, ImportsAndExportsWorkInTheExperimentTheyName)
{
    SkeletonProject p;
    const std::string cell =
        p.File("cell.swc", "1 1 2 4 6 3 -1\n2 3 4 4 6 1.5 1\n3 3 4 8 6 1.5 2\n");
    ASSERT_TRUE(ImportSkeletonSWC(p.project, "exp2", {cell}));
    EXPECT_EQ(p.project.GetCurrentExperiment(), "exp2");
    EXPECT_EQ(p.Stored("exp2"), 3u);
    EXPECT_EQ(p.Stored("default"), 0u);

    // The files' frame: physical units from the volume's centre, the store's voxel size.
    const CoordinateFrame frame = GetSkeletonCoordinateFrame(p.project);
    EXPECT_EQ(frame.GetVoxelSize(), glm::vec3(2.0f, 2.0f, 3.0f));
    EXPECT_EQ(frame.GetExtent(), glm::vec3(16.0f));
    std::vector<std::pair<std::string, SWCP::Vertex>> records;
    SWCP::ReadVertexRecords(p.project.GetDBAccessor(), "exp2::swcVertices::", records);
    EXPECT_EQ(glm::dvec3(records[0].second.x, records[0].second.y, records[0].second.z),
              glm::dvec3(1, 2, 2));

    // Exported again, the rows are the file's.
    ASSERT_TRUE(ExportSkeletonSWC(p.project, "exp2", (p.dir / "out.swc").string()));
    // One numbered file per tree, none under the given name itself.
    EXPECT_FALSE(std::filesystem::exists(p.dir / "out.swc"));
    EXPECT_FALSE(std::filesystem::exists(p.dir / "out00001.swc"));
    const std::string swc = p.Read("out00000.swc");
    EXPECT_NE(swc.find("#|    Project = cells\n"), std::string::npos);
    EXPECT_EQ(swc.substr(swc.find("#|\n\n") + 4),
              "1 1 2 4 6 3 -1\n2 3 4 4 6 1.5 1\n3 3 4 8 6 1.5 2\n");
    ASSERT_TRUE(ExportSkeletonCSV(p.project, "exp2", (p.dir / "out.csv").string()));
    EXPECT_EQ(p.Read("out (0).csv"),
              "id,type,x,y,z,radius,parent_id\n1,1,2,4,6,3,-1\n2,3,4,4,6,1.5,1\n3,3,4,8,6,1.5,2\n");
    ASSERT_TRUE(ExportAdjacencyListCSV(p.project, "exp2", (p.dir / "tables.txt").string()));
    EXPECT_EQ(p.Read("tables_adjacency.csv"), "Node ID, Adjacent Node IDs\n2, 3\n3, 2, 4\n4, 3\n");
    EXPECT_EQ(p.Read("tables_positions.csv").substr(0, 46),
              "ID, X, Y, Z, Radius, Type\n2, 2.0000, 4.0000, 6");
    ASSERT_TRUE(ExportSkeletonHOC(p.project, "exp2", (p.dir / "out.hoc").string()));
    EXPECT_NE(p.Read("out.hoc").find("//    Project = cells\r\n"), std::string::npos);
    if (NeuronTest::HaveNeuron())
    {
        // NEURON sees the file's sections and the tree's 6 units of length.
        std::vector<NeuronTest::Section> sections;
        std::string neuron;
        ASSERT_TRUE(NeuronTest::LoadInNeuron(p.dir / "out.hoc", sections, neuron)) << neuron;
        const std::string hoc = p.Read("out.hoc");
        EXPECT_EQ(sections.size(), size_t(std::count(hoc.begin(), hoc.end(), '{')));
        double length = 0.0;
        for (const NeuronTest::Section& s : sections)
            length += s.length;
        EXPECT_NEAR(length, 6.0, 1e-5) << neuron;
    }

    // The HOC file comes back as the same three points (numbered from 0).
    ASSERT_TRUE(ImportSkeletonHOC(p.project, "default", {(p.dir / "out.hoc").string()}));
    EXPECT_EQ(p.Stored("default"), 3u);
    EXPECT_EQ(p.Stored("exp2"), 3u);
    // Vaa3D files and graphs: the graph adds to the current experiment's skeleton.
    ASSERT_TRUE(ImportSkeletonSWCFromVaa3D(p.project, "default", cell, glm::vec3(16.0f)));
    SWCP::Graph graph;
    graph.vertices.emplace_back(50, 2, 0.0, 0.0, 0.0, 1.0f);
    ASSERT_TRUE(ImportSWCGraph(p.project, graph));
    EXPECT_EQ(p.Stored("default"), 4u);

    // An experiment the store does not have: refused with the assertion, nothing written.
    EXPECT_FALSE(ImportSkeletonSWC(p.project, "nowhere", {cell}));
    EXPECT_FALSE(ExportSkeletonSWC(p.project, "nowhere", (p.dir / "x.swc").string()));
    EXPECT_GE(p.boxes.AssertCount(), 2u);
    EXPECT_TRUE(p.log.Contains("Specified dbAccessor directory does not exist"));
    EXPECT_FALSE(std::filesystem::exists(p.dir / "x00000.swc"));
}

TEST(ProjectSkeletonFiles, AnOpenProjectsManagerShowsTheImportAndKeepsItsSkeletonOnFailure)
{
    SkeletonProject p;
    // The manager an open project holds, loaded from its store.
    SWCManager live;
    live.InjectDB(p.project.GetDBAccessor());
    glm::vec3 at(1.0f, 2.0f, 3.0f);
    ASSERT_EQ(live.InsertPoint(at, 1.0f, 3), 0);

    const std::string cell = p.File("cell.swc", "5 1 0 0 0 1 -1\n6 3 2 0 0 1 5\n");
    ASSERT_TRUE(ImportSkeletonSWC(p.project, "default", {cell}));
    EXPECT_FLOAT_EQ(live.GetVertex(5).radius, 1.0f);
    EXPECT_EQ(live.GetVertex(0).radius, 0.000001f);
    glm::vec3 next(0.0f);
    EXPECT_EQ(live.InsertPoint(next, 1.0f, 3), 7);

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{cell, (p.dir / "missing.swc").string()},
          std::vector<std::string>{p.File("empty.swc", "")},
          std::vector<std::string>{p.dir.Path().string()}})
    {
        EXPECT_FALSE(ImportSkeletonSWC(p.project, "default", bad));
        EXPECT_FALSE(ImportSkeletonHOC(p.project, "default", bad));
        EXPECT_FALSE(
            ImportSkeletonSWCFromVaa3D(p.project, "default", bad.back(), glm::vec3(16.0f)));
        EXPECT_EQ(p.Stored("default"), 3u);
        EXPECT_EQ(live.GetVertex(7).radius, 1.0f);
    }
    EXPECT_TRUE(p.log.Contains("the project keeps its skeleton"));
}
