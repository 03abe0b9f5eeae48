#include "foundation/voxels/autoannotation/pointkdtree/PointKdTree.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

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

// The search of three-dimensional points, which prunes a side by the box its ancestors'
// planes bound it to, not only by its own plane. Each side keeps, per axis, the distance
// from the query to the nearest plane that bounds it; their squares summed in the order
// the points' distances are summed can only be at most the squared distance of any point
// of the side (rounding is monotonic), so no point within the radius is ever pruned and
// the answer and its order stay those of the plain search.
void RadiusIndices3(const double* coordinates, const uint64_t* index, size_t count,
                    const double* query, double r2, std::vector<uint64_t>& out)
{
    struct Side
    {
        uint32_t at;
        uint32_t count;
        uint32_t level;
        double offset[3];
    };
    Side stack[128];
    size_t depth = 0;
    // The near side is searched next without a stop on the stack, the far side after it.
    Side side{0, uint32_t(count), 0, {0.0, 0.0, 0.0}};
    for (;;)
    {
        const double* node = coordinates + size_t(side.at) * 3;
        const double dx0 = node[0] - query[0];
        const double dx1 = node[1] - query[1];
        const double dx2 = node[2] - query[2];
        double d2 = 0.0;
        d2 += dx0 * dx0;
        d2 += dx1 * dx1;
        d2 += dx2 * dx2;
        if (d2 <= r2)
            out.push_back(index[side.at]);
        const uint32_t level = side.level;
        const double dx = level == 0 ? dx0 : level == 1 ? dx1 : dx2;
        const uint32_t half = side.count / 2;
        const uint32_t after = side.count - half - 1;
        const uint32_t next = level == 2 ? 0 : level + 1;
        const bool leftIsNear = dx > 0.0;
        const uint32_t farCount = leftIsNear ? after : half;
        if (farCount > 0)
        {
            Side& far = stack[depth];
            far.at = leftIsNear ? side.at + 1 + half : side.at + 1;
            far.count = farCount;
            far.level = next;
            far.offset[0] = side.offset[0];
            far.offset[1] = side.offset[1];
            far.offset[2] = side.offset[2];
            // A split coordinate that is no number bounds nothing: the offset stays.
            far.offset[level] = std::max(far.offset[level], std::fabs(dx));
            double bound = 0.0;
            bound += far.offset[0] * far.offset[0];
            bound += far.offset[1] * far.offset[1];
            bound += far.offset[2] * far.offset[2];
            if (!(bound > r2))
                ++depth;
        }
        const uint32_t nearCount = leftIsNear ? half : after;
        if (nearCount > 0)
        {
            side.at = leftIsNear ? side.at + 1 : side.at + 1 + half;
            side.count = nearCount;
            side.level = next;
        }
        else if (depth > 0)
            side = stack[--depth];
        else
            return;
    }
}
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
    Init(coordinates.data(), points.size());
}

PointKdTree::PointKdTree(const double* coordinates, size_t count, size_t dimension)
{
    if (count == 0 || dimension == 0)
        return;
    if (count > size_t(UINT32_MAX))
        throw std::out_of_range("PointKdTree: more points than a tree holds");
    m_dimension = dimension;
    Init(coordinates, count);
}

void PointKdTree::Init(const double* coordinates, size_t count)
{
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = uint32_t(i);
    m_coordinates.resize(count * m_dimension);
    m_index.resize(count);
    // Large sets split their top two levels on this thread and build the four ranges
    // below on their own: the ranges are disjoint in the order and in the nodes.
    Build(order, coordinates, {0, count, 0, 0}, count >= kThreadedBuild ? 2 : 0);
    m_nodeOf.resize(count);
    for (size_t at = 0; at < m_index.size(); ++at)
        m_nodeOf[size_t(m_index[at])] = uint32_t(at);
}

size_t PointKdTree::Place(std::vector<uint32_t>& order, const double* coordinates, const Pending& p)
{
    const size_t d = m_dimension;
    const auto begin = order.begin() + std::ptrdiff_t(p.first);
    const size_t half = p.count / 2;
    if (p.count > 1)
        std::nth_element(begin, begin + std::ptrdiff_t(half), begin + std::ptrdiff_t(p.count),
                         [&](uint32_t a, uint32_t b) {
                             return Before(coordinates[size_t(a) * d + p.level],
                                           coordinates[size_t(b) * d + p.level]);
                         });
    const uint32_t median = order[p.first + half];
    std::copy_n(coordinates + size_t(median) * d, d,
                m_coordinates.begin() + std::ptrdiff_t(p.at * d));
    m_index[p.at] = median;
    return half;
}

void PointKdTree::Build(std::vector<uint32_t>& order, const double* coordinates, Pending root,
                        int threadedLevels)
{
    const size_t d = m_dimension;
    if (threadedLevels > 0 && root.count > 2)
    {
        const size_t half = Place(order, coordinates, root);
        const size_t next = (root.level + 1) % d;
        const Pending left{root.first, half, next, root.at + 1};
        const Pending right{root.first + half + 1, root.count - half - 1, next, root.at + 1 + half};
        std::thread other;
        try
        {
            other = std::thread([&] { Build(order, coordinates, right, threadedLevels - 1); });
        }
        catch (const std::system_error&)
        {
            Build(order, coordinates, right, 0);
        }
        Build(order, coordinates, left, threadedLevels - 1);
        if (other.joinable())
            other.join();
        return;
    }
    // Ranges wait on a stack: the tree's depth is only logarithmic, but this keeps the
    // build free of recursion limits for any input.
    std::vector<Pending> pending{root};
    while (!pending.empty())
    {
        const Pending p = pending.back();
        pending.pop_back();
        const size_t half = Place(order, coordinates, p);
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
    if (d == 3)
    {
        RadiusIndices3(m_coordinates.data(), m_index.data(), m_index.size(), query, r2, out);
        return;
    }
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
