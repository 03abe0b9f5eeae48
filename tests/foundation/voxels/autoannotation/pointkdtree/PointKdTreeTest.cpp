#include "foundation/voxels/autoannotation/pointkdtree/PointKdTree.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>

namespace
{
using Points = std::vector<std::vector<double>>;

// The tree as nodes and pointers, built by sorting each range and searched recursively:
// the layout the flat tree must answer like, order included. The far side is searched
// when the split plane lies within the radius, boundary included: with a strict test a
// point exactly at the radius across a split, or a duplicate at radius 0, is missed.
struct ReferenceNode
{
    uint64_t index = 0;
    std::vector<double> point;
    std::shared_ptr<ReferenceNode> left, right;
};

std::shared_ptr<ReferenceNode>
BuildReference(std::vector<std::pair<std::vector<double>, uint64_t>> range, size_t level,
               size_t dimension)
{
    if (range.empty())
        return nullptr;
    std::sort(range.begin(), range.end(),
              [level](const auto& a, const auto& b)
              { return a.first.at(level) < b.first.at(level); });
    const size_t half = range.size() / 2;
    auto node = std::make_shared<ReferenceNode>();
    node->point = range[half].first;
    node->index = range[half].second;
    const size_t next = (level + 1) % dimension;
    node->left =
        BuildReference({range.begin(), range.begin() + std::ptrdiff_t(half)}, next, dimension);
    node->right =
        BuildReference({range.begin() + std::ptrdiff_t(half) + 1, range.end()}, next, dimension);
    return node;
}

void SearchReference(const ReferenceNode* node, const std::vector<double>& q, double r,
                     size_t level, size_t dimension, std::vector<uint64_t>& out)
{
    if (!node)
        return;
    double d2 = 0.0;
    for (size_t k = 0; k < q.size(); ++k)
        d2 += (node->point[k] - q[k]) * (node->point[k] - q[k]);
    if (d2 <= r * r)
        out.push_back(node->index);
    const double dx = node->point[level] - q[level];
    const size_t next = (level + 1) % dimension;
    SearchReference(dx > 0 ? node->left.get() : node->right.get(), q, r, next, dimension, out);
    if (dx * dx <= r * r)
        SearchReference(dx > 0 ? node->right.get() : node->left.get(), q, r, next, dimension, out);
}

Points RandomPoints(size_t count, size_t dimension, unsigned seed, double extent)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(-extent, extent);
    Points points(count, std::vector<double>(dimension));
    for (auto& p : points)
        for (double& c : p)
            c = u(rng);
    return points;
}

std::vector<uint64_t> BruteForce(const Points& points, const std::vector<double>& q, double r)
{
    std::vector<uint64_t> found;
    for (size_t i = 0; i < points.size(); ++i)
    {
        double d2 = 0.0;
        for (size_t k = 0; k < q.size(); ++k)
            d2 += (points[i][k] - q[k]) * (points[i][k] - q[k]);
        if (d2 <= r * r)
            found.push_back(i);
    }
    return found;
}

std::vector<uint64_t> Sorted(std::vector<uint64_t> v)
{
    std::sort(v.begin(), v.end());
    return v;
}
} // namespace

TEST(PointKdTree, AnswersAsTheRecursiveTreeInItsOrder)
{
    for (const size_t dimension : {1u, 2u, 3u, 5u})
        for (const size_t count : {1u, 2u, 3u, 7u, 100u, 2000u})
        {
            const Points points = RandomPoints(count, dimension, 11 * count + dimension, 10.0);
            std::vector<std::pair<std::vector<double>, uint64_t>> numbered;
            for (size_t i = 0; i < points.size(); ++i)
                numbered.emplace_back(points[i], i);
            const auto reference = BuildReference(numbered, 0, dimension);
            const PointKdTree tree(points);
            EXPECT_EQ(tree.Size(), count);
            const Points queries = RandomPoints(50, dimension, 7 * count + dimension, 11.0);
            for (const double radius : {0.5, 2.0, 6.0, 40.0})
                for (const auto& q : queries)
                {
                    std::vector<uint64_t> expected;
                    SearchReference(reference.get(), q, radius, 0, dimension, expected);
                    const std::vector<uint64_t> got = tree.RadiusIndices(q, radius);
                    ASSERT_EQ(got, expected) << "dimension " << dimension << ", " << count
                                             << " points, radius " << radius;
                    ASSERT_EQ(Sorted(got), BruteForce(points, q, radius));
                    const Points near = tree.RadiusPoints(q, radius);
                    ASSERT_EQ(near.size(), got.size());
                    for (size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ(near[i], points[got[i]]);
                }
        }
}

TEST(PointKdTree, BoundaryDuplicatesAndTheQueryItself)
{
    // A grid with every point twice: exact distances and equal coordinates on every axis.
    Points points;
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 6; ++y)
            for (int copy = 0; copy < 2; ++copy)
                points.push_back({double(x), double(y), 0.0});
    const PointKdTree tree(points);
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Radius 0 at a point: the point and its twin, nothing else.
        EXPECT_EQ(Sorted(tree.RadiusIndices(points[i], 0.0)), BruteForce(points, points[i], 0.0));
        EXPECT_EQ(tree.RadiusIndices(points[i], 0.0).size(), 2u);
        // Neighbours exactly one unit away are inside the radius.
        EXPECT_EQ(Sorted(tree.RadiusIndices(points[i], 1.0)), BruteForce(points, points[i], 1.0));
        EXPECT_EQ(Sorted(tree.RadiusIndices(points[i], std::sqrt(2.0))),
                  BruteForce(points, points[i], std::sqrt(2.0)));
    }
    EXPECT_EQ(tree.RadiusIndices({0.0, 0.0, 0.0}, 1.0).size(), 6u);
    EXPECT_EQ(tree.RadiusIndices({0.0, 0.0, 0.0}, std::nextafter(1.0, 0.0)).size(), 2u);
}

TEST(PointKdTree, EmptyUnequalAndNotANumber)
{
    const PointKdTree none{Points{}};
    EXPECT_EQ(none.Size(), 0u);
    EXPECT_TRUE(none.RadiusIndices({1.0, 2.0, 3.0}, 100.0).empty());
    EXPECT_TRUE(none.RadiusPoints({1.0}, 100.0).empty());
    const PointKdTree empties(Points{{}, {}});
    EXPECT_TRUE(empties.RadiusIndices({}, 1.0).empty());

    EXPECT_THROW(PointKdTree(Points{{0.0, 0.0}, {1.0}}), std::out_of_range);
    const PointKdTree plane(Points{{0.0, 0.0}, {1.0, 1.0}});
    EXPECT_THROW((void)plane.RadiusIndices({0.0, 0.0, 0.0}, 1.0), std::out_of_range);

    // Points that are not numbers are never found and hide no one: most of the set has a
    // NaN on the first axis, so the first split falls on one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Points mixed = RandomPoints(300, 3, 3, 5.0);
    for (size_t i = 0; i < mixed.size(); i += 3)
        mixed[i][0] = nan;
    for (size_t i = 1; i < mixed.size(); i += 3)
        mixed[i][0] = nan;
    const PointKdTree tree(mixed);
    for (const auto& q : RandomPoints(100, 3, 4, 5.0))
        EXPECT_EQ(Sorted(tree.RadiusIndices(q, 3.0)), BruteForce(mixed, q, 3.0));
    EXPECT_TRUE(tree.RadiusIndices({nan, 0.0, 0.0}, 100.0).empty());
}

TEST(PointKdTree, FlatCoordinatesBuildTheSameTreeAndCornersAtTheRadiusAreFound)
{
    // A 3-D lattice with every point twice: neighbours lie exactly at the radius along
    // one, two and three axes at once, where a side's box touches the sphere.
    Points points;
    std::vector<double> flat;
    for (int x = 0; x < 5; ++x)
        for (int y = 0; y < 5; ++y)
            for (int z = 0; z < 5; ++z)
                for (int copy = 0; copy < 2; ++copy)
                {
                    points.push_back({double(x), double(y), double(z)});
                    flat.insert(flat.end(), {double(x), double(y), double(z)});
                }
    const PointKdTree tree(points);
    const PointKdTree fromFlat(flat.data(), points.size(), 3);
    EXPECT_EQ(fromFlat.Size(), points.size());
    EXPECT_EQ(fromFlat.Dimension(), 3u);
    for (const double radius : {1.0, std::sqrt(2.0), std::sqrt(3.0), 2.0, std::sqrt(5.0)})
        for (size_t i = 0; i < points.size(); i += 3)
        {
            const std::vector<uint64_t> got = fromFlat.RadiusIndices(points[i], radius);
            ASSERT_EQ(got, tree.RadiusIndices(points[i], radius)) << radius;
            ASSERT_EQ(Sorted(got), BruteForce(points, points[i], radius)) << radius;
        }
    EXPECT_EQ(PointKdTree(flat.data(), 0, 3).Size(), 0u);
}

TEST(PointKdTree, ALargeSetBuiltOnThreadsAnswersAsTheRecursiveTree)
{
    // Large enough that the top levels are split on this thread and the ranges below them
    // built on others.
    const size_t count = 70000;
    const Points points = RandomPoints(count, 3, 21, 50.0);
    std::vector<std::pair<std::vector<double>, uint64_t>> numbered;
    for (size_t i = 0; i < points.size(); ++i)
        numbered.emplace_back(points[i], i);
    const auto reference = BuildReference(numbered, 0, 3);
    const PointKdTree tree(points);
    for (const double radius : {2.0, 7.0})
        for (const auto& q : RandomPoints(20, 3, 22, 55.0))
        {
            std::vector<uint64_t> expected;
            SearchReference(reference.get(), q, radius, 0, 3, expected);
            const std::vector<uint64_t> got = tree.RadiusIndices(q, radius);
            ASSERT_EQ(got, expected) << "radius " << radius;
            ASSERT_EQ(Sorted(got), BruteForce(points, q, radius));
        }
    // Every point sits at one node of the pre-order.
    std::vector<uint64_t> atNodes(count);
    for (size_t node = 0; node < count; ++node)
        atNodes[node] = tree.PointAt(node);
    std::vector<uint64_t> all(count);
    std::iota(all.begin(), all.end(), uint64_t(0));
    EXPECT_EQ(Sorted(atNodes), all);
}
