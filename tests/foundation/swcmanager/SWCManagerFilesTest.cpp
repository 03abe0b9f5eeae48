// The skeleton manager's files: exports of what it holds, imports into its store that every
// manager of that store then shows, and the in-memory imports.
#include "SWCManagerTestAccess.h"
#include "projectfileio/DBHelpers.h"
#include "support/LogCapture.h"
#include "support/NeuronSections.h"

#include <cmath>

using Access = SWCManagerTestAccess;
using Frame = ProjectIO::CoordinateFrame;
using SWCTest::Ids;

namespace
{
const Frame kUnitFrame(glm::vec3(1.0f), glm::vec3(64.0f));

// Stores vertices at (id, 2 id, 0.5) of radius 0.25 (type 3, or the type given) and edges.
void PutSkeleton(SWCTest::Store& store, const std::vector<int64_t>& ids,
                 const std::vector<std::pair<int64_t, int64_t>>& edges,
                 const std::map<int64_t, int32_t>& types = {})
{
    for (const int64_t id : ids)
        store.PutVertex(SWCP::VertexRecordName(id),
                        SWCP::Vertex(id, types.count(id) ? types.at(id) : 3, double(id),
                                     2.0 * double(id), 0.5, 0.25f));
    for (const auto& [parent, child] : edges)
        store.PutEdge(parent, child);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// The rows after the header of an exported SWC file.
std::string Rows(const std::string& text)
{
    const size_t end = text.find("#|\n\n");
    return end == std::string::npos ? text : text.substr(end + 4);
}
} // namespace

TEST(SWCManagerFiles, EachComponentIsAnSWCFileOfRowsInWalkOrder)
{
    SWCTest::Store store;
    // A tree with a branch at 1, a second tree, and a loop whose closing edge goes unwritten.
    PutSkeleton(store, {1, 2, 3, 4, 5, 6, 7, 8, 9},
                {{1, 2}, {1, 3}, {3, 4}, {5, 6}, {7, 8}, {8, 9}, {9, 7}}, {{1, 1}});
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    const std::filesystem::path folder = store.Folder().parent_path();
    ASSERT_TRUE(skeleton.DumpSWC(folder / "tree.swc", kUnitFrame, "brain"));
    EXPECT_FALSE(std::filesystem::exists(folder / "tree00003.swc"));

    const std::string first = ReadFile(folder / "tree00000.swc");
    const std::string head = "#|\n#|  Exported from Veltrin:\n#|\n#|    Project = brain\n"
                             "#|    Export Timestamp = ";
    ASSERT_EQ(first.substr(0, head.size()), head);
    EXPECT_EQ(first.substr(head.size() + 20, 61),
              "\n#|\n#|  Type mapping:\n#| \n#|    0 = undefined\n#|    1 = soma\n");
    EXPECT_NE(first.find("#|    4 = apical dendrite\n#|    5 = fork point\n"), std::string::npos);
    EXPECT_EQ(Rows(first),
              "1 1 1 2 0.5 0.25 -1\n2 3 2 4 0.5 0.25 1\n3 3 3 6 0.5 0.25 1\n4 3 4 8 0.5 0.25 3\n");
    EXPECT_EQ(Rows(ReadFile(folder / "tree00001.swc")),
              "1 3 5 10 0.5 0.25 -1\n2 3 6 12 0.5 0.25 1\n");
    EXPECT_EQ(Rows(ReadFile(folder / "tree00002.swc")),
              "1 3 7 14 0.5 0.25 -1\n2 3 8 16 0.5 0.25 1\n3 3 9 18 0.5 0.25 2\n");

    // The same rows as CSV, without a header block; the frame carries positions out.
    Frame corner(glm::vec3(2.0f), glm::vec3(64.0f));
    corner.SetOrigin(Frame::BottomLeft);
    ASSERT_TRUE(skeleton.DumpCSV(folder / "skel.csv", corner));
    EXPECT_EQ(ReadFile(folder / "skel (1).csv"),
              "id,type,x,y,z,radius,parent_id\n1,3,69,74,64.5,0.25,-1\n2,3,70,76,64.5,0.25,1\n");
}

TEST(SWCManagerFiles, PositionAndNeighbourTablesNumberVerticesFromOne)
{
    SWCTest::Store store;
    PutSkeleton(store, {0, 1, 2, 10}, {{0, 1}, {0, 2}, {1, 10}});
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    const std::filesystem::path folder = store.Folder().parent_path();
    ASSERT_TRUE(skeleton.DumpPositionsCSV(folder / "p.csv", kUnitFrame));
    EXPECT_EQ(ReadFile(folder / "p.csv"), "ID, X, Y, Z, Radius, Type\n"
                                          "1, 0.0000, 0.0000, 0.5000, 0.2500, 3\n"
                                          "2, 1.0000, 2.0000, 0.5000, 0.2500, 3\n"
                                          "3, 2.0000, 4.0000, 0.5000, 0.2500, 3\n"
                                          "11, 10.0000, 20.0000, 0.5000, 0.2500, 3\n");
    ASSERT_TRUE(skeleton.DumpAdjListCSV(folder / "a.csv"));
    EXPECT_EQ(ReadFile(folder / "a.csv"),
              "Node ID, Adjacent Node IDs\n1, 2, 3\n2, 1, 11\n3, 1\n11, 2\n");

    // An empty skeleton: tables with their heads, no tree files.
    SWCTest::Store empty;
    SWCManager none;
    none.InjectDB(empty.db);
    ASSERT_TRUE(none.DumpSWC(folder / "none.swc", kUnitFrame, "p"));
    EXPECT_FALSE(std::filesystem::exists(folder / "none00000.swc"));
    ASSERT_TRUE(none.DumpAdjListCSV(folder / "e.csv"));
    EXPECT_EQ(ReadFile(folder / "e.csv"), "Node ID, Adjacent Node IDs\n");

    VeTest::LogCapture log;
    for (const std::filesystem::path& bad : {folder / "missing" / "t.swc", std::filesystem::path()})
    {
        EXPECT_FALSE(skeleton.DumpSWC(bad, kUnitFrame, "p"));
        EXPECT_FALSE(skeleton.DumpCSV(bad, kUnitFrame));
        EXPECT_FALSE(skeleton.DumpPositionsCSV(bad, kUnitFrame));
        EXPECT_FALSE(skeleton.DumpAdjListCSV(bad));
        EXPECT_FALSE(skeleton.DumpHOC(bad, kUnitFrame, "p"));
    }
    EXPECT_TRUE(log.Contains("has no file to write"));
    // A file that cannot be created: SWC names the numbered file, CSV the path it was given.
    const std::filesystem::path missing = folder / "missing" / "t.swc";
    log.Clear();
    EXPECT_FALSE(skeleton.DumpSWC(missing, kUnitFrame, "p"));
    EXPECT_TRUE(log.Contains("E: Error cannot open file: " + (folder / "missing").string() +
                             "/t00000.swc\n"))
        << log.Text();
    log.Clear();
    EXPECT_FALSE(skeleton.DumpCSV(missing, kUnitFrame));
    EXPECT_TRUE(log.Contains("E: Error cannot open file: " + missing.string() + "\n"))
        << log.Text();
}

TEST(SWCManagerFiles, ImportsReachEveryManagerOfTheStoreOrChangeNothing)
{
    SWCTest::Store store;
    PutSkeleton(store, {1, 2}, {{1, 2}});
    SWCManager live, other;
    live.InjectDB(store.db);
    other.InjectDB(store.db);
    SWCTest::Store elsewhere;
    SWCManager unrelated;
    unrelated.InjectDB(elsewhere.db);
    const std::filesystem::path folder = store.Folder().parent_path();
    const std::string a =
        WriteFile(folder / "a.swc", "1 1 0 0 0 1 -1\n2 3 1 0 0 1 1\n3 3 2 0 0 1 2\n");

    ASSERT_TRUE(other.IngestSWCs({a, a}, "brain", kUnitFrame));
    for (const SWCManager* m : {&live, &other})
    {
        EXPECT_EQ(Ids(*m), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
        Access::ExpectConsistent(*m, "after the import");
        // A new point takes an id past the imported ones.
        EXPECT_EQ(Access::NextId(*m), 7);
    }
    EXPECT_TRUE(Ids(unrelated).empty());

    // A failed import: the store, both managers and the proof-reading file stay.
    VeTest::LogCapture log;
    const std::string bad = WriteFile(folder / "bad.swc", "1 1 0 0 0 1 -1\n2 x 0 0 0 1 1\n");
    EXPECT_FALSE(live.IngestSWCs({a, bad}, "brain", kUnitFrame));
    EXPECT_TRUE(log.Contains("the project keeps its skeleton"));
    EXPECT_TRUE(log.Contains("bad.swc: line 2: the type is not a number"));
    EXPECT_FALSE(live.IngestSWCFromVaa3D(bad, glm::vec3(10.0f), "brain"));
    EXPECT_FALSE(live.IngestHOCs({folder / "none.hoc"}, "brain", kUnitFrame));
    for (const SWCManager* m : {&live, &other})
        EXPECT_EQ(Ids(*m).size(), 6u);

    // The graph import adds to what is stored; the Vaa3D and HOC imports replace it.
    SWCP::Graph graph;
    graph.vertices.emplace_back(40, 2, 1.0, 1.0, 1.0, 1.0f);
    graph.edges.emplace_back(6, 40);
    ASSERT_TRUE(live.IngestSWCGraph(graph, kUnitFrame));
    EXPECT_EQ(Ids(other).back(), 40);
    EXPECT_EQ(Access::Neighbours(other, 40), (std::vector<int64_t>{6}));
    ASSERT_TRUE(live.IngestSWCFromVaa3D(a, glm::vec3(10.0f), "brain"));
    EXPECT_EQ(Ids(other), (std::vector<int64_t>{1, 2, 3}));
    const std::string hoc =
        WriteFile(folder / "h.hoc", "sections[0] {\n\tpt3dadd(0, 0, 0, 1)\n}\n");
    ASSERT_TRUE(other.IngestHOCs({hoc}, "brain", kUnitFrame));
    EXPECT_EQ(Ids(live), (std::vector<int64_t>{0}));
}

TEST(SWCManagerFiles, DizodEziruNeuronsReplaceTheSkeletonInMemoryOnly)
{
    SWCTest::Store store;
    PutSkeleton(store, {1, 2, 30}, {{1, 2}});
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    const std::filesystem::path folder = store.Folder().parent_path();
    const std::string file =
        WriteFile(folder / "n.json",
                  "{\"neurons\": [{\"axon\": [{\"sampleNumber\": 1, \"parentNumber\": -1},"
                  " {\"sampleNumber\": 2, \"parentNumber\": 1}], \"soma\": {\"x\": 5900}}]}");
    ASSERT_TRUE(skeleton.ImportDragAndDroppedDizodEziruJSON(file));
    EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{1, 2, 3}));
    Access::ExpectConsistent(skeleton, "after the JSON import");
    EXPECT_EQ(Access::ComponentOf(skeleton, 1), Access::ComponentOf(skeleton, 2));
    EXPECT_NE(Access::ComponentOf(skeleton, 1), Access::ComponentOf(skeleton, 3));
    EXPECT_EQ(store.Names("swcVertices::").size(), 3u);
    // New points stay above the stored records the import did not replace.
    EXPECT_EQ(Access::NextId(skeleton), 31);

    VeTest::LogCapture log;
    for (const std::string& bad : {WriteFile(folder / "bad.json", "{\"neurons\": [1]}"),
                                   (folder / "missing.json").string(), folder.string()})
    {
        EXPECT_FALSE(skeleton.ImportDragAndDroppedDizodEziruJSON(bad)) << bad;
        EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{1, 2, 3})) << bad;
        Access::ExpectConsistent(skeleton, "after a failed JSON import");
    }
    EXPECT_TRUE(log.Contains("a neuron is not an object"));

    EXPECT_FALSE(skeleton.HasVoltageData());
    EXPECT_FALSE(skeleton.ImportVoltageData(folder / "voltages"));
    std::filesystem::create_directory(folder / "voltages");
    WriteFile(folder / "voltages" / "3.txt", "-65\n-64.5\n");
    ASSERT_TRUE(skeleton.ImportVoltageData(folder / "voltages"));
    EXPECT_TRUE(skeleton.HasVoltageData());
}

TEST(SWCManagerFiles, HOCExportsLoadInNeuronWithEveryStretchOfTheSkeleton)
{
    if (!NeuronTest::HaveNeuron())
        GTEST_SKIP() << "NEURON's nrniv is missing (Debian's neuron package)";
    SWCTest::Store store;
    // A Y (trunk 1-2 of length 5, branches of 3), a change of type, a loop with a tail and
    // a vertex alone; every type is named, apical dendrites by a name with a blank.
    const auto put = [&](int64_t id, int32_t type, double x, double y, double z)
    { store.PutVertex(SWCP::VertexRecordName(id), SWCP::Vertex(id, type, x, y, z, 0.5f)); };
    put(1, 1, 0, 0, 0);
    put(2, 3, 3, 4, 0);
    put(3, 4, 3, 4, 3);
    put(4, 3, 3, 7, 0);
    put(10, 2, 100, 0, 0);
    put(11, 2, 101, 0, 0);
    put(12, 3, 103, 0, 0);
    put(13, 3, 106, 0, 0);
    put(20, 3, 0, 100, 0);
    put(21, 3, 0, 101, 0);
    put(22, 3, 1, 101, 0);
    put(23, 3, 1, 100, 0);
    put(30, 9, 1234567.5, 2e6, -3.25);
    for (const auto& [p, c] : std::vector<std::pair<int64_t, int64_t>>{{1, 2},
                                                                       {2, 3},
                                                                       {2, 4},
                                                                       {10, 11},
                                                                       {11, 12},
                                                                       {12, 13},
                                                                       {20, 21},
                                                                       {21, 22},
                                                                       {22, 23},
                                                                       {23, 21}})
        store.PutEdge(p, c);
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    const std::filesystem::path hoc = store.Folder().parent_path() / "cells.hoc";
    ASSERT_TRUE(skeleton.DumpHOC(hoc, kUnitFrame, "cells"));

    std::vector<NeuronTest::Section> sections;
    std::string log;
    ASSERT_TRUE(NeuronTest::LoadInNeuron(hoc, sections, log)) << log;
    const std::string text = ReadFile(hoc);
    const size_t declared = size_t(std::count(text.begin(), text.end(), '{'));
    ASSERT_EQ(sections.size(), declared) << log;
    double total = 0.0;
    size_t points = 0;
    for (const NeuronTest::Section& s : sections)
    {
        total += s.length;
        points += size_t(s.points);
        EXPECT_EQ(s.coordinates.size(), size_t(s.points));
        // A child starts where its parent ends.
        if (!s.parent.empty())
            for (const NeuronTest::Section& p : sections)
                if (p.name == s.parent)
                {
                    EXPECT_EQ(s.coordinates.front(), p.coordinates.back()) << s.name;
                }
    }
    // Y 5 + 3 + 3, chain 1 + 2 + 3; of the triangle 21, 22, 23 the walk from 20 keeps 21-23
    // (the square root of 2) and 23-22, the edge 22-21 closes the loop; nothing for 30.
    EXPECT_NEAR(total, 11.0 + 6.0 + 1.0 + std::sqrt(2.0) + 1.0, 1e-4);
    // Each vertex once, and each child section's joint once more.
    size_t children = 0;
    for (const NeuronTest::Section& s : sections)
        children += s.parent.empty() ? 0 : 1;
    EXPECT_EQ(points, 13 + children);
    EXPECT_NE(text.find("apical_dendrite.append()"), std::string::npos);
    EXPECT_NE(text.find("pt3dadd(1234567.5, 2e+06, -3.25, 1)"), std::string::npos);
}
