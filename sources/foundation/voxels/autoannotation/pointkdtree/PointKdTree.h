#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Every point of a fixed set within a radius of a query point, the set given as vectors of
// doubles of one dimension:
//
//   PointKdTree tree(points);                          // points[i] is numbered i
//   std::vector<uint64_t> near = tree.RadiusIndices({1.0, 2.0, 3.0}, 0.5);
//
// A point is returned when its squared distance to the query is at most the squared
// radius, so one at exactly the radius is, and so is the query itself when it is one of
// the points. Answers come in the tree's order: a split point, then its neighbours on the
// query's side of the split, then those on the far side (searched unless the split plane
// lies farther than the radius: points on the plane belong to either side, and one at
// exactly the radius must not be missed). The tree splits at the median of each range on axis
// depth mod dimension; among points with equal coordinates the order is unspecified.
// Coordinates that are not numbers keep the tree sound (such a point is never returned).
//
// Points of unequal dimension, and a query of another dimension than the points, throw
// std::out_of_range. An empty set, or one of empty points, answers nothing.
class PointKdTree
{
public:
    PointKdTree() = default;
    explicit PointKdTree(const std::vector<std::vector<double>>& points);
    // The same tree over `count` points of `dimension` coordinates each, stored one after
    // another (point i at coordinates + i * dimension), for callers that hold them flat.
    PointKdTree(const double* coordinates, size_t count, size_t dimension);

    size_t Size() const { return m_index.size(); }
    size_t Dimension() const { return m_dimension; }
    // The number of the point at a node of the tree's pre-order (node < Size()): points of
    // nearby nodes lie close together, so queries from them in that order share branches.
    uint64_t PointAt(size_t node) const { return m_index[node]; }

    std::vector<uint64_t> RadiusIndices(const std::vector<double>& query, double radius) const;
    // The same neighbourhood as points, in the same order.
    std::vector<std::vector<double>> RadiusPoints(const std::vector<double>& query,
                                                  double radius) const;
    // RadiusIndices into `out` (emptied first), for callers that query many times; `query`
    // holds Dimension() coordinates.
    void RadiusIndices(const double* query, double radius, std::vector<uint64_t>& out) const;

private:
    // A range of the order to build at node `at`, split on axis `level`.
    struct Pending
    {
        size_t first, count, level, at;
    };
    // Sets of at least this many points are built on a few threads.
    static constexpr size_t kThreadedBuild = 65536;

    void Init(const double* coordinates, size_t count);
    // The median of the range placed at its node; returns how many points precede it.
    size_t Place(std::vector<uint32_t>& order, const double* coordinates, const Pending& p);
    void Build(std::vector<uint32_t>& order, const double* coordinates, Pending root,
               int threadedLevels);
    void CheckQuery(const std::vector<double>& query) const;

    size_t m_dimension = 0;
    // The nodes in pre-order: a node of a range of n points sits at some position p, the
    // n / 2 points before the median follow it, then the n - n / 2 - 1 after it, so that
    // children are found by arithmetic instead of pointers.
    std::vector<double> m_coordinates;
    std::vector<uint64_t> m_index;
    // By point number: its node.
    std::vector<uint32_t> m_nodeOf;
};
