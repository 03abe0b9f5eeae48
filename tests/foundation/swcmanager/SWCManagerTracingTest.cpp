// Assisted tracing: the helper graph against scipy's cKDTree pairs, its shortest paths
// against scipy's Dijkstra and networkx's A*, the temporary and on-the-fly traces, their
// commitment into the skeleton, refused input and a recalculation beside searches and
// replaced nodes.
#include "SWCManagerTestAccess.h"

#include "support/LogCapture.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <random>
#include <sstream>
#include <thread>

using Access = SWCManagerTestAccess;

namespace
{
std::vector<int64_t> TraceIndices(const std::vector<SWCManager::TracePoint>& trace)
{
    std::vector<int64_t> indices;
    for (const SWCManager::TracePoint& p : trace)
        indices.push_back(p.helperIndex);
    return indices;
}

std::vector<std::pair<int32_t, int32_t>> EdgePairs(SWCManager& m)
{
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const SWCManager::HelperEdge& e : Access::HelperEdges(m))
        pairs.emplace_back(e.first, e.second);
    return pairs;
}

// Nodes on the x axis at the given coordinates.
SWCManager::pointVec NodesOnAxis(const std::vector<double>& xs)
{
    SWCManager::pointVec nodes;
    for (const double x : xs)
        nodes.push_back({x, 0.0, 0.0});
    return nodes;
}

double PathCost(const SWCManager::pointVec& nodes, const std::vector<int64_t>& path)
{
    double cost = 0.0;
    for (size_t k = 1; k < path.size(); ++k)
    {
        const SWCManager::point_t& a = nodes[size_t(path[k - 1])];
        const SWCManager::point_t& b = nodes[size_t(path[k])];
        double sum = 0.0;
        for (int c = 0; c < 3; ++c)
            sum += (a[size_t(c)] - b[size_t(c)]) * (a[size_t(c)] - b[size_t(c)]);
        cost += std::sqrt(sum);
    }
    return cost;
}
} // namespace

TEST(SWCManagerTracing, TheRadiusJoinsInclusivelyAndDuplicatesStandForTheFirst)
{
    SWCTest::Store store;
    struct Case
    {
        float radius;
        size_t edges;
    };
    for (const Case c : {Case{15.0f, 2}, Case{10.0f, 2}, Case{9.99f, 0}, Case{0.0f, 0}})
    {
        SWCManager m;
        SWCManager::pointVec nodes = NodesOnAxis({0.0, 10.0});
        m.SetHelperNodes(nodes);
        m.SetHelperGraphRadius(c.radius);
        EXPECT_EQ(m.RecalculateHelperGraph(), int64_t(c.edges)) << c.radius;
        EXPECT_EQ(m.RecalculateHelperGraph(), int64_t(c.edges)) << "again, " << c.radius;
        EXPECT_EQ(m.GetNumberOfNodesCalculated(), 2u);
        if (c.edges == 2)
        {
            EXPECT_EQ(EdgePairs(m), (std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {0, 1}}));
            ASSERT_TRUE(m.ComputeShortestPath({0, 1}, false));
            EXPECT_EQ(TraceIndices(Access::TempTrace(m)), (std::vector<int64_t>{0, 1}));
        }
    }

    // Nodes 0 and 1 share a place, 2 is near: 1 resolves to 0, is never joined to it, and
    // every edge found from 1 or through it names 0.
    SWCManager m;
    SWCManager::pointVec nodes = {{1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}, {1.0, 2.0, 8.0}};
    m.SetHelperNodes(nodes);
    EXPECT_EQ(m.GetHelperNodeIndex({1.0, 2.0, 3.0}), 0);
    EXPECT_EQ(m.GetHelperNodeIndex({1.0, 2.0}), 3) << "a shorter point matches nothing";
    EXPECT_EQ(m.GetHelperNodeIndex({1.0, 2.0, 4.0}), 3);
    EXPECT_EQ(m.RecalculateHelperGraph(), 4);
    for (const auto& [first, second] : EdgePairs(m))
        EXPECT_TRUE((first == 0 && second == 2) || (first == 2 && second == 0))
            << first << "-" << second;
    EXPECT_TRUE(m.ComputeShortestPath({2, 0}, true));
    EXPECT_EQ(TraceIndices(Access::OnTheFlyTrace(m)), (std::vector<int64_t>{2, 0}));
    EXPECT_FALSE(m.ComputeShortestPath({2, 1}, true)) << "the duplicate is joined to nothing";
    EXPECT_EQ(TraceIndices(Access::OnTheFlyTrace(m)), (std::vector<int64_t>{2, 1}));
}

TEST(SWCManagerTracing, InsertedNodesAreMappedIntoTheSkeletonAndResolveToTheFirst)
{
    SWCTest::Store store;
    SWCManager m;
    m.SetTransform(
        glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f)), glm::vec3(2.0f)));
    EXPECT_EQ(m.InsertHelperNode(glm::vec3(12.0f, 4.0f, -2.0f)), 0);
    EXPECT_EQ(Access::HelperNodes(m)[0], (SWCManager::point_t{1.0, 2.0, -1.0}));
    EXPECT_EQ(m.InsertHelperNode(glm::vec3(14.0f, 0.0f, 0.0f)), 1);
    EXPECT_EQ(m.InsertHelperNode(glm::vec3(12.0f, 4.0f, -2.0f)), 0);
    EXPECT_EQ(m.GetHelperNodeCount(), 3);
}

TEST(SWCManagerTracing, HelperEdgesAreCKDTreePairsAndPathsThePeersPaths)
{
    SWCTest::Store store;
    VeTest::TempDir folder;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(0.0, 100.0);
    SWCManager::pointVec nodes(2000);
    for (SWCManager::point_t& p : nodes)
        p = {coordinate(random), coordinate(random), coordinate(random)};
    // Two nodes exactly the radius apart: the boundary belongs to the neighbourhood.
    const float radius = 8.0f;
    nodes.push_back({200.0, 200.0, 200.0});
    nodes.push_back({200.0, 200.0, 200.0 + double(radius)});
    {
        std::ofstream out(folder.Path() / "nodes.txt");
        out.precision(17);
        for (const SWCManager::point_t& p : nodes)
            out << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    std::vector<std::pair<int64_t, int64_t>> searches;
    std::uniform_int_distribution<int64_t> pick(0, 1999);
    for (int k = 0; k < 40; ++k)
        searches.emplace_back(pick(random), pick(random));
    searches.emplace_back(2000, 2001);
    searches.emplace_back(5, 2001);
    {
        std::ofstream out(folder.Path() / "searches.txt");
        for (const auto& [s, g] : searches)
            out << s << ' ' << g << '\n';
    }
    const auto file = [&](const char* name) { return (folder.Path() / name).string(); };
    ASSERT_TRUE(SWCTest::RunReference(
        "tracing_reference.py",
        {file("nodes.txt"), "8", file("searches.txt"), file("pairs.txt"), file("paths.txt")},
        folder.Path() / "python.log"));

    SWCManager m;
    m.SetHelperNodes(nodes);
    m.SetHelperGraphRadius(radius);
    const int64_t count = m.RecalculateHelperGraph();

    std::multiset<std::pair<int32_t, int32_t>> expected;
    {
        std::ifstream in(file("pairs.txt"));
        int32_t i = 0, j = 0;
        while (in >> i >> j)
        {
            expected.insert({i, j});
            expected.insert({j, i});
        }
    }
    ASSERT_GT(expected.size(), 1000u);
    EXPECT_EQ(size_t(count), expected.size());
    const std::vector<std::pair<int32_t, int32_t>> found = EdgePairs(m);
    const std::multiset<std::pair<int32_t, int32_t>> ours(found.begin(), found.end());
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(expected.count({2001, 2000}), 1u);

    std::ifstream paths(file("paths.txt"));
    int reached = 0;
    for (const auto& [start, goal] : searches)
    {
        std::string line;
        ASSERT_TRUE(std::getline(paths, line));
        std::istringstream fields(line);
        std::string cost;
        fields >> cost;
        const bool found = m.ComputeShortestPath({start, goal}, true);
        const std::vector<int64_t> path = TraceIndices(Access::OnTheFlyTrace(m));
        if (cost == "inf")
        {
            EXPECT_FALSE(found) << start << " to " << goal;
            EXPECT_EQ(path, (std::vector<int64_t>{start, goal}));
            continue;
        }
        ++reached;
        ASSERT_TRUE(found) << start << " to " << goal;
        std::vector<int64_t> peer;
        for (int64_t v = 0; fields >> v;)
            peer.push_back(v);
        const double dijkstra = std::stod(cost);
        EXPECT_NEAR(PathCost(nodes, path), dijkstra, 1e-9 * std::max(1.0, dijkstra))
            << start << " to " << goal;
        // Random places give no two paths of equal cost, so the path is the peer's.
        EXPECT_EQ(path, peer) << start << " to " << goal;
    }
    EXPECT_GT(reached, 5) << "the cloud should join most searches";
    EXPECT_TRUE(Access::TempTraceStepSizes(m).empty()) << "previews record no steps";
}

TEST(SWCManagerTracing, CommittedStepsShareTheirJointAndUndoRemovesTheLast)
{
    SWCTest::Store store;
    SWCManager m;
    // A chain 0 - 1 - 2 - 3 - 4 with 5 far away.
    SWCManager::pointVec nodes = NodesOnAxis({0, 10, 20, 30, 40, 500});
    m.SetHelperNodes(nodes);
    m.RecalculateHelperGraph();
    ASSERT_TRUE(m.ComputeShortestPath({0, 2}, false));
    ASSERT_TRUE(m.ComputeShortestPath({7, 2, 4}, false)) << "only the last two count";
    EXPECT_EQ(TraceIndices(Access::TempTrace(m)), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Access::TempTraceStepSizes(m), (std::vector<uint64_t>{3, 2}));
    EXPECT_EQ(Access::TempTrace(m)[3].position, glm::vec3(30.0f, 0.0f, 0.0f));

    // A path back over the trace leaves out what it holds: nothing is appended.
    ASSERT_TRUE(m.ComputeShortestPath({4, 1}, false));
    EXPECT_EQ(Access::TempTraceStepSizes(m).back(), 0u);
    m.UndoTempTrace();
    m.UndoTempTrace();
    EXPECT_EQ(TraceIndices(Access::TempTrace(m)), (std::vector<int64_t>{0, 1, 2}));

    // Unreachable and direct steps are the straight segment, without the duplicate test.
    EXPECT_FALSE(m.ComputeShortestPath({2, 5}, false));
    m.SetIsDirectLinkingEnabled(true);
    EXPECT_FALSE(m.ComputeShortestPath({5, 3}, false));
    EXPECT_EQ(TraceIndices(Access::TempTrace(m)), (std::vector<int64_t>{0, 1, 2, 2, 5, 5, 3}));
    EXPECT_EQ(Access::TempTraceStepSizes(m), (std::vector<uint64_t>{3, 2, 2}));

    // The on-the-fly trace is replaced whole and never records a step.
    ASSERT_FALSE(m.ComputeShortestPath({0, 4}, true));
    m.SetIsDirectLinkingEnabled(false);
    ASSERT_TRUE(m.ComputeShortestPath({4, 3}, true));
    EXPECT_EQ(TraceIndices(Access::OnTheFlyTrace(m)), (std::vector<int64_t>{4, 3}));
    EXPECT_EQ(Access::TempTraceStepSizes(m).size(), 3u);

    // Steps larger than the trace (emptied behind the stack's back) empty it and the stack.
    Access::TempTrace(m).resize(1);
    m.UndoTempTrace();
    EXPECT_TRUE(m.IsTempTraceEmpty());
    EXPECT_TRUE(Access::TempTraceStepSizes(m).empty());
    m.UndoTempTrace();

    m.ClearOnTheFlyTrace();
    EXPECT_TRUE(Access::OnTheFlyTrace(m).empty());
    ASSERT_TRUE(m.ComputeShortestPath({0, 1}, false));
    m.ClearHelperGraph();
    EXPECT_EQ(m.GetHelperNodeCount(), 0);
    EXPECT_TRUE(m.IsTempTraceEmpty());
    EXPECT_TRUE(Access::HelperEdges(m).empty());
}

TEST(SWCManagerTracing, TheTraceBecomesAChainWhoseEndsSnapToExistingVertices)
{
    SWCTest::Store store;
    ConfigManager::SetBoolVariable("demoMode", true);
    SWCManager m;
    // The skeleton frame is not the scene's: trace points are placed as they are.
    m.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(100.0f, 0.0f, 0.0f)));
    glm::vec3 scene(100.0f, 0.0f, 0.0f);
    const int64_t existing = m.InsertPoint(scene, 2.0f, 1);
    SWCManager::pointVec nodes = NodesOnAxis({0, 10, 20, 20, 30});
    m.SetHelperNodes(nodes);
    m.RecalculateHelperGraph();
    ASSERT_TRUE(m.ComputeShortestPath({0, 2}, false));
    m.TempTracingToSWC(3);
    EXPECT_TRUE(m.IsTempTraceEmpty());
    EXPECT_TRUE(Access::TempTraceStepSizes(m).empty());
    const SWCP::Graph& g = Access::Graph(m);
    ASSERT_EQ(g.vertices.size(), 3u);
    EXPECT_EQ(g.vertices[1].x, 10.0);
    EXPECT_EQ(g.vertices[2].x, 20.0);
    EXPECT_EQ(g.vertices[2].type, 3);
    EXPECT_EQ(g.vertices[2].radius, 1.0f);
    ASSERT_EQ(g.edges.size(), 2u);
    EXPECT_EQ(g.edges[0].idParent, existing);
    EXPECT_EQ(g.edges[0].idChild, g.vertices[1].id);
    EXPECT_EQ(g.edges[1].idParent, g.vertices[1].id);
    EXPECT_EQ(g.edges[1].idChild, g.vertices[2].id);
    Access::ExpectConsistent(m, "after the commitment");

    // A trace ending on a vertex joins it as the child of the point before.
    ASSERT_TRUE(m.ComputeShortestPath({4, 2}, false));
    m.TempTracingToSWC(3);
    ASSERT_EQ(g.vertices.size(), 4u);
    EXPECT_EQ(g.vertices[3].x, 30.0);
    ASSERT_EQ(g.edges.size(), 3u);
    EXPECT_EQ(g.edges[2].idParent, g.vertices[3].id);
    EXPECT_EQ(g.edges[2].idChild, g.vertices[2].id);
    Access::ExpectConsistent(m, "after the second commitment");

    // A trace of one point adds nothing and is emptied.
    ASSERT_TRUE(m.ComputeShortestPath({1, 1}, false));
    ASSERT_EQ(Access::TempTrace(m).size(), 1u);
    m.TempTracingToSWC(3);
    EXPECT_EQ(g.vertices.size(), 4u);
    EXPECT_TRUE(m.IsTempTraceEmpty());
}

TEST(SWCManagerTracing, RefusedInputIsLoggedAndChangesNothing)
{
    SWCTest::Store store;
    VeTest::LogCapture log;
    SWCManager m;
    // An empty cloud, and one point.
    EXPECT_EQ(m.RecalculateHelperGraph(), 0);
    EXPECT_FALSE(m.ComputeShortestPath({0, 0}, false));
    EXPECT_TRUE(log.Contains("does not exist"));
    SWCManager::pointVec one = NodesOnAxis({3.0});
    m.SetHelperNodes(one);
    EXPECT_EQ(m.RecalculateHelperGraph(), 0);
    EXPECT_TRUE(m.ComputeShortestPath({0, 0}, false)) << "start and goal are one node";
    EXPECT_EQ(TraceIndices(Access::TempTrace(m)), (std::vector<int64_t>{0}));
    m.ClearTempTrace();

    const double nan = std::nan("");
    SWCManager::pointVec nodes = {{0, 0, 0}, {nan, 0, 0}, {1, 0, 0}, {2, 0}, {0.5, 0, 0}};
    m.SetHelperNodes(nodes);
    log.Clear();
    EXPECT_EQ(m.RecalculateHelperGraph(), 6) << "0, 2 and 4 join each other";
    EXPECT_TRUE(log.Contains("2 helper nodes are not three finite coordinates"));
    EXPECT_EQ(m.GetHelperNodeIndex({nan, 0, 0}), 5);

    struct Refused
    {
        std::vector<int64_t> indices;
        const char* reason;
    };
    for (const Refused& r :
         {Refused{{}, "needs a start and a goal"}, Refused{{2}, "needs a start and a goal"},
          Refused{{0, 5}, "does not exist"}, Refused{{-1, 0}, "does not exist"},
          Refused{{0, 1}, "not three finite coordinates"},
          Refused{{3, 0}, "not three finite coordinates"}})
    {
        log.Clear();
        EXPECT_FALSE(m.ComputeShortestPath(r.indices, false));
        EXPECT_FALSE(m.ComputeShortestPath(r.indices, true));
        EXPECT_TRUE(log.Contains(r.reason)) << r.reason << ": " << log.Text();
    }
    EXPECT_TRUE(m.IsTempTraceEmpty());
    EXPECT_TRUE(Access::OnTheFlyTrace(m).empty());
    EXPECT_TRUE(Access::TempTraceStepSizes(m).empty());

    for (const float radius : {-1.0f, std::nanf(""), INFINITY})
    {
        log.Clear();
        m.SetHelperGraphRadius(radius);
        EXPECT_EQ(m.GetHelperGraphRadius(), 15.0f);
        EXPECT_TRUE(log.Contains("is refused")) << radius;
    }
}

TEST(SWCManagerTracing, SearchesAndReplacedNodesBesideARecalculationStaySound)
{
    SWCTest::Store store;
    SWCManager m;
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(0.0, 40.0);
    SWCManager::pointVec large(3000), small(50);
    for (SWCManager::point_t& p : large)
        p = {coordinate(random), coordinate(random), coordinate(random)};
    for (SWCManager::point_t& p : small)
        p = {coordinate(random), coordinate(random), coordinate(random)};
    m.SetHelperGraphRadius(4.0f);
    m.SetHelperNodes(large);

    std::atomic<bool> done{false};
    std::thread builder(
        [&]
        {
            for (int k = 0; k < 6; ++k)
                m.RecalculateHelperGraph();
            done = true;
        });
    // The edges must name nodes of the list they stand beside whenever the drawing could
    // look, whatever the other thread does.
    auto edgesNameTheirNodes = [&]
    {
        std::lock_guard<std::mutex> lock(Access::Mutex(m));
        const size_t n = Access::HelperNodes(m).size();
        for (const SWCManager::HelperEdge& e : Access::HelperEdges(m))
            if (size_t(e.first) >= n || size_t(e.second) >= n)
                return false;
        return true;
    };
    int rounds = 0;
    while (!done || rounds < 4)
    {
        m.SetHelperNodes(rounds % 2 ? large : small);
        EXPECT_TRUE(edgesNameTheirNodes());
        m.ComputeShortestPath({0, 49}, true);
        m.ComputeShortestPath({1, 2}, false);
        m.InsertHelperNode(glm::vec3(1.0f, 2.0f, 3.0f));
        EXPECT_TRUE(edgesNameTheirNodes());
        ++rounds;
    }
    builder.join();
    m.SetHelperNodes(small);
    m.RecalculateHelperGraph();
    EXPECT_TRUE(edgesNameTheirNodes());
    m.ComputeShortestPath({0, 1}, true);
    for (const SWCManager::TracePoint& p : Access::OnTheFlyTrace(m))
        EXPECT_LT(p.helperIndex, 50);
}
