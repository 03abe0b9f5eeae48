// The helper graph of a cloud large enough to be built on several threads, against a
// neighbourhood search by lattice cell: the same finds, and shortest paths of the same cost
// that break ties as a search over a Boost adjacency list does.
#include "foundation/swcmanager/tracing/HelperGraph.h"

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <numeric>
#include <queue>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using SkeletonTracing::HelperGraph;

namespace
{
using Node = std::vector<double>;

bool Usable(const Node& n)
{
    return n.size() == 3 && std::isfinite(n[0]) && std::isfinite(n[1]) && std::isfinite(n[2]);
}

double Distance(const Node& a, const Node& b)
{
    double sum = 0.0;
    for (int c = 0; c < 3; ++c)
        sum += (a[size_t(c)] - b[size_t(c)]) * (a[size_t(c)] - b[size_t(c)]);
    return std::sqrt(sum);
}
// The drawing's list of a build, in order of the pairs' ends.
std::vector<std::pair<int32_t, int32_t>> SortedEdges(const HelperGraph::Built& built)
{
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (const SkeletonTracing::HelperEdge& e : built.edges)
        edges.emplace_back(e.first, e.second);
    std::sort(edges.begin(), edges.end());
    return edges;
}
} // namespace

TEST(HelperGraph, AThreadedBuildFindsEveryPairAndPathsOfTheCheapestCost)
{
    // A 24-cube lattice in shuffled order (so that node order is not place order), with
    // duplicates of earlier nodes and nodes that are not three finite coordinates. At
    // radius 1.5 the neighbours are one step along one or two axes: no distance lies near
    // the radius, and equal costs abound.
    const int side = 24;
    std::vector<Node> nodes;
    for (int x = 0; x < side; ++x)
        for (int y = 0; y < side; ++y)
            for (int z = 0; z < side; ++z)
                nodes.push_back({double(x), double(y), double(z)});
    std::mt19937 random(5);
    std::shuffle(nodes.begin(), nodes.end(), random);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (size_t i = 20; i < nodes.size(); ++i)
    {
        if (i % 11 == 3)
            nodes[i] = nodes[i - 17];
        else if (i % 97 == 5)
            nodes[i] = {nan, 1.0, 2.0};
        else if (i % 89 == 7)
            nodes[i] = {1.0, 2.0};
        else if (i % 83 == 9)
            nodes[i] = {std::numeric_limits<double>::infinity(), 1.0, 2.0};
    }
    const double radius = 1.5;
    const HelperGraph::Built built = HelperGraph::Build(nodes, radius, nullptr);
    ASSERT_EQ(built.graph->VertexCount(), nodes.size());

    // The reference: each place's first node, and every find from each usable node.
    std::map<std::tuple<int, int, int>, std::vector<size_t>> byCell;
    size_t unusable = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (Usable(nodes[i]))
            byCell[{int(nodes[i][0]), int(nodes[i][1]), int(nodes[i][2])}].push_back(i);
        else
            ++unusable;
    EXPECT_EQ(built.unusable, unusable);
    std::vector<int32_t> first(nodes.size(), -1);
    for (const auto& [cell, members] : byCell)
        for (const size_t i : members)
            first[i] = int32_t(members.front());
    std::vector<std::pair<int32_t, int32_t>> expected;
    std::vector<std::vector<std::pair<size_t, double>>> adjacent(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (!Usable(nodes[i]))
            continue;
        const int x = int(nodes[i][0]), y = int(nodes[i][1]), z = int(nodes[i][2]);
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz)
                {
                    const auto found = byCell.find({x + dx, y + dy, z + dz});
                    if (found == byCell.end() || std::abs(dx) + std::abs(dy) + std::abs(dz) > 2)
                        continue;
                    for (const size_t j : found->second)
                        if (first[j] != first[i])
                        {
                            expected.emplace_back(first[j], first[i]);
                            if (first[i] == int32_t(i) && j == size_t(first[j]))
                                adjacent[i].emplace_back(j, Distance(nodes[i], nodes[j]));
                        }
                }
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(SortedEdges(built), expected);

    // Dijkstra over the first nodes from a few starts: every path the graph gives joins
    // neighbours and costs what the cheapest does; duplicates and unusable nodes reach
    // nothing.
    std::uniform_int_distribution<size_t> pick(0, nodes.size() - 1);
    int traced = 0;
    for (int round = 0; round < 6; ++round)
    {
        size_t start = pick(random);
        while (first[start] != int32_t(start))
            start = pick(random);
        std::vector<double> cost(nodes.size(), std::numeric_limits<double>::infinity());
        using Item = std::pair<double, size_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
        cost[start] = 0.0;
        queue.push({0.0, start});
        while (!queue.empty())
        {
            const auto [c, v] = queue.top();
            queue.pop();
            if (c > cost[v])
                continue;
            for (const auto& [w, weight] : adjacent[v])
                if (c + weight < cost[w])
                    queue.push({cost[w] = c + weight, w});
        }
        for (int goals = 0; goals < 5; ++goals)
        {
            const size_t goal = pick(random);
            const std::vector<int64_t> path =
                built.graph->ShortestPath(int64_t(start), int64_t(goal));
            if (first[goal] != int32_t(goal) || std::isinf(cost[goal]))
            {
                EXPECT_TRUE(path.empty()) << "goal " << goal << " cannot be reached";
                continue;
            }
            ASSERT_FALSE(path.empty()) << start << " to " << goal;
            EXPECT_EQ(path.front(), int64_t(goal));
            EXPECT_EQ(path.back(), int64_t(start));
            double length = 0.0;
            for (size_t k = 1; k < path.size(); ++k)
            {
                const size_t a = size_t(path[k - 1]), b = size_t(path[k]);
                ASSERT_TRUE(std::any_of(adjacent[a].begin(), adjacent[a].end(),
                                        [b](const auto& n) { return n.first == b; }))
                    << a << "-" << b;
                length += Distance(nodes[a], nodes[b]);
            }
            EXPECT_NEAR(length, cost[goal], 1e-9 * std::max(1.0, cost[goal]));
            ++traced;
        }
    }
    EXPECT_GT(traced, 10);
}

TEST(HelperGraph, CloudsThatStretchTheCellsFindWhatAFullComparisonFinds)
{
    // Each find against every pair compared as the graph compares them (squared
    // distances summed x, y, z, at most the squared radius), nodes at one place standing
    // for the first of them.
    std::mt19937 random(17);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto cloud = [&](size_t count, double scale)
    {
        std::vector<Node> nodes;
        for (size_t i = 0; i < count; ++i)
            nodes.push_back({scale * unit(random), scale * unit(random), scale * unit(random)});
        return nodes;
    };
    struct Case
    {
        const char* name;
        std::vector<Node> nodes;
        double radius;
    };
    std::vector<Case> cases;
    {
        // Nodes on a lattice of the radius's step: every neighbour lies exactly the radius
        // away, across a cell's border.
        std::vector<Node> nodes;
        for (int x = -6; x < 6; ++x)
            for (int y = 0; y < 5; ++y)
                for (int z = 0; z < 3; ++z)
                    nodes.push_back({0.25 * x, 0.25 * y, 0.25 * z});
        // and a long row, where cells a little narrower than the radius would, now and
        // then, put two neighbours two cells apart.
        for (int x = 0; x < 2400; ++x)
            nodes.push_back({0.25 * x, 5.0, 0.0});
        std::shuffle(nodes.begin(), nodes.end(), random);
        cases.push_back({"neighbours exactly the radius apart", nodes, 0.25});
    }
    {
        // Rounding of 0.1 steps puts distances a hair either side of the radius.
        std::vector<Node> nodes;
        for (int k = 0; k < 400; ++k)
            nodes.push_back({0.1 * k, 0.1 * (k % 7), 0.0});
        cases.push_back({"steps of a radius that is not exact in binary", nodes, 0.1});
    }
    {
        std::vector<Node> nodes = cloud(400, 1.0);
        nodes.push_back({1e9, 0.0, 0.0});
        cases.push_back({"a far node makes the cells wider than the radius", nodes, 0.08});
    }
    {
        std::vector<Node> nodes = cloud(300, 1.0);
        nodes.push_back({-1e308, 0.5, 0.5});
        nodes.push_back({1e308, 0.5, 0.5});
        nodes.push_back(nodes[7]);
        cases.push_back({"a span beyond a double's range", nodes, 0.1});
    }
    cases.push_back({"a radius wider than the cloud", cloud(200, 1.0), 5.0});
    cases.push_back({"a negative radius joins as its size", cloud(300, 1.0), -0.12});
    cases.push_back({"no nodes", {}, 1.0});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const size_t n = c.nodes.size();
        std::vector<int32_t> first(n, -1);
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j <= i && first[i] < 0; ++j)
                if (c.nodes[j] == c.nodes[i])
                    first[i] = int32_t(j);
        const double r2 = c.radius * c.radius;
        std::vector<std::pair<int32_t, int32_t>> expected;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
            {
                double sum = 0.0;
                for (size_t k = 0; k < 3; ++k)
                    sum += (c.nodes[j][k] - c.nodes[i][k]) * (c.nodes[j][k] - c.nodes[i][k]);
                if (sum <= r2 && first[j] != first[i])
                    expected.emplace_back(first[j], first[i]);
            }
        const HelperGraph::Built built = HelperGraph::Build(c.nodes, c.radius, nullptr);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(SortedEdges(built), expected);
        EXPECT_EQ(built.graph->VertexCount(), n);
    }
}

namespace
{
// The graph as an undirected Boost adjacency list would hold it, one add_edge per pair in
// the order the drawing's list first names it from its lower end, searched as the helper
// graph searches: the reference for which of several equally cheap paths is taken.
using ListGraph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, double>>;
using ListVertex = boost::graph_traits<ListGraph>::vertex_descriptor;

struct ReachedGoal
{
};

class ListStopAtGoal : public boost::default_astar_visitor
{
public:
    explicit ListStopAtGoal(ListVertex goal) : m_goal(goal) {}
    void examine_vertex(ListVertex v, const ListGraph&) const
    {
        if (v == m_goal)
            throw ReachedGoal{};
    }

private:
    ListVertex m_goal;
};

std::vector<int64_t> ListPath(const ListGraph& g, const std::vector<Node>& nodes, size_t start,
                              size_t goal)
{
    const size_t n = boost::num_vertices(g);
    const Node target = nodes[goal];
    auto heuristic = [&](ListVertex v) { return Distance(nodes[v], target); };
    struct Heuristic : boost::astar_heuristic<ListGraph, double>
    {
        std::function<double(ListVertex)> f;
        double operator()(ListVertex v) const { return f(v); }
    };
    Heuristic h;
    h.f = heuristic;
    constexpr double inf = std::numeric_limits<double>::max();
    std::vector<ListVertex> predecessor(n);
    std::vector<double> cost(n), distance(n);
    try
    {
        boost::astar_search_tree(g, ListVertex(start), h, ListStopAtGoal(ListVertex(goal)),
                                 predecessor.data(), cost.data(), distance.data(),
                                 boost::get(boost::edge_weight, g), std::less<double>(),
                                 boost::closed_plus<double>(inf), inf, 0.0);
    }
    catch (const ReachedGoal&)
    {
        std::vector<int64_t> path;
        for (ListVertex v = goal;; v = predecessor[v])
        {
            path.push_back(int64_t(v));
            if (predecessor[v] == v)
                break;
        }
        return path;
    }
    return {};
}
} // namespace

TEST(HelperGraph, EquallyCheapPathsAreChosenAsByAnAdjacencyListBuiltPairByPair)
{
    // Clouds on a coarse grid, where most paths tie with many others and most places hold
    // several nodes, and a cloud of distinct places; each built on several threads.
    std::mt19937 random(23);
    struct Case
    {
        const char* name;
        double step; // 0: no grid
        size_t count;
        double radius;
    };
    const Case cases[] = {
        {"a grid of shared places, neighbours along one axis", 1.0, 9000, 1.0},
        {"a grid of shared places, neighbours along two axes", 1.0, 9000, 1.5},
        {"a grid with diagonal neighbours", 2.0, 9000, 3.5},
        {"distinct places", 0.0, 9000, 0.12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<Node> nodes(c.count);
        for (Node& node : nodes)
        {
            node = {unit(random), unit(random), unit(random)};
            if (c.step > 0.0)
                for (double& x : node)
                    x = std::floor(x * 16.0 / c.step) * c.step;
        }
        nodes[11] = {1.0, 2.0};
        const HelperGraph::Built built = HelperGraph::Build(nodes, c.radius, nullptr);

        ListGraph reference(nodes.size());
        std::set<std::pair<int32_t, int32_t>> added;
        for (const SkeletonTracing::HelperEdge& e : built.edges)
            if (e.first > e.second && added.insert({e.first, e.second}).second)
                boost::add_edge(ListVertex(e.first), ListVertex(e.second),
                                Distance(nodes[size_t(e.first)], nodes[size_t(e.second)]),
                                reference);
        ASSERT_FALSE(added.empty());

        // Searches between the first nodes of their places (a later one reaches nothing).
        std::vector<size_t> firsts;
        std::set<Node> seen;
        for (size_t i = 0; i < nodes.size(); ++i)
            if (!Usable(nodes[i]) || seen.insert(nodes[i]).second)
                firsts.push_back(i);
        std::uniform_int_distribution<size_t> pick(0, firsts.size() - 1);
        size_t traced = 0;
        for (int query = 0; query < 40; ++query)
        {
            const size_t start = firsts[pick(random)], goal = firsts[pick(random)];
            const std::vector<int64_t> path =
                built.graph->ShortestPath(int64_t(start), int64_t(goal));
            traced += path.size() > 2 ? 1 : 0;
            if (!Usable(nodes[start]) || !Usable(nodes[goal]))
                EXPECT_TRUE(path.empty());
            else
                ASSERT_EQ(path, ListPath(reference, nodes, start, goal)) << start << " to " << goal;
        }
        EXPECT_GT(traced, 25u);
    }
}
