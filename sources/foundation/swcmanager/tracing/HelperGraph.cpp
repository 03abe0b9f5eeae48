#include "foundation/swcmanager/tracing/HelperGraph.h"

#include "foundation/swcmanager/tracing/detail/CellLattice.h"

#include <algorithm>
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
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

    // The neighbourhoods come from a lattice of cubic cells at least the radius wide: a
    // node's neighbours lie in its own cell or the 26 around it. The nodes are sorted by
    // cell, so that the cells of one row along x are one run of the sorted nodes.
    const CellLattice lattice(xyz, usable, radius);
    const std::vector<uint32_t>& sorted = lattice.Nodes();
    const double* near = lattice.Coordinates();
    const double r2 = radius * radius;

    // The neighbourhoods, kept per node, and for each node the first node at its place:
    // what an edge names in place of a node's duplicates. The node is in its own
    // neighbourhood (at distance 0), and so is every node at its place. Each thread
    // searches from a stretch of the cells, whose nodes lie close together.
    struct Span
    {
        uint64_t begin;
        uint32_t count;
        uint32_t part;
    };
    std::vector<int32_t> first(n, -1);
    std::vector<std::vector<uint32_t>> foundOf(threads);
    std::vector<Span> spanOf(n);
    onParts(
        [&](size_t part)
        {
            // Filled apart and handed over at the end: the lists' ends lie side by side,
            // and a push onto one moves a line of memory another thread writes too.
            std::vector<uint32_t> mine;
            const size_t cellFrom = lattice.CellAtNode(sorted.size() * part / threads);
            const size_t cellTo = lattice.CellAtNode(sorted.size() * (part + 1) / threads);
            CellLattice::Rows rows;
            for (size_t cell = cellFrom; cell < cellTo; ++cell)
            {
                const size_t rowCount = lattice.NeighbourRows(cell, rows);
                for (size_t at = lattice.CellBegin(cell); at < lattice.CellBegin(cell + 1); ++at)
                {
                    const uint32_t i = sorted[at];
                    const double* p = near + 3 * at;
                    const size_t begin = mine.size();
                    uint32_t lowest = i;
                    for (size_t r = 0; r < rowCount; ++r)
                        for (size_t b = rows[r].first; b < rows[r].second; ++b)
                        {
                            const double* q = near + 3 * b;
                            const double d0 = q[0] - p[0], d1 = q[1] - p[1], d2 = q[2] - p[2];
                            double sum = 0.0;
                            sum += d0 * d0;
                            sum += d1 * d1;
                            sum += d2 * d2;
                            if (!(sum <= r2))
                                continue;
                            const uint32_t j = sorted[b];
                            mine.push_back(j);
                            if (j < lowest && sum == 0.0 && q[0] == p[0] && q[1] == p[1] &&
                                q[2] == p[2])
                                lowest = j;
                        }
                    spanOf[i] = {begin, uint32_t(mine.size() - begin), uint32_t(part)};
                    first[i] = int32_t(lowest);
                }
                // Counted a cell at a time: one shared counter touched per node would
                // bounce between the threads' caches.
                if (progress)
                    progress->fetch_add(lattice.CellBegin(cell + 1) - lattice.CellBegin(cell),
                                        std::memory_order_relaxed);
            }
            foundOf[part] = std::move(mine);
        });
    if (progress)
        progress->fetch_add(n - usable.size(), std::memory_order_relaxed);

    // Each pair is found from both of its ends and, through duplicates, maybe more
    // often: the drawing's list keeps every find, the graph the first (later finds would
    // relax nothing, having the same weight, and only slow the search down).
    // Two passes over each stretch's finds: one counts what it adds, the other writes it
    // in place, so that every stretch fills its own part of both lists.
    using EdgeList = decltype(g.m_edges);
    using OutEdges = std::remove_reference_t<decltype(g.out_edge_list(Vertex(0)))>;
    using StoredEdge = typename OutEdges::value_type;
    using Weight = typename EdgeList::value_type::property_type;
    EdgeList& list = g.m_edges;
    std::vector<size_t> edgeAt(threads + 1, 0);
    std::vector<size_t> joinedAt(threads + 1, 0);
    auto walk = [&](size_t part, std::vector<int32_t>& joinedIn, const auto& edge, const auto& join)
    {
        for (size_t k = fromOf(part); k < fromOf(part + 1); ++k)
        {
            const size_t i = usable[k];
            const int32_t d = first[i];
            const Span span = spanOf[i];
            const uint32_t* found = foundOf[span.part].data() + span.begin;
            for (size_t f = 0; f < span.count; ++f)
            {
                const uint32_t j = found[f];
                const int32_t e = first[j];
                if (e == d)
                    continue;
                edge(e, d);
                if (d == int32_t(i) && e > d && joinedIn[size_t(e)] != d)
                {
                    joinedIn[size_t(e)] = d;
                    join(e, d, i, j);
                }
            }
        }
    };
    std::vector<std::vector<int32_t>> joinedInOf(threads);
    onParts(
        [&](size_t part)
        {
            joinedInOf[part].assign(n, -1);
            size_t edges = 0, joined = 0;
            walk(
                part, joinedInOf[part], [&](int32_t, int32_t) { ++edges; },
                [&](int32_t, int32_t, size_t, size_t) { ++joined; });
            edgeAt[part + 1] = edges;
            joinedAt[part + 1] = joined;
        });
    for (size_t part = 0; part < threads; ++part)
    {
        edgeAt[part + 1] += edgeAt[part];
        joinedAt[part + 1] += joinedAt[part];
    }
    // The two lists are laid out side by side: their first touch of fresh memory is
    // most of their cost.
    auto layOut = [&](size_t which)
    {
        if (which == 0)
            built.edges.resize(edgeAt[threads]);
        else
            list.resize(joinedAt[threads],
                        typename EdgeList::value_type(Vertex(0), Vertex(0), Weight(0.0)));
    };
    if (threads > 1)
    {
        std::thread edges(layOut, size_t(0));
        layOut(1);
        edges.join();
    }
    else
    {
        layOut(0);
        layOut(1);
    }
    onParts(
        [&](size_t part)
        {
            std::vector<int32_t>& joinedIn = joinedInOf[part];
            std::fill(joinedIn.begin(), joinedIn.end(), -1);
            HelperEdge* edge = built.edges.data() + edgeAt[part];
            auto joined = list.begin() + std::ptrdiff_t(joinedAt[part]);
            walk(
                part, joinedIn,
                [&](int32_t e, int32_t d) {
                    *edge++ = {e, d};
                },
                [&](int32_t e, int32_t d, size_t i, size_t j)
                {
                    const double* p = xyz + 3 * i;
                    const double* q = xyz + 3 * j;
                    double sum = 0.0;
                    for (int c = 0; c < 3; ++c)
                        sum += (p[c] - q[c]) * (p[c] - q[c]);
                    *joined++ =
                        typename EdgeList::value_type(Vertex(e), Vertex(d), Weight(std::sqrt(sum)));
                });
            std::vector<int32_t>().swap(joinedIn);
        });

    foundOf.clear();
    std::vector<Span>().swap(spanOf);

    // Each vertex's list holds its edges in the list's order, as one add_edge per joined
    // pair would leave it.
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
