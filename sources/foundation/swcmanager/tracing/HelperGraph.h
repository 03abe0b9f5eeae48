#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace SkeletonTracing
{
// A helper-graph edge as the drawing reads it: the neighbour found (first) and the node
// whose neighbourhood was searched (second), both helper-node indices.
struct HelperEdge
{
    int32_t first = 0;
    int32_t second = 0;
};

// The helper graph of assisted tracing: one vertex per helper node (its index), joined to
// every node within the radius (inclusive) by an edge weighted with their Euclidean
// distance. Nodes at the same place stand for the first of them, so a duplicate is
// joined to nothing and the first takes its neighbours; a node that is not three finite
// coordinates is joined to nothing.
//
// A built graph never changes: searches share it without a lock while a newer one is
// built.
class HelperGraph
{
public:
    struct Built
    {
        std::shared_ptr<const HelperGraph> graph;
        // One per pair found from each of its ends, in the order the nodes were searched
        // (node by node, each neighbourhood in the order of the lattice's cells and,
        // within a cell, of the nodes): every pair twice.
        std::vector<HelperEdge> edges;
        // Nodes that are not three finite coordinates.
        size_t unusable = 0;
    };
    // `progress` (may be null) counts the nodes whose neighbourhood is done. More nodes
    // than a 32-bit index holds build an empty graph.
    static Built Build(const std::vector<std::vector<double>>& nodes, double radius,
                       std::atomic<uint64_t>* progress);
    // The same from the nodes' coordinates laid out flat, three per node (a node that is
    // not three finite numbers given as any triple that is not).
    static Built Build(std::vector<double> coordinates, double radius,
                       std::atomic<uint64_t>* progress);

    ~HelperGraph();
    HelperGraph(const HelperGraph&) = delete;
    HelperGraph& operator=(const HelperGraph&) = delete;

    size_t VertexCount() const;

    // The cheapest path from start to goal by Boost Graph's tree A* search (4-ary heap,
    // vertices queued again instead of decreased, the Euclidean distance to the goal as
    // the heuristic), whose ties between paths of equal cost it decides: the vertices
    // from goal back to start, empty when the goal cannot be reached or an index is not a
    // vertex.
    std::vector<int64_t> ShortestPath(int64_t start, int64_t goal) const;

private:
    HelperGraph();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
} // namespace SkeletonTracing
