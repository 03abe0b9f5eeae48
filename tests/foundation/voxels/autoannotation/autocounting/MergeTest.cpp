#include "foundation/voxels/autoannotation/autocounting/PeakClimber.h"

#include "foundation/voxels/autoannotation/autocounting/AutoCountingTestSupport.h"
#include "support/FileContents.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"

#include <algorithm>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

namespace
{
// Points ordered by position, for comparing sets whose order is free.
std::vector<glm::vec3> Sorted(std::vector<glm::vec3> points)
{
    std::sort(points.begin(), points.end(),
              [](const glm::vec3& a, const glm::vec3& b)
              { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); });
    return points;
}
} // namespace

TEST(MergePoints, CellsOfTheSphereOverlapRule)
{
    // r = 3 world units (a kernel of 3 voxels of side 1): two spheres overlap by more than a
    // tenth of their union below d = 3.77.
    struct Case
    {
        const char* what;
        std::vector<glm::vec3> points;
        std::vector<glm::vec3> merged;
    };
    const glm::vec3 o(10.0f, 20.0f, 30.0f);
    const std::vector<Case> cases = {
        {"five on one voxel", std::vector<glm::vec3>(5, o), {o}},
        {"close pair", {o, o + glm::vec3(3.7f, 0, 0)}, {o + glm::vec3(1.85f, 0, 0)}},
        {"just apart", {o, o + glm::vec3(3.85f, 0, 0)}, {o, o + glm::vec3(3.85f, 0, 0)}},
        {"beyond 2r", {o, o + glm::vec3(0, 6.0f, 0)}, {o, o + glm::vec3(0, 6.0f, 0)}},
        // The heavier point founds the cell and pulls the centre towards itself.
        {"weighted", {o, o, o, o + glm::vec3(0, 0, 2.0f)}, {o + glm::vec3(0, 0, 0.5f)}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
    {
        PeakClimber climber(glm::vec3(1.0f), glm::vec3(3.0f));
        const std::vector<glm::vec3> merged = Sorted(climber.MergePoints(c.points));
        ASSERT_EQ(merged.size(), c.merged.size()) << c.what;
        for (size_t i = 0; i < merged.size(); ++i)
            EXPECT_LT(glm::distance(merged[i], Sorted(c.merged)[i]), 1e-4f) << c.what;
        // Every call advances the progress by one whole step, a merge of nothing too.
        EXPECT_NEAR(climber.GetProgress(), 1.0f, 1e-5f) << c.what;
    }
}

TEST(MergePoints, APointBetweenTwoSeedsJoinsAndPullsBoth)
{
    // Two cells of two heavy points each, 5 apart, and a light point between them: each
    // cell's seed outscores it, both absorb it, and each centre moves towards it (from -0.5
    // and 5.5 without it).
    std::vector<glm::vec3> points;
    for (float x : {-1.0f, 0.0f, 5.0f, 6.0f})
        points.insert(points.end(), 4, glm::vec3(x, 0.0f, 0.0f));
    points.emplace_back(2.5f, 0.0f, 0.0f);
    PeakClimber climber(glm::vec3(1.0f), glm::vec3(3.0f));
    const std::vector<glm::vec3> merged = Sorted(climber.MergePoints(points));
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_NEAR(merged[0].x, (-4.0f + 2.5f) / 9.0f, 1e-5f);
    EXPECT_NEAR(merged[1].x, (44.0f + 2.5f) / 9.0f, 1e-5f);
}

TEST(MergePoints, TheRadiusIsInWorldUnitsWhateverTheVoxelSize)
{
    // A cell of 3 voxels of side 2 is 6 units across: points 7 units apart are one cell,
    // 14 apart two; with voxels of side 0.5 (a cell of 1.5 units) points 3 apart stay two.
    const glm::vec3 o(0.0f);
    PeakClimber coarse(glm::vec3(2.0f), glm::vec3(3.0f));
    EXPECT_EQ(coarse.MergePoints({o, o + glm::vec3(7.0f, 0, 0)}).size(), 1u);
    EXPECT_EQ(coarse.MergePoints({o, o + glm::vec3(14.0f, 0, 0)}).size(), 2u);
    PeakClimber fine(glm::vec3(0.5f), glm::vec3(3.0f));
    EXPECT_EQ(fine.MergePoints({o, o + glm::vec3(3.0f, 0, 0)}).size(), 2u);
}

TEST(MergePoints, EqualsTheReferenceOverScipysKdTree)
{
    const VeTest::PythonFixtures reference((VE_TEST_SOURCE_DIR / "merge_reference.py").string());
    ASSERT_TRUE(reference.Written()) << VeTest::ReadText(reference.File("python.log"));
    const std::vector<glm::vec3> points =
        AutoCountingTest::PointsOfFloats(VeTest::FileBytes(reference.File("points.f32")));
    const std::vector<glm::vec3> expected =
        Sorted(AutoCountingTest::PointsOfFloats(VeTest::FileBytes(reference.File("merged.f32"))));
    ASSERT_GT(points.size(), expected.size());
    // The reference's radius of 3 units: a kernel of 3 voxels of side 1.
    PeakClimber climber(glm::vec3(1.0f), glm::vec3(3.0f));
    const std::vector<glm::vec3> merged = Sorted(climber.MergePoints(points));
    ASSERT_EQ(merged.size(), expected.size());
    for (size_t i = 0; i < merged.size(); ++i)
        EXPECT_LT(glm::distance(merged[i], expected[i]), 1e-3f) << i;
}
