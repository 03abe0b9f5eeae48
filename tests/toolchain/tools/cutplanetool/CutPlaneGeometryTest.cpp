// The cut-plane tool's arithmetic: the box crossings, the nearest corners and axis, the
// outline's order, the slice label and the slab width's range.
#include "toolchain/tools/cutplanetool/CutPlaneGeometry.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

TEST(CutPlaneGeometry, NearestAxisTakesTheLargestComponentWithItsSign)
{
    struct Case
    {
        glm::vec3 in;
        glm::vec3 out;
    };
    const Case cases[] = {{{0.2f, -0.9f, 0.1f}, {0, -1, 0}},
                          {{0.5f, 0.5f, 0.1f}, {1, 0, 0}},
                          {{0.0f, 0.0f, 0.0f}, {-1, 0, 0}},
                          {{0.1f, 0.2f, 0.7f}, {0, 0, 1}},
                          {{-0.8f, 0.2f, 0.3f}, {-1, 0, 0}}};
    for (const Case& c : cases)
        EXPECT_EQ(NearestAxis(c.in), c.out) << c.in.x << " " << c.in.y << " " << c.in.z;
}

TEST(CutPlaneGeometry, APlaneCrossesTheBoxEdgesInTheirOrderAndCornersOnce)
{
    const glm::vec3 min(-1.0f);
    const glm::vec3 max(1.0f);
    // x = 0.5: the four edges along x, in the order of their start corners.
    const std::vector<glm::vec3> across = IntersectBoxWithPlane({1, 0, 0, -0.5f}, min, max);
    const std::vector<glm::vec3> expected = {
        {0.5f, -1, -1}, {0.5f, 1, -1}, {0.5f, -1, 1}, {0.5f, 1, 1}};
    EXPECT_EQ(across, expected);
    // Through the face x = -1 exactly: t = 0 is not kept, so the edges along x give nothing.
    EXPECT_TRUE(IntersectBoxWithPlane({1, 0, 0, 1.0f}, min, max).empty());
    // Through the corner (1, 1, 1) alone: only the three edges that end there count it.
    const std::vector<glm::vec3> corner = IntersectBoxWithPlane({1, 1, 1, -3.0f}, min, max);
    ASSERT_EQ(corner.size(), 3u);
    for (const glm::vec3& p : corner)
        EXPECT_EQ(p, glm::vec3(1.0f));
    // A plane beyond the box misses it; its nearest corners are those of the face x = 1.
    EXPECT_TRUE(IntersectBoxWithPlane({1, 0, 0, -3.0f}, min, max).empty());
    for (const glm::vec3& p : NearestBoxCorners({1, 0, 0, -3.0f}, min, max))
        EXPECT_EQ(p.x, 1.0f);
}

TEST(CutPlaneGeometry, TheOutlineRunsAroundThePolygonFromItsFirstPoint)
{
    const glm::vec3 normal(1.0f, 1.0f, 1.0f);
    std::vector<glm::vec3> points =
        IntersectBoxWithPlane({1, 1, 1, 0}, glm::vec3(-1), glm::vec3(1));
    ASSERT_EQ(points.size(), 6u);
    const glm::vec3 first = points.front();
    OrderOutline(points, normal);
    ASSERT_EQ(points.size(), 6u);
    EXPECT_EQ(points.front(), first);
    // Every turn of the closed outline goes the same way around the normal, so the edges
    // never cross.
    for (size_t i = 0; i < points.size(); ++i)
    {
        const glm::vec3 a = points[i];
        const glm::vec3 b = points[(i + 1) % points.size()];
        const glm::vec3 c = points[(i + 2) % points.size()];
        EXPECT_LT(glm::dot(glm::cross(b - a, c - b), normal), 0.0f) << i;
    }
    // Duplicates and a lone point stay harmless.
    std::vector<glm::vec3> repeated = {glm::vec3(1), glm::vec3(1), glm::vec3(1)};
    OrderOutline(repeated, normal);
    EXPECT_EQ(repeated.size(), 1u);
    std::vector<glm::vec3> none;
    OrderOutline(none, normal);
    EXPECT_TRUE(none.empty());
}

TEST(CutPlaneGeometry, TheSliceLabelNamesThePlaneAndClampsTheSlice)
{
    struct Case
    {
        glm::vec3 tip;
        glm::vec3 normal;
        std::string text;
    };
    const glm::ivec3 voxels(16, 20, 24);
    const glm::vec3 size(1.0f, 0.5f, 2.0f);
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, "XY Slice 12"},      {{0, 0, 1.0f}, {0, 0, -1}, "XY Slice 13"},
        {{3.0f, 0, 0}, {1, 0, 0}, "YZ Slice 11"},   {{0, -1.0f, 0}, {0, 1, 0}, "XZ Slice 8"},
        {{0, 0, 100.0f}, {0, 0, 1}, "XY Slice 24"}, {{-100.0f, 0, 0}, {-1, 0, 0}, "YZ Slice 0"}};
    for (const Case& c : cases)
        EXPECT_EQ(SliceText(SliceAt(c.tip, c.normal, voxels, size)), c.text);
}

TEST(CutPlaneGeometry, TheSlabWidthRangeAndPlanesThatCanBeUsed)
{
    const SlabWidthRange range = SlabWidthRangeOf(glm::vec3(30, 40, 0), glm::vec3(0.5f, 2, 1));
    EXPECT_FLOAT_EQ(range.low, 0.5f);
    EXPECT_FLOAT_EQ(range.high, 10.0f);
    EXPECT_FLOAT_EQ(range.step, 0.095f);
    EXPECT_FLOAT_EQ(range.Clamp(20.0f), 10.0f);
    EXPECT_FLOAT_EQ(range.Clamp(0.1f), 0.5f);
    EXPECT_FLOAT_EQ(range.Clamp(std::numeric_limits<float>::quiet_NaN()), 0.5f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(IsUsablePlane({0, 0, 1, -3}));
    EXPECT_FALSE(IsUsablePlane({0, 0, 0, 1}));
    EXPECT_FALSE(IsUsablePlane({nan, 0, 1, 0}));
    EXPECT_FALSE(IsUsablePlane({0, 0, 1, inf}));
}
