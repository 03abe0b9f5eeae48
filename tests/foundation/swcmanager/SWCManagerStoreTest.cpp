// Loading a skeleton from a project's metadata store, and the records edits write there.
#include "SWCManagerTestAccess.h"

#include "projectfileio/DBHelpers.h"
#include "support/LogCapture.h"

#include <cmath>
#include <cstring>
#include <limits>

using Access = SWCManagerTestAccess;
using SWCTest::Ids;

namespace
{
SWCP::Vertex StoredVertex(int64_t id, double x, double y, double z, float radius, int32_t type)
{
    SWCP::Vertex v(id, type, x, y, z, radius);
    v.visited = true;
    return v;
}

// The 41 bytes of a vertex record written field by field, as the store's peers read them.
std::string VertexBytes(int64_t id, double x, double y, double z, float radius, uint8_t visited,
                        int32_t type)
{
    std::string bytes;
    auto put = [&bytes](const auto& value)
    { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(id);
    put(x);
    put(y);
    put(z);
    put(radius);
    put(visited);
    put(type);
    return bytes;
}
} // namespace

TEST(SWCManagerStore, LoadsVerticesInIdOrderScaledByTheVoxelSize)
{
    SWCTest::Store store;
    WriteDBVec3(store.db, "voxelSize", glm::vec3(2.0f, 2.0f, 4.0f));
    store.PutVertex("swcVertices::2", StoredVertex(2, 1, 1, 1, 3.0f, 2));
    store.PutVertex("swcVertices::10", StoredVertex(10, 0.5, 0.25, 2, 1.0f, 3));
    store.PutVertex("swcVertices::1", StoredVertex(1, 0, 0, 0, 1.0f, 1));
    store.PutEdge(1, 2);

    SWCManager skeleton;
    // As in the standard build, whatever the proof-reading build option says.
    Access::SetProofreading(skeleton, false);
    skeleton.InjectDB(store.db);
    EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{1, 2, 10}));
    for (int64_t id : {1, 2, 10})
        EXPECT_EQ(Access::Position(skeleton, id), id == 1 ? 0 : id == 2 ? 1 : 2);
    const SWCP::Vertex& v = Access::Graph(skeleton).vertices[1];
    EXPECT_EQ(glm::dvec3(v.x, v.y, v.z), glm::dvec3(2, 2, 4));
    EXPECT_FLOAT_EQ(v.radius, 8.0f);
    EXPECT_EQ(v.type, 2);
    for (const SWCP::Vertex& loaded : Access::Graph(skeleton).vertices)
        EXPECT_FALSE(loaded.visited);
    EXPECT_EQ(skeleton.GetContractedNodeCount(), 0);
    // One edge joins 1 and 2; 10 is alone: components in vertex order.
    EXPECT_EQ(Access::ComponentOf(skeleton, 1), 1);
    EXPECT_EQ(Access::ComponentOf(skeleton, 2), 1);
    EXPECT_EQ(Access::ComponentOf(skeleton, 10), 2);
    EXPECT_EQ(Access::Counter(skeleton), 2);
    Access::ExpectConsistent(skeleton, "loaded");

    // Loading again gives the same tables, not twice the skeleton.
    const auto members = Access::Members(skeleton);
    skeleton.InjectDB(store.db);
    EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{1, 2, 10}));
    EXPECT_EQ(Access::Graph(skeleton).edges.size(), 1u);
    EXPECT_EQ(Access::Members(skeleton), members);
    Access::ExpectConsistent(skeleton, "loaded twice");
}

TEST(SWCManagerStore, LegacyVerticesMoveToTheirCurrentRecords)
{
    SWCTest::Store store;
    WriteDBVec3(store.db, "voxelSize", glm::vec3(2.0f, 4.0f, 1.0f));
    // Physical units under "vertex::".
    store.PutVertex("vertex::a", StoredVertex(4, 2, 8, 3, 7.0f, 3));
    store.PutVertex("vertex::b", StoredVertex(5, 4, 4, 4, 7.0f, 3));
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{4, 5}));
    EXPECT_TRUE(store.Names("vertex::").empty());
    EXPECT_EQ(store.Names("swcVertices::"),
              (std::vector<std::string>{"swcVertices::4", "swcVertices::5"}));
    // (2, 8, 3) / (2, 4, 1), radius 7 / 2.3333335.
    EXPECT_EQ(store.Raw("swcVertices::4"),
              VertexBytes(4, 1, 2, 3, 7.0f / (7.0f * 0.33333334f), 1, 3));
    const SWCP::Vertex& v = Access::Graph(skeleton).vertices[0];
    EXPECT_EQ(glm::dvec3(v.x, v.y, v.z), glm::dvec3(2, 8, 3));
}

TEST(SWCManagerStore, RecordsItCannotUseAreLeftOutWithAReasonAndTheRestLoads)
{
    struct Case
    {
        const char* name;
        std::function<void(SWCTest::Store&)> write;
        std::vector<int64_t> ids;
        size_t edges;
        const char* reason;
        // The id the next point gets: above every id a left-out record names.
        int64_t nextId;
    };
    const int64_t big = int64_t(1) << 40;
    const Case cases[] = {
        {"a vertex record cut short",
         [](SWCTest::Store& s)
         {
             s.PutVertex("swcVertices::1", StoredVertex(1, 0, 0, 0, 1, 1));
             s.db.PutRaw("default::swcVertices::9", std::string(40, '\0'));
             s.PutVertex("swcVertices::3", StoredVertex(3, 0, 0, 0, 1, 1));
         },
         {1, 3},
         0,
         "Skeleton vertex records that are not whole are skipped: 1 (first: "
         "default::swcVertices::9)",
         10},
        {"an edge record too long",
         [](SWCTest::Store& s)
         {
             s.PutVertex("swcVertices::1", StoredVertex(1, 0, 0, 0, 1, 1));
             s.PutVertex("swcVertices::2", StoredVertex(2, 0, 0, 0, 1, 1));
             s.db.PutRaw("default::edge::1-2", SWCP::EncodeEdgeRecord({1, 2}) + "x");
         },
         {1, 2},
         0,
         "Skeleton edge records that are not whole are skipped",
         3},
        {"an edge to a vertex that was never stored",
         [](SWCTest::Store& s)
         {
             s.PutVertex("swcVertices::1", StoredVertex(1, 0, 0, 0, 1, 1));
             s.PutEdge(1, 7);
         },
         {1},
         0,
         "1 skeleton edges name a vertex that does not exist",
         8},
        {"two records of one id",
         [](SWCTest::Store& s)
         {
             s.PutVertex("swcVertices::4", StoredVertex(4, 1, 0, 0, 1, 1));
             s.PutVertex("swcVertices::5", StoredVertex(4, 2, 0, 0, 1, 1));
         },
         {4},
         0,
         "1 skeleton vertices repeat the id of an earlier one",
         5},
        {"coordinates that are not numbers",
         [](SWCTest::Store& s)
         {
             s.PutVertex("swcVertices::1", StoredVertex(1, 0, 0, 0, 1, 1));
             s.PutVertex("swcVertices::6",
                         StoredVertex(6, std::numeric_limits<double>::quiet_NaN(), 0, 0, 1, 1));
             s.PutEdge(1, 6);
         },
         {1},
         0,
         "1 skeleton vertices whose position or radius is not a number",
         7},
        {"a negative radius is kept",
         [](SWCTest::Store& s)
         {
             s.PutVertex("swcVertices::1", StoredVertex(1, 0, 0, 0, -2, 1));
             s.PutVertex("swcVertices::2", StoredVertex(2, 0, 0, 0, 1, 1));
             s.PutEdge(1, 2);
         },
         {1, 2},
         1,
         "1 skeleton vertices have a negative radius",
         3},
        {"64-bit ids and a cycle",
         [big](SWCTest::Store& s)
         {
             for (int64_t id : {big, big + 1, big + 2})
                 s.PutVertex(SWCP::VertexRecordName(id), StoredVertex(id, 0, 0, 0, 1, 1));
             s.PutEdge(big, big + 1);
             s.PutEdge(big + 1, big + 2);
             s.PutEdge(big + 2, big);
         },
         {big, big + 1, big + 2},
         3,
         nullptr,
         big + 3},
        {"a key that is not a number",
         [](SWCTest::Store& s) { s.PutVertex("swcVertices::x", StoredVertex(3, 0, 0, 0, 1, 1)); },
         {3},
         0,
         "1 skeleton vertex records hold another id than their key names",
         4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SWCTest::Store store;
        c.write(store);
        VeTest::LogCapture log;
        SWCManager skeleton;
        skeleton.InjectDB(store.db);
        EXPECT_EQ(Ids(skeleton), c.ids);
        EXPECT_EQ(Access::Graph(skeleton).edges.size(), c.edges);
        if (c.reason)
            EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
        else
            EXPECT_FALSE(log.Contains("W: ")) << log.Text();
        Access::ExpectConsistent(skeleton, c.name);
        for (const SWCP::Vertex& v : Access::Graph(skeleton).vertices)
            EXPECT_NE(Access::ComponentOf(skeleton, v.id), 0);
        glm::vec3 at(0.0f);
        EXPECT_EQ(skeleton.InsertPoint(at, 1.0f, 1), c.nextId);
    }
}

TEST(SWCManagerStore, EditsWriteTheirRecordsInVoxelUnits)
{
    SWCTest::Store store;
    WriteDBVec3(store.db, "voxelSize", glm::vec3(2.0f, 2.0f, 2.0f));
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    glm::vec3 at(4.0f, 6.0f, 8.0f);
    EXPECT_EQ(skeleton.InsertPoint(at, 2.0f, 3), 0);
    // Memory keeps physical lengths, the store voxel units: radius 2 / 2 (mean of 2, 2, 2
    // in single precision is 2.0000002).
    const SWCP::Vertex& v = Access::Graph(skeleton).vertices[0];
    EXPECT_EQ(glm::dvec3(v.x, v.y, v.z), glm::dvec3(4, 6, 8));
    EXPECT_EQ(v.radius, 2.0f);
    EXPECT_EQ(store.Raw("swcVertices::0"),
              VertexBytes(0, 2, 3, 4, 2.0f / (6.0f * 0.33333334f), 1, 3));

    at = glm::vec3(0.0f);
    EXPECT_EQ(skeleton.InsertPoint(at, 1.0f, 1), 1);
    EXPECT_TRUE(skeleton.InsertEdge(1, 0));
    std::string edge;
    const int64_t pair[2] = {0, 1};
    edge.assign(reinterpret_cast<const char*>(pair), sizeof pair);
    EXPECT_EQ(store.Raw("edge::0-1"), edge);

    at = glm::vec3(-2.0f, 0.0f, 10.0f);
    EXPECT_TRUE(skeleton.UpdatePosition(1, at));
    EXPECT_TRUE(skeleton.UpdateType(1, 7));
    EXPECT_EQ(store.Raw("swcVertices::1"),
              VertexBytes(1, -1, 0, 5, 1.0f / (6.0f * 0.33333334f), 1, 7));

    skeleton.DeletePoint(0);
    EXPECT_EQ(store.Names("swcVertices::"), (std::vector<std::string>{"swcVertices::1"}));
    EXPECT_TRUE(store.Names("edge::").empty());

    // A reload reads back what memory held.
    SWCManager again;
    again.InjectDB(store.db);
    ASSERT_EQ(Ids(again), (std::vector<int64_t>{1}));
    const SWCP::Vertex& back = Access::Graph(again).vertices[0];
    EXPECT_EQ(glm::dvec3(back.x, back.y, back.z), glm::dvec3(-2, 0, 10));
    EXPECT_FLOAT_EQ(back.radius, 1.0f);
    EXPECT_EQ(back.type, 7);
}

TEST(SWCManagerStore, DemonstrationEditsLeaveTheStoreAsItWas)
{
    SWCTest::Store store;
    SWCManager skeleton;
    skeleton.InjectDB(store.db);
    glm::vec3 at(1.0f);
    skeleton.InsertPoint(at, 1.0f, 1);
    at = glm::vec3(2.0f);
    skeleton.InsertPoint(at, 1.0f, 1);
    skeleton.InsertEdge(1, 0);
    const uint64_t writes = store.db.GetChangeCount();

    ConfigManager::SetBoolVariable("demoMode", true);
    at = glm::vec3(3.0f);
    EXPECT_EQ(skeleton.InsertPoint(at, 1.0f, 1), 2);
    EXPECT_TRUE(skeleton.InsertEdge(2, 1));
    at = glm::vec3(5.0f);
    EXPECT_TRUE(skeleton.UpdatePosition(0, at));
    EXPECT_TRUE(skeleton.UpdateType(0, 4));
    skeleton.DeletePoint(1);
    EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{0, 2}));
    EXPECT_EQ(store.db.GetChangeCount(), writes);

    skeleton.InjectDB(store.db);
    EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(Access::Graph(skeleton).edges.size(), 1u);
}

TEST(SWCManagerStore, RecordListsReadEveryRecordUnderAPrefixInKeyOrder)
{
    SWCTest::Store store;
    store.PutVertex("swcVertices::2", StoredVertex(2, 1, 2, 3, 4, 5));
    store.PutVertex("swcVertices::10", StoredVertex(10, 1, 2, 3, 4, 5));
    store.db.PutRaw("default::swcVertices::3", "");
    store.db.PutRaw("default::swcVertices::4", "short");
    std::vector<std::pair<std::string, SWCP::Vertex>> vertices = {{"stale", {}}};
    VeTest::LogCapture log;
    EXPECT_TRUE(SWCP::ReadVertexRecords(store.db, "default::swcVertices::", vertices));
    ASSERT_EQ(vertices.size(), 2u);
    EXPECT_EQ(vertices[0].first, "default::swcVertices::10");
    EXPECT_EQ(vertices[1].second.id, 2);
    EXPECT_TRUE(log.Contains("1 (first: default::swcVertices::4)"));

    SWCP::SectionMappingRecord mapping{7, 3};
    EXPECT_TRUE(SWCP::PutSectionMappingRecord(store.db, "default::sectionMapping::7-3", mapping));
    EXPECT_EQ(store.Raw("sectionMapping::7-3").size(), SWCP::kSectionMappingRecordSize);
    std::vector<std::pair<std::string, SWCP::Edge>> edges;
    store.PutEdge(-3, 4);
    EXPECT_TRUE(SWCP::ReadEdgeRecords(store.db, "default::edge::", edges));
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0].first, "default::edge::-3-4");
    EXPECT_EQ(edges[0].second.idParent, -3);
}
