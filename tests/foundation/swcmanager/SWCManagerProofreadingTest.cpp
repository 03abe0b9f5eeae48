// Proof-reading: the reduction to decision nodes, visits and their undoing, the teleport
// to the next open branch, the proof-reading file and its name, with proof-reading mode
// on and off.
#include "SWCManagerTestAccess.h"

#include "foundation/swcmanager/SWCProjectContext.h"
#include "foundation/swcmanager/tracing/ProofreadingFile.h"
#include "projects/transformation/UserCoordinateFrameTransformation.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qescene/Camera.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"

#include <cmath>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>

using Access = SWCManagerTestAccess;

namespace
{
class ProofreadProject : public SWCProjectContext
{
public:
    explicit ProofreadProject(std::string name) : m_name(std::move(name)) {}
    std::vector<glm::vec4> GetSkeletonCutPlanes() const override { return {}; }
    std::string GetProjectName() const override { return m_name; }
    ITransformation* GetTransformation() const override { return &m_placement; }

    mutable UserCoordinateFrameTransformation m_placement;

private:
    std::string m_name;
};

// A skeleton in its own store, loaded with proof-reading mode on: vertices at the given
// places (ids 0, 1, ...) and (child, parent) edges.
struct ProofreadSkeleton
{
    SWCTest::Store store;
    SWCManager m;

    ProofreadSkeleton(const std::vector<glm::vec3>& places,
                      const std::vector<std::pair<int64_t, int64_t>>& edges,
                      bool proofreading = true)
    {
        for (size_t i = 0; i < places.size(); ++i)
            store.PutVertex(
                SWCP::VertexRecordName(int64_t(i)),
                SWCP::Vertex(int64_t(i), 3, places[i].x, places[i].y, places[i].z, 1.0f));
        for (const auto& [child, parent] : edges)
            store.PutEdge(parent, child);
        Access::SetProofreading(m, proofreading);
        m.InjectDB(store.db);
    }
    bool Visited(int64_t id) const
    {
        for (const SWCP::Vertex& v : Access::Graph(m).vertices)
            if (v.id == id)
                return v.visited;
        return false;
    }
    const SWCManager::ContractedNode& Node(int64_t id) { return Access::ContractedNodes(m).at(id); }
};

glm::vec3 ProofreadOnX(float x)
{
    return glm::vec3(x, 0.0f, 0.0f);
}
} // namespace

TEST(SWCManagerProofreading, AChainIsVisitedBackToItsRootFromTheLeaf)
{
    // root 0 - 1 - 2 - 3 - leaf 4
    ProofreadSkeleton s(
        {ProofreadOnX(0), ProofreadOnX(1), ProofreadOnX(2), ProofreadOnX(3), ProofreadOnX(4)},
        {{1, 0}, {2, 1}, {3, 2}, {4, 3}});
    ASSERT_EQ(s.m.GetContractedNodeCount(), 2);
    EXPECT_EQ(Access::RootIds(s.m), (std::vector<int64_t>{0}));
    EXPECT_TRUE(s.Node(0).isVisited);
    EXPECT_EQ(s.Node(0).parentNode, -1);
    EXPECT_EQ(s.Node(4).parentNode, 0);
    EXPECT_EQ(s.Node(4).parentVertex, 3);
    EXPECT_TRUE(s.m.IsReady(4));
    EXPECT_FALSE(s.m.IsReady(2)) << "a chain vertex is no node";
    EXPECT_EQ(s.m.GetVisitedCount(), 1);
    EXPECT_FALSE(s.m.UndoLastVisit(nullptr)) << "the root's visit cannot be undone";

    s.m.SetVisited(4);
    for (const int64_t id : {0, 1, 2, 3, 4})
        EXPECT_TRUE(s.Visited(id)) << id;
    EXPECT_EQ(Access::BranchStack(s.m), (std::vector<int64_t>{0})) << "a leaf is not pushed";
    EXPECT_EQ(Access::VisitHistory(s.m), (std::vector<int64_t>{4}));
    EXPECT_EQ(s.m.GetVisitedCount(), 2);
    EXPECT_TRUE(s.m.IsLeaf(4));
    EXPECT_FALSE(s.m.IsLeaf(2));
    EXPECT_FALSE(s.m.IsLeaf(99));
}

TEST(SWCManagerProofreading, ABranchPointReadiesItsChildrenAndAnUndoTakesThatBack)
{
    VeTest::EngineSandbox sandbox({});
    // root 0 - 1 - branch 2 - {leaf 3, 4 - leaf 5}
    ProofreadSkeleton s({ProofreadOnX(0), ProofreadOnX(1), ProofreadOnX(2), glm::vec3(2, 1, 0),
                         glm::vec3(3, -1, 0), glm::vec3(4, -2, 0)},
                        {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 4}});
    ProofreadProject project("branches");
    ASSERT_EQ(s.m.GetContractedNodeCount(), 4);
    EXPECT_TRUE(s.m.IsReady(2));
    EXPECT_FALSE(s.m.IsReady(3));
    EXPECT_FALSE(s.m.IsReady(5));
    EXPECT_EQ(s.Node(5).parentNode, 2);
    EXPECT_EQ(s.Node(5).parentVertex, 4);

    s.m.SetVisited(2);
    EXPECT_TRUE(s.Visited(1));
    EXPECT_TRUE(s.Visited(0));
    EXPECT_FALSE(s.Visited(4));
    EXPECT_TRUE(s.m.IsReady(3));
    EXPECT_TRUE(s.m.IsReady(5));
    EXPECT_FALSE(s.m.IsReady(2));
    EXPECT_EQ(Access::BranchStack(s.m), (std::vector<int64_t>{0, 2}));

    ASSERT_TRUE(s.m.UndoLastVisit(&project));
    EXPECT_FALSE(s.m.IsReady(3));
    EXPECT_FALSE(s.m.IsReady(5));
    EXPECT_TRUE(s.m.IsReady(2));
    EXPECT_FALSE(s.Visited(2));
    EXPECT_FALSE(s.Visited(1));
    EXPECT_FALSE(s.m.UndoLastVisit(&project)) << "the history is empty";
    EXPECT_EQ(s.m.GetVisitedCount(), 2) << "the count never goes down";

    // Visiting what is no node changes nothing.
    VeTest::LogCapture log;
    s.m.SetVisited(4);
    EXPECT_FALSE(s.Visited(4));
    EXPECT_TRUE(log.Contains("is no proof-reading node"));
}

TEST(SWCManagerProofreading, TheTeleportBringsTheNextOpenBranchUpInFrontOfTheViewer)
{
    // root 0 - branch 1 - {leaf 2 along +x, leaf 3 along +z}
    ProofreadSkeleton s(
        {glm::vec3(0, 0, 0), glm::vec3(0, 0, 1), glm::vec3(1, 0, 1), glm::vec3(0, 0, 2)},
        {{1, 0}, {2, 1}, {3, 1}});
    ProofreadProject project("teleport");
    s.m.SetTransform(glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)));
    project.m_placement.SetPosition(glm::vec3(3.0f, 1.0f, -2.0f));
    Qe::Camera camera;
    camera.SetUp(glm::vec3(0.0f, 1.0f, 0.0f));
    camera.SetDirection(glm::vec3(0.0f, 0.0f, -1.0f));
    const glm::vec3 head(0.5f, 1.6f, 0.2f);
    auto world = [&](const glm::vec3& p)
    {
        return glm::vec3(project.m_placement.GetCorrectedTransform() *
                         glm::scale(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::vec4(p, 1.0f));
    };
    auto expectNear = [](const glm::vec3& a, const glm::vec3& b, const char* what)
    { EXPECT_NEAR(glm::length(a - b), 0.0f, 1e-5f) << what; };

    // The root's open branch (towards vertex 1, along +z) turns up.
    s.m.TeleportToNextNode(&project, &camera, head);
    expectNear(world(glm::vec3(0, 0, 0)), head + 0.25f * camera.GetForward(), "root in front");
    expectNear(glm::normalize(world(glm::vec3(0, 0, 1)) - world(glm::vec3(0, 0, 0))),
               camera.GetUp(), "branch up");

    // With the branch point visited, the next node is the branch point: its first open
    // neighbour is leaf 2.
    s.m.SetVisited(1);
    s.m.TeleportToNextNode(&project, &camera, head);
    expectNear(world(glm::vec3(0, 0, 1)), head + 0.25f * camera.GetForward(), "branch point");
    expectNear(glm::normalize(world(glm::vec3(1, 0, 1)) - world(glm::vec3(0, 0, 1))),
               camera.GetUp(), "leaf 2 up");

    // A branch already pointing up only moves the project.
    const glm::mat4 rotation = project.m_placement.GetRotation();
    const glm::vec3 shift(0.0f, 0.0f, 1.0f);
    s.m.TeleportToNextNode(&project, &camera, head + shift);
    EXPECT_EQ(project.m_placement.GetRotation(), rotation);
    expectNear(world(glm::vec3(0, 0, 1)), head + shift + 0.25f * camera.GetForward(), "moved");

    // Once both leaves are visited the stack empties and nothing moves.
    s.m.SetVisited(2);
    s.m.SetVisited(3);
    const glm::vec3 before = project.m_placement.GetPosition();
    s.m.TeleportToNextNode(&project, &camera, head);
    EXPECT_EQ(project.m_placement.GetPosition(), before);
    EXPECT_TRUE(Access::BranchStack(s.m).empty());
}

TEST(SWCManagerProofreading, TheFileRoundTripsAndProjectsOfOneNameKeepTheirOwn)
{
    VeTest::EngineSandbox sandbox({});
    const std::vector<glm::vec3> places = {ProofreadOnX(0), ProofreadOnX(1), ProofreadOnX(2),
                                           glm::vec3(2, 1, 0), glm::vec3(3, -1, 0)};
    const std::vector<std::pair<int64_t, int64_t>> edges = {{1, 0}, {2, 1}, {3, 2}, {4, 2}};
    ProofreadProject project("same name");
    ProofreadSkeleton first(places, edges);
    ProofreadSkeleton second(places, edges);

    // Nothing visited but the root, whose node the file lists too.
    first.m.WriteJSON(&project);
    const Ve::Result<std::filesystem::path> name =
        SkeletonTracing::ProofreadingFileName("same name", first.store.Folder());
    ASSERT_TRUE(name);
    const std::filesystem::path path =
        Qe::FileSystem::GetAbsolutePath(*name, Qe::Location::LocalAppData);
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(text.str(), "{\n   \"visitedNodes\" : \n   [\n      {\n         \"id\" : 0\n"
                              "      }\n   ]\n}\n");
    }

    EXPECT_EQ(SkeletonTracing::FormatProofreadingFile({}), "{\n   \"visitedNodes\" : null\n}\n");

    first.m.SetVisited(2);
    first.m.SetVisited(4);
    first.m.WriteJSON(&project);
    EXPECT_FALSE(second.m.ReadJSON(&project)) << "the other project has no file yet";
    EXPECT_FALSE(second.Node(2).isVisited);

    // A manager over the same store reads back what the first wrote.
    SWCManager copy;
    Access::SetProofreading(copy, true);
    copy.InjectDB(first.store.db);
    EXPECT_FALSE(Access::ContractedNodes(copy).at(2).isVisited);
    ASSERT_TRUE(copy.ReadJSON(&project));
    for (const auto& [id, node] : Access::ContractedNodes(first.m))
    {
        EXPECT_EQ(Access::ContractedNodes(copy).at(id).isVisited, node.isVisited) << id;
        EXPECT_EQ(Access::ContractedNodes(copy).at(id).isReady, node.isReady) << id;
    }
    for (const SWCP::Vertex& v : Access::Graph(first.m).vertices)
        EXPECT_EQ(v.visited,
                  Access::Graph(copy).vertices[size_t(Access::Position(copy, v.id))].visited)
            << v.id;

    // An import replaces the skeleton the file names, and removes it.
    const std::filesystem::path swc = sandbox.Home() / "one.swc";
    std::ofstream(swc) << "1 1 0 0 0 1 -1\n2 3 1 0 0 1 1\n";
    ASSERT_TRUE(std::filesystem::exists(path));
    ASSERT_TRUE(first.m.IngestSWCs({swc}, "same name",
                                   ProjectIO::CoordinateFrame(glm::vec3(1.0f), glm::vec3(10.0f))));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SWCManagerProofreading, FilesThatAreNoProofreadingFilesAreRefusedWhole)
{
    using SkeletonTracing::ParseProofreadingFile;
    EXPECT_EQ(*ParseProofreadingFile("{\"visitedNodes\": [{\"id\": 12}, {\"id\": 40}]}"),
              (std::vector<int64_t>{12, 40}));
    EXPECT_EQ(*ParseProofreadingFile("// notes\n{\"visitedNodes\": null}"), std::vector<int64_t>{});
    EXPECT_EQ(*ParseProofreadingFile("{}"), std::vector<int64_t>{});
    EXPECT_EQ(*ParseProofreadingFile("{\"visitedNodes\": [{\"id\": 9007199254740993}]}"),
              (std::vector<int64_t>{9007199254740993}));
    for (const char* text :
         {"", "[1, 2]", "{\"visitedNodes\": 3}", "{\"visitedNodes\": [3]}",
          "{\"visitedNodes\": [{\"id\": 1.5}]}", "{\"visitedNodes\": [{\"id\": \"7\"}]}",
          "{\"visitedNodes\": [{\"id\": 18446744073709551615}]}", "{\"visitedNodes\": [{\"id\": 1}",
          "{\"visitedNodes\": [{}]}"})
        EXPECT_FALSE(ParseProofreadingFile(text)) << text;
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    EXPECT_FALSE(ParseProofreadingFile(deep));

    // Names: the store folder tells projects of one name apart; names that would leave
    // the folder have no file.
    using SkeletonTracing::ProofreadingFileName;
    EXPECT_EQ(*ProofreadingFileName("brain", {}), "brain_proofread.json");
    const std::string a = ProofreadingFileName("brain", "/data/one/meta")->string();
    const std::string b = ProofreadingFileName("brain", "/data/two/meta")->string();
    EXPECT_NE(a, b);
    EXPECT_EQ(a, ProofreadingFileName("brain", "/data/one/./meta")->string());
    EXPECT_EQ(a.rfind("brain_", 0), 0u);
    EXPECT_EQ(a.size(), std::string("brain__proofread.json").size() + 16);
    for (const char* bad : {"", ".", "..", "../up", "a/b", "a\\b"})
        EXPECT_FALSE(ProofreadingFileName(bad, "/data/one/meta")) << bad;
}

TEST(SWCManagerProofreading, ReadingAFileVisitsItsNodesAndADamagedOneChangesNothing)
{
    VeTest::EngineSandbox sandbox({});
    ProofreadSkeleton s({ProofreadOnX(0), ProofreadOnX(1), ProofreadOnX(2), glm::vec3(2, 1, 0),
                         glm::vec3(3, -1, 0)},
                        {{1, 0}, {2, 1}, {3, 2}, {4, 2}});
    ProofreadProject project("reading");
    const std::filesystem::path path = Qe::FileSystem::GetAbsolutePath(
        *SkeletonTracing::ProofreadingFileName("reading", s.store.Folder()),
        Qe::Location::LocalAppData);
    EXPECT_FALSE(s.m.ReadJSON(&project)) << "no file";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "{\"visitedNodes\": [{\"id\": 2}, {\"id\": 3}]}";
    ASSERT_TRUE(s.m.ReadJSON(&project));
    EXPECT_TRUE(s.Node(2).isVisited);
    EXPECT_TRUE(s.Node(3).isVisited);
    EXPECT_TRUE(s.m.IsReady(4));
    EXPECT_EQ(Access::VisitHistory(s.m), (std::vector<int64_t>{2, 3}));

    std::ofstream(path) << "{\"visitedNodes\": [{\"id\": 4}, {\"id\": }]}";
    EXPECT_FALSE(s.m.ReadJSON(&project));
    EXPECT_FALSE(s.Node(4).isVisited) << "a damaged file visits nothing";
    EXPECT_FALSE(s.m.ReadJSON(nullptr));
}

TEST(SWCManagerProofreading, WithProofreadingOffThereAreNoNodesAndNothingIsVisited)
{
    VeTest::EngineSandbox sandbox({});
    ProofreadSkeleton s({ProofreadOnX(0), ProofreadOnX(1), ProofreadOnX(2)}, {{1, 0}, {2, 1}},
                        false);
    ProofreadProject project("off");
    EXPECT_FALSE(s.m.GetProofreadingMode());
    EXPECT_EQ(s.m.GetContractedNodeCount(), 0);
    EXPECT_TRUE(Access::RootIds(s.m).empty());
    s.m.SetVisited(2);
    EXPECT_FALSE(s.Visited(2));
    EXPECT_FALSE(s.m.UndoLastVisit(&project));
    const glm::vec3 before = project.m_placement.GetPosition();
    Qe::Camera camera;
    s.m.TeleportToNextNode(&project, &camera, glm::vec3(1.0f));
    EXPECT_EQ(project.m_placement.GetPosition(), before);
}

TEST(SWCManagerProofreading, ADeletionRenewsTheNodesAndKeepsTheVisitsOfThoseThatStay)
{
    // root 0 - 1 - branch 2 - {leaf 3, 4 - leaf 5}
    ProofreadSkeleton s({ProofreadOnX(0), ProofreadOnX(1), ProofreadOnX(2), glm::vec3(2, 1, 0),
                         glm::vec3(3, -1, 0), glm::vec3(4, -2, 0)},
                        {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 4}});
    s.m.SetVisited(2);
    s.m.SetVisited(3);
    ConfigManager::SetBoolVariable("demoMode", true);
    // Without leaf 5, vertex 4 becomes a leaf; the branch point and leaf 3 keep their visits.
    s.m.DeletePoint(5);
    EXPECT_TRUE(s.Node(2).isVisited);
    EXPECT_TRUE(s.Node(3).isVisited);
    EXPECT_FALSE(s.Node(4).isVisited);
    EXPECT_TRUE(s.m.IsReady(4));
    EXPECT_EQ(Access::ContractedNodes(s.m).count(5), 0u);
    EXPECT_EQ(Access::RootIds(s.m), (std::vector<int64_t>{0}));
    EXPECT_EQ(Access::VisitHistory(s.m), (std::vector<int64_t>{2, 3}));
}
