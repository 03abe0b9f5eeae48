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
#include <type_traits>

namespace SkeletonTracing
{
namespace
{
using Graph =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, boost::no_property,
                          boost::property<boost::edge_weight_t, double>, boost::no_property,
                          boost::vecS>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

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
    if (nodes.size() > size_t(std::numeric_limits<int32_t>::max()))
    {
        Built built;
        built.graph = std::shared_ptr<HelperGraph>(new HelperGraph());
        return built;
    }
    std::vector<double> coordinates(3 * nodes.size(), std::numeric_limits<double>::quiet_NaN());
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].size() == 3)
            std::copy_n(nodes[i].begin(), 3, coordinates.begin() + std::ptrdiff_t(3 * i));
    return Build(std::move(coordinates), radius, progress);
}

HelperGraph::Built HelperGraph::Build(std::vector<double> coordinates, double radius,
                                      std::atomic<uint64_t>* progress)
{
    Built built;
    std::shared_ptr<HelperGraph> graph(new HelperGraph());
    built.graph = graph;
    const size_t n = coordinates.size() / 3;
    if (n > size_t(std::numeric_limits<int32_t>::max()))
        return built;
    Impl& impl = *graph->m_impl;
    impl.graph = Graph(n);
    Graph& g = impl.graph;

    // The usable nodes; the others become not-numbers, which the search refuses.
    coordinates.resize(3 * n);
    std::vector<uint32_t> usable;
    usable.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        double* p = &coordinates[3 * i];
        if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
            usable.push_back(uint32_t(i));
        else
            std::fill_n(p, 3, std::numeric_limits<double>::quiet_NaN());
    }
    built.unusable = n - usable.size();
    impl.coordinates = std::move(coordinates);
    const double* xyz = impl.coordinates.data();

    // The tree numbers the usable nodes in order: when all are, it reads the coordinates
    // as they are.
    std::vector<double> gathered;
    if (usable.size() < n)
    {
        gathered.reserve(3 * usable.size());
        for (const uint32_t i : usable)
            gathered.insert(gathered.end(), xyz + 3 * size_t(i), xyz + 3 * size_t(i) + 3);
    }
    const PointKdTree tree(usable.size() < n ? gathered.data() : xyz, usable.size(), 3);
    std::vector<double>().swap(gathered);

    // Every step runs on a few threads, each over a stretch of the usable nodes (or, for
    // the vertices' edge lists, of the vertices), and keeps the order a single pass over
    // the nodes would give.
    const size_t threads = std::max<size_t>(
        1, std::min<size_t>({4, std::thread::hardware_concurrency(), usable.size() / 4096 + 1}));
    auto onParts = [threads](const auto& work)
    {
        std::vector<std::thread> workers;
        for (size_t part = 1; part < threads; ++part)
            workers.emplace_back(work, part);
        work(size_t(0));
        for (std::thread& worker : workers)
            worker.join();
    };
    auto fromOf = [&](size_t part) { return usable.size() * part / threads; };

    // The neighbourhoods, kept per node, and for each node the first node at its place:
    // what an edge names in place of a node's duplicates. The node is in its own
    // neighbourhood (at distance 0), and so is every node at its place.
    std::vector<int32_t> first(n, -1);
    std::vector<std::vector<uint32_t>> foundOf(threads);
    std::vector<std::vector<size_t>> endOf(threads);
    onParts(
        [&](size_t part)
        {
            std::vector<uint64_t> found;
            std::vector<uint32_t>& mine = foundOf[part];
            endOf[part].reserve(fromOf(part + 1) - fromOf(part));
            for (size_t k = fromOf(part); k < fromOf(part + 1); ++k)
            {
                const uint32_t i = usable[k];
                const double* p = xyz + 3 * size_t(i);
                tree.RadiusIndices(p, radius, found);
                uint32_t lowest = i;
                for (const uint64_t f : found)
                {
                    mine.push_back(uint32_t(f));
                    const uint32_t j = usable[size_t(f)];
                    const double* q = xyz + 3 * size_t(j);
                    if (j < lowest && q[0] == p[0] && q[1] == p[1] && q[2] == p[2])
                        lowest = j;
                }
                first[i] = int32_t(lowest);
                endOf[part].push_back(mine.size());
                if (progress)
                    progress->fetch_add(1, std::memory_order_relaxed);
            }
        });
    if (progress)
        progress->fetch_add(n - usable.size(), std::memory_order_relaxed);

    // Each pair is found from both of its ends and, through duplicates, maybe more
    // often: the drawing's list keeps every find, the graph the first (later finds would
    // relax nothing, having the same weight, and only slow the search down).
    struct Joined
    {
        int32_t from, to;
        double weight;
    };
    std::vector<std::vector<HelperEdge>> edgesOf(threads);
    std::vector<std::vector<Joined>> joinedOf(threads);
    onParts(
        [&](size_t part)
        {
            std::vector<int32_t> joinedIn(n, -1);
            const std::vector<uint32_t>& found = foundOf[part];
            std::vector<HelperEdge>& edges = edgesOf[part];
            edges.reserve(found.size());
            size_t begin = 0;
            size_t k = fromOf(part);
            for (const size_t end : endOf[part])
            {
                const size_t i = usable[k++];
                const double* p = xyz + 3 * i;
                const int32_t d = first[i];
                for (size_t f = begin; f < end; ++f)
                {
                    const uint32_t j = usable[size_t(found[f])];
                    const int32_t e = first[j];
                    if (e == d)
                        continue;
                    edges.push_back({e, d});
                    if (d == int32_t(i) && e > d && joinedIn[size_t(e)] != d)
                    {
                        joinedIn[size_t(e)] = d;
                        const double* q = xyz + 3 * size_t(j);
                        double sum = 0.0;
                        for (int c = 0; c < 3; ++c)
                            sum += (p[c] - q[c]) * (p[c] - q[c]);
                        joinedOf[part].push_back({e, d, std::sqrt(sum)});
                    }
                }
                begin = end;
            }
            std::vector<uint32_t>().swap(foundOf[part]);
        });

    std::vector<size_t> edgeAt(threads + 1, 0);
    size_t joinedCount = 0;
    for (size_t part = 0; part < threads; ++part)
    {
        edgeAt[part + 1] = edgeAt[part] + edgesOf[part].size();
        joinedCount += joinedOf[part].size();
    }
    built.edges.resize(edgeAt[threads]);
    onParts(
        [&](size_t part)
        {
            std::copy(edgesOf[part].begin(), edgesOf[part].end(),
                      built.edges.begin() + std::ptrdiff_t(edgeAt[part]));
            std::vector<HelperEdge>().swap(edgesOf[part]);
        });

    // The graph's storage filled as one add_edge per joined pair, in order, would fill it:
    // the edges in order, and each vertex's list holding its edges in that order.
    using EdgeList = decltype(g.m_edges);
    using OutEdges = std::remove_reference_t<decltype(g.out_edge_list(Vertex(0)))>;
    using StoredEdge = typename OutEdges::value_type;
    using Weight = typename EdgeList::value_type::property_type;
    EdgeList& list = g.m_edges;
    list.reserve(joinedCount);
    for (std::vector<Joined>& part : joinedOf)
    {
        for (const Joined& joined : part)
            list.emplace_back(Vertex(joined.from), Vertex(joined.to), Weight(joined.weight));
        std::vector<Joined>().swap(part);
    }
    onParts(
        [&](size_t part)
        {
            const Vertex low = Vertex(n * part / threads);
            const Vertex high = Vertex(n * (part + 1) / threads);
            std::vector<uint32_t> degree(high - low, 0);
            for (const auto& edge : list)
                for (const Vertex v : {edge.m_source, edge.m_target})
                    if (v >= low && v < high)
                        ++degree[v - low];
            for (Vertex v = low; v < high; ++v)
                g.out_edge_list(v).reserve(degree[v - low]);
            for (auto at = list.begin(); at != list.end(); ++at)
            {
                if (at->m_source >= low && at->m_source < high)
                    g.out_edge_list(at->m_source).push_back(StoredEdge(at->m_target, at, &list));
                if (at->m_target >= low && at->m_target < high)
                    g.out_edge_list(at->m_target).push_back(StoredEdge(at->m_source, at, &list));
            }
        });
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
