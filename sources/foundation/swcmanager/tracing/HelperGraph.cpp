#include "foundation/swcmanager/tracing/HelperGraph.h"

#include "foundation/voxels/autoannotation/pointkdtree/PointKdTree.h"

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <thread>
#include <tuple>

namespace SkeletonTracing
{
namespace
{
using Graph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, double>, boost::no_property,
                          boost::vecS>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

bool Usable(const std::vector<double>& node)
{
    return node.size() == 3 && std::isfinite(node[0]) && std::isfinite(node[1]) &&
           std::isfinite(node[2]);
}

// The Euclidean distance to the goal node.
class DistanceToGoal : public boost::astar_heuristic<Graph, double>
{
public:
    DistanceToGoal(const std::vector<double>& coordinates, Vertex goal)
        : m_coordinates(coordinates.data()), m_goal(coordinates.data() + 3 * goal)
    {
    }
    double operator()(Vertex v) const
    {
        const double* p = m_coordinates + 3 * v;
        double sum = 0.0;
        for (int k = 0; k < 3; ++k)
            sum += (p[k] - m_goal[k]) * (p[k] - m_goal[k]);
        return std::sqrt(sum);
    }

private:
    const double* m_coordinates;
    const double* m_goal;
};

struct GoalReached
{
};

// Ends the search the moment the goal leaves the queue.
class StopAtGoal : public boost::default_astar_visitor
{
public:
    explicit StopAtGoal(Vertex goal) : m_goal(goal) {}
    void examine_vertex(Vertex v, const Graph&) const
    {
        if (v == m_goal)
            throw GoalReached{};
    }

private:
    Vertex m_goal;
};
} // namespace

struct HelperGraph::Impl
{
    Graph graph;
    // Three per vertex; not numbers for the nodes that are joined to nothing.
    std::vector<double> coordinates;
};

HelperGraph::HelperGraph() : m_impl(std::make_unique<Impl>()) {}
HelperGraph::~HelperGraph() = default;

size_t HelperGraph::VertexCount() const
{
    return boost::num_vertices(m_impl->graph);
}

HelperGraph::Built HelperGraph::Build(const std::vector<std::vector<double>>& nodes, double radius,
                                      std::atomic<uint64_t>* progress)
{
    Built built;
    std::shared_ptr<HelperGraph> graph(new HelperGraph());
    built.graph = graph;
    if (nodes.size() > size_t(std::numeric_limits<int32_t>::max()))
        return built;
    const size_t n = nodes.size();
    Impl& impl = *graph->m_impl;
    impl.graph = Graph(n);
    impl.coordinates.assign(3 * n, std::numeric_limits<double>::quiet_NaN());

    // The usable nodes, and for each the first node at its place: what an edge names in
    // place of a node's duplicates. Sorted by place, then index, the first of each run.
    std::vector<uint32_t> usable;
    usable.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (Usable(nodes[i]))
        {
            usable.push_back(uint32_t(i));
            std::copy_n(nodes[i].begin(), 3, impl.coordinates.begin() + std::ptrdiff_t(3 * i));
        }
    built.unusable = n - usable.size();
    std::vector<int32_t> first(n, -1);
    {
        std::vector<uint32_t> byPlace = usable;
        auto place = [&nodes](uint32_t i)
        { return std::tie(nodes[i][0], nodes[i][1], nodes[i][2]); };
        std::sort(byPlace.begin(), byPlace.end(),
                  [&](uint32_t a, uint32_t b)
                  { return std::make_tuple(place(a), a) < std::make_tuple(place(b), b); });
        for (size_t k = 0; k < byPlace.size(); ++k)
            first[byPlace[k]] = k > 0 && place(byPlace[k]) == place(byPlace[k - 1])
                                    ? first[byPlace[k - 1]]
                                    : int32_t(byPlace[k]);
    }

    std::vector<std::vector<double>> points;
    points.reserve(usable.size());
    for (const uint32_t i : usable)
        points.push_back(nodes[i]);
    const PointKdTree tree(points);
    points.clear();
    points.shrink_to_fit();

    // The neighbourhoods are searched on a few threads, each over a stretch of the usable
    // nodes, and kept per node; the edges are then taken from them in node order.
    const size_t threads = std::max<size_t>(
        1, std::min<size_t>({4, std::thread::hardware_concurrency(), usable.size() / 4096 + 1}));
    std::vector<std::vector<uint64_t>> foundOf(threads);
    std::vector<std::vector<size_t>> endOf(threads);
    auto search = [&](size_t part)
    {
        const size_t from = usable.size() * part / threads;
        const size_t to = usable.size() * (part + 1) / threads;
        std::vector<uint64_t> found;
        for (size_t k = from; k < to; ++k)
        {
            tree.RadiusIndices(&impl.coordinates[3 * size_t(usable[k])], radius, found);
            foundOf[part].insert(foundOf[part].end(), found.begin(), found.end());
            endOf[part].push_back(foundOf[part].size());
            if (progress)
                progress->fetch_add(1, std::memory_order_relaxed);
        }
    };
    {
        std::vector<std::thread> workers;
        for (size_t part = 1; part < threads; ++part)
            workers.emplace_back(search, part);
        search(0);
        for (std::thread& worker : workers)
            worker.join();
    }
    if (progress)
        progress->fetch_add(n - usable.size(), std::memory_order_relaxed);

    // Each pair is found from both of its ends and, through duplicates, maybe more
    // often: the drawing's list keeps every find, the graph the first (later finds would
    // relax nothing, having the same weight, and only slow the search down).
    std::vector<int32_t> joinedIn(n, -1);
    size_t total = 0;
    for (const std::vector<uint64_t>& part : foundOf)
        total += part.size();
    built.edges.reserve(total);
    size_t k = 0;
    for (size_t part = 0; part < threads; ++part)
    {
        size_t begin = 0;
        for (const size_t end : endOf[part])
        {
            const size_t i = usable[k++];
            const double* p = &impl.coordinates[3 * i];
            const int32_t d = first[i];
            for (size_t f = begin; f < end; ++f)
            {
                const uint32_t j = usable[size_t(foundOf[part][f])];
                const int32_t e = first[j];
                if (e == d)
                    continue;
                built.edges.push_back({e, d});
                if (d == int32_t(i) && e > d && joinedIn[size_t(e)] != d)
                {
                    joinedIn[size_t(e)] = d;
                    const double* q = &impl.coordinates[3 * size_t(j)];
                    double sum = 0.0;
                    for (int c = 0; c < 3; ++c)
                        sum += (p[c] - q[c]) * (p[c] - q[c]);
                    boost::add_edge(Vertex(e), Vertex(d), std::sqrt(sum), impl.graph);
                }
            }
            begin = end;
        }
        std::vector<uint64_t>().swap(foundOf[part]);
    }
    return built;
}

std::vector<int64_t> HelperGraph::ShortestPath(int64_t start, int64_t goal) const
{
    const Graph& g = m_impl->graph;
    const size_t n = boost::num_vertices(g);
    if (start < 0 || goal < 0 || uint64_t(start) >= n || uint64_t(goal) >= n ||
        std::isnan(m_impl->coordinates[3 * size_t(start)]) ||
        std::isnan(m_impl->coordinates[3 * size_t(goal)]))
        return {};
    constexpr double inf = std::numeric_limits<double>::max();
    std::vector<Vertex> predecessor(n);
    std::vector<double> cost(n), distance(n);
    bool reached = false;
    try
    {
        boost::astar_search_tree(g, Vertex(start),
                                 DistanceToGoal(m_impl->coordinates, Vertex(goal)),
                                 StopAtGoal(Vertex(goal)), predecessor.data(), cost.data(),
                                 distance.data(), boost::get(boost::edge_weight, g),
                                 std::less<double>(), boost::closed_plus<double>(inf), inf, 0.0);
    }
    catch (const GoalReached&)
    {
        reached = true;
    }
    if (!reached)
        return {};
    // Weights are distances between distinct places, so each step of the chain is
    // strictly nearer the start; the bound only guards against weights that rounded to 0.
    std::vector<int64_t> path;
    for (Vertex v = Vertex(goal);; v = predecessor[v])
    {
        path.push_back(int64_t(v));
        if (predecessor[v] == v)
            break;
        if (path.size() > n)
            return {};
    }
    return path;
}
} // namespace SkeletonTracing
