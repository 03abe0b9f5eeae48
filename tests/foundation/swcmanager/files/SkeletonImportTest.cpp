// Skeleton files into a project's store: what each import writes, and that an import that
// cannot read its input whole leaves the stored skeleton as it was.
#include "foundation/swcmanager/files/SkeletonImport.h"
#include "SkeletonFilesTestSupport.h"
#include "foundation/swcmanager/graph/SWCRecordCodec.h"
#include "projectfileio/DBHelpers.h"
#include "support/LogCapture.h"

#include <limits>
#include <sys/stat.h>

using Frame = ProjectIO::CoordinateFrame;
using namespace SkeletonFiles;

namespace
{
const Frame kUnitFrame(glm::vec3(1.0f), glm::vec3(100.0f));

std::vector<int64_t> Ids(const std::map<int64_t, SWCP::Vertex>& vertices)
{
    std::vector<int64_t> ids;
    for (const auto& [id, v] : vertices)
        ids.push_back(id);
    return ids;
}
} // namespace

TEST(SkeletonImport, SeveralSWCFilesTakeIdsThatFollowEachOther)
{
    SkeletonFilesTest::Store store;
    const auto a = store.Write("a.swc", "1 1 0 0 0 1 -1\n2 3 1 0 0 1 1\n3 3 2 0 0 1 2\n");
    const auto b = store.Write("b.swc", "1 1 0 0 0 1 -1\n2 3 1 0 0 1 1\n3 3 2 0 0 1 1\n");
    // Ids that are not 1 to n: the next file follows the largest, whatever the row count.
    const auto c = store.Write("c.swc", "10 1 0 0 0 1 -1\n20 3 1 0 0 1 10\n");
    const auto d = store.Write("d.swc", "0 1 0 0 0 1 -1\n5 3 1 0 0 1 0\n");
    ASSERT_TRUE(ImportSWCFiles(store.db, {a, b, c, d}, kUnitFrame));
    EXPECT_EQ(Ids(store.Vertices()), (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7, 17, 18, 23}));
    EXPECT_EQ(store.Edges(),
              (std::vector<std::string>{"1-2", "18-23", "2-3", "4-5", "4-6", "7-17"}));
}

TEST(SkeletonImport, PositionsGoThroughTheFrameAndTheFilesOffset)
{
    SkeletonFilesTest::Store store;
    // A frame of voxels of 2 x 2 x 4 whose files have their origin at the volume's corner.
    Frame frame(glm::vec3(2.0f, 2.0f, 4.0f), glm::vec3(10.0f, 20.0f, 30.0f));
    frame.SetOrigin(Frame::BottomLeft);
    const auto file = store.Write("o.swc", "# OFFSET 10 20 30\n1 2 4 6 8 3 -1\n");
    const auto plain = store.Write("p.swc", "1 2 4 6 8 3 -1\n");
    ASSERT_TRUE(ImportSWCFiles(store.db, {file, plain}, frame));
    const auto vertices = store.Vertices();
    // (x + offset) / size - extent / 2; the radius by the mean size.
    const SWCP::Vertex& o = vertices.at(1);
    EXPECT_EQ(glm::dvec3(o.x, o.y, o.z), glm::dvec3(7 - 5, 13 - 10, 9.5 - 15));
    const SWCP::Vertex& p = vertices.at(2);
    EXPECT_EQ(glm::dvec3(p.x, p.y, p.z), glm::dvec3(2 - 5, 3 - 10, 2 - 15));
    EXPECT_FLOAT_EQ(p.radius, 3.0f / ((2.0f + 2.0f + 4.0f) * 0.33333334f));
    EXPECT_EQ(p.type, 2);
    EXPECT_FALSE(p.visited);
}

TEST(SkeletonImport, ReplacingTakesOutEveryFormerRecordAndAGraphAddsToThem)
{
    SkeletonFilesTest::Store store;
    const auto put = [&](const std::string& name, const std::string& value)
    { store.db.PutRaw("default::" + name, value); };
    put("swcVertices::9", SWCP::EncodeVertexRecord(SWCP::Vertex(9, 1, 0, 0, 0, 1)));
    put("edge::9-10", SWCP::EncodeEdgeRecord(SWCP::Edge(9, 10)));
    put("sectionMapping::9-0", SWCP::EncodeSectionMappingRecord({9, 0}));
    put("vertex::11", SWCP::EncodeVertexRecord(SWCP::Vertex(11, 1, 0, 0, 0, 1)));
    store.db.PutRaw("other::swcVertices::9", "kept");
    put("swcVerticesX", "kept");
    const auto file = store.Write("a.swc", "1 1 0 0 0 1 -1\n2 1 1 1 1 1 1\n");
    ASSERT_TRUE(ImportSWCFiles(store.db, {file}, kUnitFrame));
    EXPECT_EQ(Ids(store.Vertices()), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(store.Edges(), (std::vector<std::string>{"1-2"}));
    EXPECT_TRUE(store.Records("sectionMapping::").empty());
    EXPECT_TRUE(store.Records("vertex::").empty());
    EXPECT_EQ(store.Records("swcVerticesX").size(), 1u);
    EXPECT_EQ(store.Records("swcVertices::", "other").size(), 1u);

    SWCP::Graph graph;
    graph.vertices.emplace_back(2, 3, 4.0, 4.0, 4.0, 2.0f);
    graph.vertices.emplace_back(5, 3, 5.0, 5.0, 5.0, 2.0f);
    graph.edges.emplace_back(2, 5);
    graph.rootIDs.push_back(77);
    ASSERT_TRUE(ImportGraph(store.db, graph, kUnitFrame));
    const auto vertices = store.Vertices();
    EXPECT_EQ(Ids(vertices), (std::vector<int64_t>{1, 2, 5}));
    EXPECT_EQ(vertices.at(2).x, 4.0);
    EXPECT_EQ(vertices.at(2).type, 3);
    EXPECT_EQ(store.Edges(), (std::vector<std::string>{"1-2", "2-5"}));

    graph.vertices[1].z = std::nan("");
    EXPECT_FALSE(ImportGraph(store.db, graph, kUnitFrame));
    EXPECT_EQ(store.Vertices().at(2).x, 4.0);

    // Every id is stored whatever the byte order of its key, and of an id given twice
    // the later vertex.
    SWCP::Graph more;
    for (const int64_t id :
         {int64_t(10), int64_t(9), int64_t(-3), int64_t(-30), int64_t(100),
          std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()})
        more.vertices.emplace_back(id, 3, 1.0, 1.0, 1.0, 1.0f);
    more.vertices.emplace_back(9, 4, 1.0, 1.0, 1.0, 1.0f);
    more.edges.emplace_back(10, 9);
    more.edges.emplace_back(1, 10);
    ASSERT_TRUE(ImportGraph(store.db, more, kUnitFrame));
    EXPECT_EQ(Ids(store.Vertices()),
              (std::vector<int64_t>{std::numeric_limits<int64_t>::min(), -30, -3, 1, 2, 5, 9, 10,
                                    100, std::numeric_limits<int64_t>::max()}));
    EXPECT_EQ(store.Vertices().at(9).type, 4);
    EXPECT_EQ(store.Edges(), (std::vector<std::string>{"1-10", "1-2", "10-9", "2-5"}));

    // No file at all: no skeleton.
    ASSERT_TRUE(ImportSWCFiles(store.db, {}, kUnitFrame));
    EXPECT_TRUE(store.Vertices().empty());
    EXPECT_TRUE(store.Edges().empty());
}

TEST(SkeletonImport, Vaa3DFilesFlipTheVerticalAxisInImageSpace)
{
    SkeletonFilesTest::Store store;
    WriteDBVec3(store.db, "voxelSize", glm::vec3(2.0f, 2.0f, 2.0f));
    const auto file = store.Write("v.swc", "#name\n1 3 100 40 4 3 -1\n2 3 0 0 0 1.5 1\n");
    ASSERT_TRUE(ImportVaa3DFile(store.db, file, glm::vec3(100.0f, 100.0f, 10.0f)));
    const auto vertices = store.Vertices();
    const SWCP::Vertex& v = vertices.at(1);
    EXPECT_EQ(glm::dvec3(v.x, v.y, v.z), glm::dvec3(0, 30, -3));
    EXPECT_FLOAT_EQ(v.radius, 1.5f);
    EXPECT_EQ(glm::dvec3(vertices.at(2).x, vertices.at(2).y, vertices.at(2).z),
              glm::dvec3(-50, 50, -5));
    EXPECT_EQ(store.Edges(), (std::vector<std::string>{"1-2"}));
}

TEST(SkeletonImport, HOCFilesAreStoredWithTheSectionOfEachPoint)
{
    SkeletonFilesTest::Store store;
    const auto file =
        store.Write("h.hoc", "sections[3] {\n\tpt3dadd(1, 2, 3, 4)\n\tpt3dadd(2, 2, 3, 4)\n}\n"
                             "connect sections[4](0), sections[3](1)\n"
                             "sections[4] {\n\tpt3dadd(2, 2, 3, 4)\n\tpt3dadd(5, 2, 3, 1)\n}\n");
    ASSERT_TRUE(ImportHOCFiles(store.db, {file}, kUnitFrame));
    const auto vertices = store.Vertices();
    EXPECT_EQ(Ids(vertices), (std::vector<int64_t>{0, 1, 2}));
    EXPECT_EQ(vertices.at(2).x, 5.0);
    EXPECT_EQ(vertices.at(0).radius, 2.0f);
    EXPECT_EQ(store.Edges(), (std::vector<std::string>{"0-1", "1-2"}));
    const auto mapping = store.Records("sectionMapping::");
    EXPECT_EQ(mapping.size(), 3u);
    EXPECT_EQ(mapping.count("2-4"), 1u);
    EXPECT_EQ(mapping.at("2-4"), SWCP::EncodeSectionMappingRecord({2, 4}));
}

TEST(SkeletonImport, InputThatCannotBeReadWholeKeepsTheStoredSkeleton)
{
    SkeletonFilesTest::Store store;
    const auto good = store.Write("good.swc", "1 1 0 0 0 1 -1\n2 1 1 1 1 1 1\n");
    ASSERT_TRUE(ImportSWCFiles(store.db, {good}, kUnitFrame));
    const auto before = store.Records("");
    const std::string fifo = (store / "pipe.swc").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        const char* name;
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {"missing", store / "missing.swc", "it does not exist"},
        {"a folder", store.Path(), "it is not a file"},
        {"a pipe", fifo, "it is not a file"},
        {"a device", "/dev/zero", "it is not a file"},
        {"empty", store.Write("empty.swc", ""), "it holds no skeleton rows"},
        {"truncated", store.Write("cut.swc", "1 1 0 0 0 1 -1\n2 1 0.5 0."),
         "line 2: a row needs 7 fields"},
        {"binary", store.Write("bin.swc", std::string("1 1 0 0 0 1 -1\n\0\x01\x02", 18)),
         "not a text file"},
        {"wrong columns", store.Write("csv.swc", "id,type,x,y,z,radius,parent\n1,1,0,0,0,1,-1\n"),
         "line 1:"},
    };
    VeTest::LogCapture log;
    for (const auto& c : cases)
    {
        // A readable file before the bad one changes nothing either.
        const Ve::Status imported = ImportSWCFiles(store.db, {good, c.path}, kUnitFrame);
        ASSERT_FALSE(imported) << c.name;
        EXPECT_NE(imported.Reason().find(c.reason), std::string::npos)
            << c.name << ": " << imported.Reason();
        EXPECT_NE(imported.Reason().find(c.path.string()), std::string::npos) << imported.Reason();
        EXPECT_EQ(store.Records(""), before) << c.name;
        EXPECT_FALSE(ImportVaa3DFile(store.db, c.path, glm::vec3(10.0f))) << c.name;
        EXPECT_FALSE(ImportHOCFiles(store.db, {c.path}, kUnitFrame)) << c.name;
        EXPECT_EQ(store.Records(""), before) << c.name;
    }
}

TEST(SkeletonImport, TheVoxelSizeAndTheProofreadingFileAreHandledSafely)
{
    SkeletonFilesTest::Store store;
    VeTest::LogCapture log;
    EXPECT_EQ(SkeletonVoxelSize(store.db), glm::vec3(1.0f));
    WriteDBVec3(store.db, "voxelSize", glm::vec3(0.0f, 2.0f, std::nanf("")));
    EXPECT_EQ(SkeletonVoxelSize(store.db), glm::vec3(1.0f, 2.0f, 1.0f));
    EXPECT_TRUE(log.Contains("unusable"));

    for (const char* hostile : {"../escape", "a/b", "..", "."})
    {
        log.Clear();
        DeleteProofreadingFile(hostile);
        EXPECT_TRUE(log.Contains("no file name")) << hostile;
    }
}
