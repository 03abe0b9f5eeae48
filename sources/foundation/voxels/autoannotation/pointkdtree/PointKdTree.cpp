#include "foundation/voxels/autoannotation/pointkdtree/PointKdTree.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace
{
// Ascending, numbers before every coordinate that is not one, so that the median
// selection sees a strict weak order whatever the input holds.
bool Before(double a, double b)
{
    return a < b || (!std::isnan(a) && std::isnan(b));
}

struct Range
{
    size_t at;
    size_t count;
    size_t level;
};
} // namespace

PointKdTree::PointKdTree(const std::vector<std::vector<double>>& points)
{
    if (points.empty())
        return;
    m_dimension = points.front().size();
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i].size() != m_dimension)
            throw std::out_of_range("PointKdTree: point " + std::to_string(i) + " has " +
                                    std::to_string(points[i].size()) + " coordinates, point 0 " +
                                    std::to_string(m_dimension));
    if (m_dimension == 0)
        return;
    if (points.size() > size_t(UINT32_MAX))
        throw std::out_of_range("PointKdTree: more points than a tree holds");
    std::vector<double> coordinates;
    coordinates.reserve(points.size() * m_dimension);
    for (const std::vector<double>& p : points)
        coordinates.insert(coordinates.end(), p.begin(), p.end());
    std::vector<uint32_t> order(points.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    m_coordinates.resize(coordinates.size());
    m_index.resize(points.size());
    Build(order, coordinates);
    m_nodeOf.resize(points.size());
    for (size_t at = 0; at < m_index.size(); ++at)
        m_nodeOf[size_t(m_index[at])] = uint32_t(at);
}

void PointKdTree::Build(std::vector<uint32_t>& order, const std::vector<double>& coordinates)
{
    // Ranges wait on a stack: the tree's depth is only logarithmic, but this keeps the
    // build free of recursion limits for any input.
    struct Pending
    {
        size_t first, count, level, at;
    };
    std::vector<Pending> pending{{0, order.size(), 0, 0}};
    const size_t d = m_dimension;
    while (!pending.empty())
    {
        const Pending p = pending.back();
        pending.pop_back();
        const auto begin = order.begin() + std::ptrdiff_t(p.first);
        const size_t half = p.count / 2;
        if (p.count > 1)
            std::nth_element(
                begin, begin + std::ptrdiff_t(half), begin + std::ptrdiff_t(p.count),
                [&](uint32_t a, uint32_t b)
                { return Before(coordinates[a * d + p.level], coordinates[b * d + p.level]); });
        const uint32_t median = order[p.first + half];
        std::copy_n(coordinates.begin() + std::ptrdiff_t(median * d), d,
                    m_coordinates.begin() + std::ptrdiff_t(p.at * d));
        m_index[p.at] = median;
        const size_t next = (p.level + 1) % d;
        const size_t after = p.count - half - 1;
        if (after > 0)
            pending.push_back({p.first + half + 1, after, next, p.at + 1 + half});
        if (half > 0)
            pending.push_back({p.first, half, next, p.at + 1});
    }
}

void PointKdTree::CheckQuery(const std::vector<double>& query) const
{
    if (!m_index.empty() && query.size() != m_dimension)
        throw std::out_of_range("PointKdTree: a query of " + std::to_string(query.size()) +
                                " coordinates in a tree of " + std::to_string(m_dimension));
}

void PointKdTree::RadiusIndices(const double* query, double radius,
                                std::vector<uint64_t>& out) const
{
    out.clear();
    if (m_index.empty())
        return;
    const size_t d = m_dimension;
    const double r2 = radius * radius;
    // Pre-order ranges still to search, the next on top: a node's far side is pushed
    // before its near side, so that the answer keeps the order of a recursive search.
    Range stack[128];
    size_t depth = 0;
    stack[depth++] = {0, m_index.size(), 0};
    while (depth > 0)
    {
        const Range range = stack[--depth];
        const double* node = &m_coordinates[range.at * d];
        double d2 = 0.0;
        for (size_t k = 0; k < d; ++k)
        {
            const double delta = node[k] - query[k];
            d2 += delta * delta;
        }
        if (d2 <= r2)
            out.push_back(m_index[range.at]);
        const double dx = node[range.level] - query[range.level];
        const size_t half = range.count / 2;
        const size_t after = range.count - half - 1;
        const size_t next = range.level + 1 == d ? 0 : range.level + 1;
        const Range left{range.at + 1, half, next};
        const Range right{range.at + 1 + half, after, next};
        const Range& nearSide = dx > 0.0 ? left : right;
        const Range& farSide = dx > 0.0 ? right : left;
        // The far side holds points on the split plane too, which may lie exactly at the
        // radius: it is searched unless the plane is farther than the radius. A split
        // coordinate that is no number tells nothing about either side.
        if (farSide.count > 0 && !(dx * dx > r2))
            stack[depth++] = farSide;
        if (nearSide.count > 0)
            stack[depth++] = nearSide;
    }
}

std::vector<uint64_t> PointKdTree::RadiusIndices(const std::vector<double>& query,
                                                 double radius) const
{
    CheckQuery(query);
    std::vector<uint64_t> out;
    RadiusIndices(query.data(), radius, out);
    return out;
}

std::vector<std::vector<double>> PointKdTree::RadiusPoints(const std::vector<double>& query,
                                                           double radius) const
{
    CheckQuery(query);
    std::vector<uint64_t> indices;
    RadiusIndices(query.data(), radius, indices);
    std::vector<std::vector<double>> points;
    points.reserve(indices.size());
    for (const uint64_t i : indices)
    {
        const double* node = &m_coordinates[size_t(m_nodeOf[size_t(i)]) * m_dimension];
        points.emplace_back(node, node + m_dimension);
    }
    return points;
}
