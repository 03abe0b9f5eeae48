#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace SkeletonTracing
{
// Nodes sorted into a lattice of cubic cells at least `radius` wide, for finding every
// node within the radius of another: those lie in the node's own cell or the 26 around
// it. Cells are numbered with x varying fastest, so the three cells of a row along x are
// one run of the sorted nodes, and only the occupied cells are kept.
//
// The width is widened a little beyond the radius so that rounding in a cell's number
// never puts two nodes within the radius two cells apart, and further when the cloud is
// so wide against the radius that the cell numbers would not fit 63 bits.
class CellLattice
{
public:
    // Up to nine runs of sorted nodes: [first, second).
    using Rows = std::array<std::pair<size_t, size_t>, 9>;

    // `nodes` names the nodes (three finite coordinates each at xyz + 3 * node).
    CellLattice(const double* xyz, const std::vector<uint32_t>& nodes, double radius);

    // The nodes, cell by cell, and their coordinates in that order (three each), so that
    // a row's nodes are read from one stretch of memory.
    const std::vector<uint32_t>& Nodes() const { return m_sorted; }
    const double* Coordinates() const { return m_xyz.data(); }
    size_t CellCount() const { return m_cellKey.size(); }
    // Where a cell's nodes begin in Nodes() (cell <= CellCount()).
    size_t CellBegin(size_t cell) const { return m_cellBegin[cell]; }
    // The first cell that begins at or after the sorted position `at`.
    size_t CellAtNode(size_t at) const;
    // The runs of nodes in the cell's own row and the eight rows beside it; returns how
    // many of `rows` are filled.
    size_t NeighbourRows(size_t cell, Rows& rows) const;

private:
    std::array<uint64_t, 3> m_extent{}; // cells along x, y and z
    std::vector<uint32_t> m_sorted;
    std::vector<double> m_xyz;
    std::vector<uint64_t> m_cellKey; // by occupied cell, increasing
    std::vector<size_t> m_cellBegin; // by occupied cell, and one past the last
    // By cell, occupied or not, and one past the last: where its run of sorted nodes
    // begins. Kept only where the cells are not many more than the nodes.
    std::vector<size_t> m_runBegin;
};
} // namespace SkeletonTracing
