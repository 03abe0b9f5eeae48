#pragma once
#include <boost/graph/graph_traits.hpp>
#include <boost/iterator/counting_iterator.hpp>
#include <boost/iterator/iterator_facade.hpp>
#include <boost/property_map/property_map.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace SkeletonTracing
{
// The helper graph's storage: each vertex's neighbours, and the weights of the edges to
// them, in one stretch of two flat arrays (compressed rows), so that a graph of a
// million edges is three allocations filled in place rather than a list per vertex.
// Boost Graph's searches read it as an undirected graph: an edge seen from one end is
// the row entry of that end, and the other end's row holds the same weight. A search
// relaxes edges in both directions as it would over an undirected adjacency list, so a
// row in the order that list would hold gives the same paths, ties included.
struct HelperAdjacency
{
    using vertex_descriptor = size_t;
    struct edge_descriptor
    {
        size_t source = 0;
        size_t at = 0; // the entry in the source's row
        bool operator==(const edge_descriptor& other) const = default;
    };
    using directed_category = boost::undirected_tag;
    using edge_parallel_category = boost::disallow_parallel_edge_tag;
    struct traversal_category : boost::incidence_graph_tag, boost::vertex_list_graph_tag
    {
    };
    using vertices_size_type = size_t;
    using edges_size_type = size_t;
    using degree_size_type = size_t;
    using vertex_iterator = boost::counting_iterator<size_t>;

    class out_edge_iterator
        : public boost::iterator_facade<out_edge_iterator, edge_descriptor,
                                        boost::random_access_traversal_tag, edge_descriptor>
    {
    public:
        out_edge_iterator() = default;
        out_edge_iterator(size_t source, size_t at) : m_edge{source, at} {}

    private:
        friend class boost::iterator_core_access;
        edge_descriptor dereference() const { return m_edge; }
        bool equal(const out_edge_iterator& other) const { return m_edge.at == other.m_edge.at; }
        void increment() { ++m_edge.at; }
        void decrement() { --m_edge.at; }
        void advance(std::ptrdiff_t n) { m_edge.at = size_t(std::ptrdiff_t(m_edge.at) + n); }
        std::ptrdiff_t distance_to(const out_edge_iterator& other) const
        {
            return std::ptrdiff_t(other.m_edge.at) - std::ptrdiff_t(m_edge.at);
        }
        edge_descriptor m_edge;
    };

    // Vertex v's row is [rowStart[v], rowStart[v + 1]); rowStart has a vertex count + 1
    // entries (one for an empty graph). The rows are left unset until filled, so that
    // each part is first touched by the thread that fills it.
    std::vector<uint64_t> rowStart = std::vector<uint64_t>(1, 0);
    std::unique_ptr<uint32_t[]> neighbour;
    std::unique_ptr<double[]> weight;

    size_t VertexCount() const { return rowStart.size() - 1; }
};

// The edges' weights, as a search reads them.
struct HelperWeights
{
    using key_type = HelperAdjacency::edge_descriptor;
    using value_type = double;
    using reference = double;
    using category = boost::readable_property_map_tag;
    const double* weight = nullptr;
};

inline double get(const HelperWeights& weights, const HelperAdjacency::edge_descriptor& e)
{
    return weights.weight[e.at];
}

inline std::pair<HelperAdjacency::vertex_iterator, HelperAdjacency::vertex_iterator>
vertices(const HelperAdjacency& g)
{
    return {HelperAdjacency::vertex_iterator(0), HelperAdjacency::vertex_iterator(g.VertexCount())};
}

inline size_t num_vertices(const HelperAdjacency& g)
{
    return g.VertexCount();
}

inline std::pair<HelperAdjacency::out_edge_iterator, HelperAdjacency::out_edge_iterator>
out_edges(size_t v, const HelperAdjacency& g)
{
    return {HelperAdjacency::out_edge_iterator(v, size_t(g.rowStart[v])),
            HelperAdjacency::out_edge_iterator(v, size_t(g.rowStart[v + 1]))};
}

inline size_t out_degree(size_t v, const HelperAdjacency& g)
{
    return size_t(g.rowStart[v + 1] - g.rowStart[v]);
}

inline size_t source(const HelperAdjacency::edge_descriptor& e, const HelperAdjacency&)
{
    return e.source;
}

inline size_t target(const HelperAdjacency::edge_descriptor& e, const HelperAdjacency& g)
{
    return size_t(g.neighbour[e.at]);
}
} // namespace SkeletonTracing
