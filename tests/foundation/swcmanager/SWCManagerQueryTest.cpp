// Point queries against scipy's cKDTree, the transform, the component walks and the
// depth-first collection of the exports, also over chains too long for a recursive walk.
#include "SWCManagerTestAccess.h"

#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <random>

using Access = SWCManagerTestAccess;
using SWCTest::Ids;

namespace
{
// Points 0, 1, ... joined by the given (child, parent) pairs, in memory only.
void Build(SWCManager& skeleton, int points, const std::vector<std::pair<int64_t, int64_t>>& edges)
{
    ConfigManager::SetBoolVariable("demoMode", true);
    for (int i = 0; i < points; ++i)
    {
        glm::vec3 at(float(i), 0.0f, 0.0f);
        skeleton.InsertPoint(at, 1.0f, 1);
    }
    for (const auto& [child, parent] : edges)
        skeleton.InsertEdge(child, parent);
}

std::vector<int64_t> ListIds(const std::vector<SWCP::Vertex>& list)
{
    std::vector<int64_t> ids;
    for (const SWCP::Vertex& v : list)
        ids.push_back(v.id);
    return ids;
}
} // namespace

TEST(SWCManagerQuery, TheNearestPointIsCKDTreesNearest)
{
    SWCTest::Store store;
    ConfigManager::SetBoolVariable("demoMode", true);
    SWCManager skeleton;
    const glm::mat4 transform = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(5, -2, 1)),
                                           glm::vec3(0.5f, 0.5f, 0.25f));
    skeleton.SetTransform(transform);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-10.0f, 10.0f);
    VeTest::TempDir folder;
    {
        std::ofstream points(folder.Path() / "points.txt");
        points.precision(9);
        for (int i = 0; i < 3000; ++i)
        {
            glm::vec3 at(unit(random), unit(random), unit(random));
            skeleton.InsertPoint(at, 0.1f + float(i % 7), i % 5);
            points << at.x << ' ' << at.y << ' ' << at.z << '\n';
        }
    }
    std::vector<glm::vec3> queries;
    {
        std::ofstream out(folder.Path() / "queries.txt");
        out.precision(9);
        for (int i = 0; i < 300; ++i)
        {
            glm::vec3 scene(unit(random), unit(random), unit(random));
            queries.push_back(scene);
            const glm::vec3 local = glm::vec3(glm::inverse(transform) * glm::vec4(scene, 1.0f));
            out << local.x << ' ' << local.y << ' ' << local.z << '\n';
        }
    }
    const auto file = [&](const char* name) { return (folder.Path() / name).string(); };
    ASSERT_TRUE(SWCTest::RunReference(
        "nearest_reference.py", {file("points.txt"), file("queries.txt"), file("nearest.txt")},
        folder.Path() / "python.log"));
    std::ifstream answers(file("nearest.txt"));
    const auto& vertices = Access::Graph(skeleton).vertices;
    int unique = 0;
    for (glm::vec3 query : queries)
    {
        int64_t index = 0;
        double distance = 0, second = 0;
        ASSERT_TRUE(answers >> index >> distance >> second);
        const NearestPointResult found = skeleton.GetNearestPoint(query);
        ASSERT_GE(found.id, 0);
        const SWCP::Vertex& v = vertices[size_t(found.id)];
        EXPECT_NEAR(glm::distance(glm::dvec3(v.x, v.y, v.z), glm::dvec3(query)), distance, 1e-4);
        EXPECT_EQ(found.radius, v.radius);
        const glm::vec3 scene(transform * glm::vec4(float(v.x), float(v.y), float(v.z), 1.0f));
        EXPECT_EQ(found.position, scene);
        if (second - distance > 1e-3)
        {
            EXPECT_EQ(found.id, index);
            ++unique;
        }
    }
    EXPECT_GT(unique, 250);
}

TEST(SWCManagerQuery, TiesTheEmptyListTransformsAndLookups)
{
    SWCTest::Store store;
    SWCManager skeleton;
    glm::vec3 query(3.0f, 0.0f, 0.0f);
    // Nothing to search: no id, and the scene image of the origin.
    skeleton.SetTransform(glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0)));
    NearestPointResult none = skeleton.GetNearestPoint(query);
    EXPECT_EQ(none.id, -1);
    EXPECT_EQ(none.radius, 0.0f);
    EXPECT_EQ(none.position, glm::vec3(10, 0, 0));
    EXPECT_EQ(query, glm::vec3(-7, 0, 0));
    glm::vec3 nodeQuery(0.0f);
    EXPECT_EQ(skeleton.GetNearestNode(nodeQuery).id, -1);

    ConfigManager::SetBoolVariable("demoMode", true);
    glm::vec3 at(11.0f, 2.0f, 3.0f);
    EXPECT_EQ(skeleton.InsertPoint(at, 0.5f, 1), 0);
    EXPECT_EQ(at, glm::vec3(1, 2, 3));
    at = glm::vec3(14, 2, 3);
    skeleton.InsertPoint(at, 0.25f, 1); // 1 at skeleton (4, 2, 3)
    at = glm::vec3(8, 2, 3);
    skeleton.InsertPoint(at, 0.75f, 1); // 2 at skeleton (-2, 2, 3)
    query = glm::vec3(11, 2, 3);
    NearestPointResult hit = skeleton.GetNearestPoint(query);
    EXPECT_EQ(hit.id, 0);
    EXPECT_EQ(hit.position, glm::vec3(11, 2, 3));
    // Ties go to the vertex earlier in the list: deleting 0 moves 2 into its place, and
    // 1 and 2 lie 3 away from (1, 2, 3) on either side.
    skeleton.DeletePoint(0);
    EXPECT_EQ(Ids(skeleton), (std::vector<int64_t>{2, 1}));
    query = glm::vec3(11, 2, 3);
    EXPECT_EQ(skeleton.GetNearestPoint(query).id, 2);

    const VertexLookupResult vertex = skeleton.GetVertex(1);
    EXPECT_EQ(vertex.radius, 0.25f);
    EXPECT_EQ(vertex.position, glm::vec3(14, 2, 3));
    const VertexLookupResult absent = skeleton.GetVertex(0);
    EXPECT_EQ(absent.radius, 0.000001f);
    EXPECT_EQ(absent.position, glm::vec3(0.0f));

    // Helper nodes answer with their place in the list and radius 1.
    Access::HelperNodes(skeleton) = {{1, 1, 1}, {0.5, 2, 3}, {9, 9, 9}};
    query = glm::vec3(10.5f, 2, 3);
    hit = skeleton.GetNearestPoint(query, false);
    EXPECT_EQ(hit.id, 1);
    EXPECT_EQ(hit.radius, 1.0f);
    EXPECT_EQ(hit.position, glm::vec3(10.5f, 2, 3));
    EXPECT_EQ(skeleton.GetVertex(2, false).position, glm::vec3(9, 9, 9));
    EXPECT_EQ(skeleton.GetVertex(3, false).radius, 0.000001f);

    // Proof-reading nodes: those whose vertex is gone are passed over.
    Access::ContractedNodes(skeleton)[0] = {};
    Access::ContractedNodes(skeleton)[1] = {};
    nodeQuery = glm::vec3(10, 2, 3);
    EXPECT_EQ(skeleton.GetNearestNode(nodeQuery).id, 1);
}

TEST(SWCManagerQuery, ComponentWalksStopAtTheExcludedVertex)
{
    SWCTest::Store store;
    SWCManager skeleton;
    // a = 0, b = 1, c = 2 in a path a - b - c, and d = 3 hanging on a only.
    Build(skeleton, 4, {{1, 0}, {2, 1}, {3, 0}});
    std::map<int64_t, bool> visited;
    skeleton.Dfs(Access::Graph(skeleton).vertices[3], visited, 0);
    EXPECT_TRUE(visited.empty());
    skeleton.Dfs(Access::Graph(skeleton).vertices[1], visited, 0);
    // b is marked only because c leads back to it.
    EXPECT_EQ(visited, (std::map<int64_t, bool>{{1, true}, {2, true}}));

    // The painter from b, not through a: c moves first, then b through c; a stays.
    visited.clear();
    SWCManagerTestAccess::Mutex(skeleton).lock();
    skeleton.DfsComponentPainter(Access::Graph(skeleton).vertices[1], visited, 5, 0);
    SWCManagerTestAccess::Mutex(skeleton).unlock();
    EXPECT_EQ(Access::MembersOf(skeleton, 5), (std::vector<int64_t>{2, 1}));
    EXPECT_EQ(Access::ComponentOf(skeleton, 0), 1);

    // Colours: component 255 is coloured as 0, as is a vertex without a component.
    glm::vec3 at(0.0f);
    const int64_t lone = skeleton.InsertPoint(at, 1.0f, 1);
    EXPECT_EQ(skeleton.GetColorByComponent(lone), glm::ivec3(255, 0, 0));
    EXPECT_EQ(skeleton.GetColorByComponent(1), glm::ivec3(111, 255, 63)); // component 5
    visited.clear();
    skeleton.DfsComponentPainter(Access::Graph(skeleton).vertices[0], visited, 255, -1);
    EXPECT_EQ(skeleton.GetColorByComponent(0), glm::ivec3(255, 0, 0));
    EXPECT_EQ(skeleton.GetColorByComponent(12345), glm::ivec3(255, 0, 0));
}

TEST(SWCManagerQuery, SubtreesAreCollectedDepthFirstWithTheirParentsPlaces)
{
    SWCTest::Store store;
    SWCManager skeleton;
    // 1 - 2 - 3 as a chain; 4 branches at 1 with 5 below it; 2 also leads to 6.
    Build(skeleton, 7, {{2, 1}, {3, 2}, {4, 1}, {5, 4}, {6, 2}});
    const auto collect = [&](int64_t start)
    {
        std::vector<SWCP::Vertex> list = {
            Access::Graph(skeleton).vertices[size_t(Access::Position(skeleton, start))]};
        std::map<int64_t, bool> visited{{start, true}};
        std::map<int64_t, int64_t> parents{{start, -1}};
        skeleton.CollectSubtree(list[0], visited, start, list, 1, parents);
        std::vector<int64_t> numbers;
        for (const SWCP::Vertex& v : list)
            numbers.push_back(parents.at(v.id));
        return std::make_pair(ListIds(list), numbers);
    };
    // From 1: 2's subtree (3, then 6) complete before 4's.
    EXPECT_EQ(collect(1), std::make_pair(std::vector<int64_t>{1, 2, 3, 6, 4, 5},
                                         std::vector<int64_t>{-1, 1, 2, 2, 1, 5}));
    EXPECT_EQ(collect(3), std::make_pair(std::vector<int64_t>{3, 2, 1, 4, 5, 6},
                                         std::vector<int64_t>{-1, 1, 2, 3, 4, 2}));
}

TEST(SWCManagerQuery, ChainsLongerThanAStackHoldWalkWithoutRecursion)
{
    SWCTest::Store store;
    SWCManager skeleton;
    const int n = 300000;
    std::vector<std::pair<int64_t, int64_t>> chain;
    for (int64_t i = 1; i < n; ++i)
        chain.emplace_back(i, i - 1);
    Build(skeleton, n, chain);
    skeleton.RecomputeComponents();
    EXPECT_EQ(Access::Counter(skeleton), 1);
    std::map<int64_t, bool> visited;
    skeleton.Dfs(Access::Graph(skeleton).vertices[0], visited, -1);
    EXPECT_EQ(visited.size(), size_t(n));
    std::vector<SWCP::Vertex> list = {Access::Graph(skeleton).vertices[0]};
    visited = {{0, true}};
    std::map<int64_t, int64_t> parents;
    skeleton.CollectSubtree(list[0], visited, 0, list, 1, parents);
    EXPECT_EQ(list.size(), size_t(n));
    EXPECT_EQ(parents.at(n - 1), n - 1);
    // Cutting the middle paints the near half into a new component.
    skeleton.DeletePoint(n / 2);
    EXPECT_EQ(Access::ComponentOf(skeleton, 0), 2);
    EXPECT_EQ(Access::ComponentOf(skeleton, n - 1), 1);
    EXPECT_EQ(int64_t(Access::Members(skeleton).at(2).size()), n / 2);
}
