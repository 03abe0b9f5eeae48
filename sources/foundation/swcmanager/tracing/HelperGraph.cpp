#include "foundation/swcmanager/tracing/HelperGraph.h"

#include "foundation/swcmanager/tracing/detail/CellLattice.h"
#include "foundation/swcmanager/tracing/detail/HelperAdjacency.h"

#include <algorithm>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace SkeletonTracing
{
namespace
{
using Graph = HelperAdjacency;
using Vertex = Graph::vertex_descriptor;

// The squared distance of two places, summed in one order, so that a pair measured from
// either end (the squares of opposite differences being equal) gets the same bits.
inline double SquaredDistance(const double* p, const double* q)
{
    const double d0 = q[0] - p[0], d1 = q[1] - p[1], d2 = q[2] - p[2];
    double sum = 0.0;
    sum += d0 * d0;
    sum += d1 * d1;
    sum += d2 * d2;
    return sum;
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
    return m_impl->graph.VertexCount();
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

    // Every step runs on a few threads, each over a stretch of the nodes sorted by cell,
    // and keeps the order a single pass over the nodes would give.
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
    // searches from a stretch of the cells, whose nodes lie close together, and keeps
    // its finds as places among the sorted nodes, so that what is read of a find later
    // (coordinates, first node) lies close together too.
    std::vector<int32_t> first(n, -1);
    std::vector<std::vector<uint32_t>> foundOf(threads);
    std::vector<uint32_t> foundAt(sorted.size()); // finds per sorted node
    std::vector<uint32_t> joinsAt(sorted.size()); // of those, the finds of other places
    std::vector<size_t> placeFrom(threads + 1, sorted.size());
    std::vector<size_t> drawnOf(threads, 0); // finds that join two places
    onParts(
        [&](size_t part)
        {
            // Filled apart and handed over at the end: the lists' ends lie side by side,
            // and a push onto one moves a line of memory another thread writes too.
            std::vector<uint32_t> mine;
            size_t samePlace = 0;
            const size_t cellFrom = lattice.CellAtNode(sorted.size() * part / threads);
            const size_t cellTo = lattice.CellAtNode(sorted.size() * (part + 1) / threads);
            placeFrom[part] = lattice.CellBegin(cellFrom);
            CellLattice::Rows rows;
            for (size_t cell = cellFrom; cell < cellTo; ++cell)
            {
                const size_t rowCount = lattice.NeighbourRows(cell, rows);
                for (size_t at = lattice.CellBegin(cell); at < lattice.CellBegin(cell + 1); ++at)
                {
                    const uint32_t i = sorted[at];
                    const double* p = near + 3 * at;
                    const size_t begin = mine.size();
                    size_t here = 0;
                    uint32_t lowest = i;
                    for (size_t r = 0; r < rowCount; ++r)
                        for (size_t b = rows[r].first; b < rows[r].second; ++b)
                        {
                            const double* q = near + 3 * b;
                            const double sum = SquaredDistance(p, q);
                            if (!(sum <= r2))
                                continue;
                            mine.push_back(uint32_t(b));
                            if (sum == 0.0 && q[0] == p[0] && q[1] == p[1] && q[2] == p[2])
                            {
                                ++here;
                                lowest = std::min(lowest, sorted[b]);
                            }
                        }
                    foundAt[at] = uint32_t(mine.size() - begin);
                    joinsAt[at] = uint32_t(mine.size() - begin - here);
                    samePlace += here;
                    first[i] = int32_t(lowest);
                }
                // Counted a cell at a time: one shared counter touched per node would
                // bounce between the threads' caches.
                if (progress)
                    progress->fetch_add(lattice.CellBegin(cell + 1) - lattice.CellBegin(cell),
                                        std::memory_order_relaxed);
            }
            drawnOf[part] = mine.size() - samePlace;
            foundOf[part] = std::move(mine);
        });
    if (progress)
        progress->fetch_add(n - usable.size(), std::memory_order_relaxed);

    // Each pair is found from both of its ends and, through duplicates, maybe more
    // often: the drawing's list keeps every find, the graph the first (later finds would
    // relax nothing, having the same weight, and only slow the search down).
    //
    // The drawing's list holds the finds node by node in the nodes' order; a vertex's
    // row lists its neighbours as one add_edge per pair, node by node, would leave them
    // in an undirected adjacency list: first the lower neighbours (each pair added from
    // its lower end, so in increasing order), then the higher ones in the order of the
    // vertex's own finds. The finds are symmetric (the same squared differences from
    // either end, the same cells around), so each first node's finds name all its
    // neighbours, and a node's part of either list comes from its own finds alone. Two
    // passes over each thread's finds in the order they were made: one counts each
    // node's part (unless the search has counted it already), the other writes it where
    // the counts place it.
    //
    // A find names its place's first node, with the top bit set where that place holds
    // more than one node: only such finds can name a neighbour twice.
    HelperAdjacency& g = impl.graph;
    constexpr uint32_t kShared = uint32_t(1) << 31;
    std::vector<uint32_t> firstAt(sorted.size());
    bool anyShared = false;
    {
        std::vector<uint8_t> shared(n, 0);
        for (const uint32_t i : usable)
            if (first[i] != int32_t(i))
            {
                shared[i] = 1;
                shared[size_t(first[i])] = 1;
                anyShared = true;
            }
        for (size_t at = 0; at < sorted.size(); ++at)
            firstAt[at] = uint32_t(first[sorted[at]]) | (shared[sorted[at]] ? kShared : 0);
    }
    // Calls edge(e, d) for each find that joins two places, and join(e, at, b) for its
    // first find of each neighbour if the node is the first at its place, then done(i,
    // at) after each node.
    auto walk = [&](size_t part, std::vector<int32_t>& joinedIn, const auto& edge, const auto& join,
                    const auto& done)
    {
        const uint32_t* found = foundOf[part].data();
        for (size_t at = placeFrom[part]; at < placeFrom[part + 1]; ++at)
        {
            const size_t i = sorted[at];
            const int32_t d = int32_t(firstAt[at] & ~kShared);
            const bool joins = d == int32_t(i);
            const uint32_t* end = found + foundAt[at];
            for (; found < end; ++found)
            {
                const uint32_t code = firstAt[*found];
                const int32_t e = int32_t(code & ~kShared);
                if (e == d)
                    continue;
                edge(e, d);
                if (!joins)
                    continue;
                if (code & kShared)
                {
                    if (joinedIn[size_t(e)] == d)
                        continue;
                    joinedIn[size_t(e)] = d;
                }
                join(e, at, *found);
            }
            done(i, at);
        }
    };
    // The drawing's list is laid out while its parts are counted: its first touch of
    // fresh memory is most of its cost. The rows are first touched as they are filled,
    // each by the thread that fills it.
    size_t drawn = 0;
    for (const size_t count : drawnOf)
        drawn += count;
    std::thread layOut;
    if (threads > 1)
        layOut = std::thread([&] { built.edges.resize(drawn); });
    else
        built.edges.resize(drawn);
    // Each node's part of the drawing's list and its row: counted, then where they begin.
    struct Start
    {
        uint64_t edge;
        uint64_t row;
    };
    std::vector<Start> startOf(n + 1, Start{0, 0});
    std::vector<std::vector<int32_t>> joinedInOf(threads);
    onParts(
        [&](size_t part)
        {
            // Where no place holds two nodes, every node is the first at its place and
            // each of its finds of another place names a neighbour of its own.
            if (!anyShared)
            {
                for (size_t at = placeFrom[part]; at < placeFrom[part + 1]; ++at)
                    startOf[sorted[at] + 1] = {joinsAt[at], joinsAt[at]};
                return;
            }
            joinedInOf[part].assign(n, -1);
            uint64_t edges = 0, joined = 0;
            walk(
                part, joinedInOf[part], [&](int32_t, int32_t) { ++edges; },
                [&](int32_t, size_t, size_t) { ++joined; },
                [&](size_t i, size_t) {
                    startOf[i + 1] = {std::exchange(edges, 0), std::exchange(joined, 0)};
                });
        });
    g.rowStart.resize(n + 1);
    g.rowStart[0] = 0;
    for (size_t v = 0; v < n; ++v)
    {
        startOf[v + 1].edge += startOf[v].edge;
        startOf[v + 1].row += startOf[v].row;
        g.rowStart[v + 1] = startOf[v + 1].row;
    }
    g.neighbour.reset(new uint32_t[g.rowStart[n]]);
    g.weight.reset(new double[g.rowStart[n]]);
    if (layOut.joinable())
        layOut.join();
    onParts(
        [&](size_t part)
        {
            std::vector<int32_t>& joinedIn = joinedInOf[part];
            std::fill(joinedIn.begin(), joinedIn.end(), -1);
            using Joined = std::pair<uint32_t, double>;
            std::vector<Joined> lower, higher;
            const size_t last = placeFrom[part + 1];
            HelperEdge* edge = placeFrom[part] < last
                                   ? built.edges.data() + startOf[sorted[placeFrom[part]]].edge
                                   : nullptr;
            walk(
                part, joinedIn,
                [&](int32_t e, int32_t d) {
                    *edge++ = {e, d};
                },
                [&](int32_t e, size_t at, size_t b)
                {
                    // The weight as the search measured the pair: the same from either end.
                    const double weight = std::sqrt(SquaredDistance(near + 3 * at, near + 3 * b));
                    (uint32_t(e) < sorted[at] ? lower : higher).push_back({uint32_t(e), weight});
                },
                [&](size_t i, size_t at)
                {
                    std::sort(lower.begin(), lower.end(),
                              [](const Joined& a, const Joined& b) { return a.first < b.first; });
                    uint64_t row = startOf[i].row;
                    for (const std::vector<Joined>* side : {&lower, &higher})
                        for (const Joined& joined : *side)
                        {
                            g.neighbour[row] = joined.first;
                            g.weight[row] = joined.second;
                            ++row;
                        }
                    lower.clear();
                    higher.clear();
                    // The nodes' parts lie in the nodes' order, not in the order they
                    // are walked: where the next ones go is fetched ahead.
                    if (at + 16 < last)
                        __builtin_prefetch(&startOf[sorted[at + 16]]);
                    if (at + 1 < last)
                    {
                        const size_t next = sorted[at + 1];
                        edge = built.edges.data() + startOf[next].edge;
                        if (at + 8 < last)
                        {
                            const Start ahead = startOf[sorted[at + 8]];
                            __builtin_prefetch(built.edges.data() + ahead.edge, 1);
                            __builtin_prefetch(g.neighbour.get() + ahead.row, 1);
                            __builtin_prefetch(g.weight.get() + ahead.row, 1);
                        }
                    }
                });
            std::vector<int32_t>().swap(joinedIn);
        });
    return built;
}

std::vector<int64_t> HelperGraph::ShortestPath(int64_t start, int64_t goal) const
{
    const Graph& g = m_impl->graph;
    const size_t n = g.VertexCount();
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
                                 distance.data(), HelperWeights{g.weight.get()},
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
