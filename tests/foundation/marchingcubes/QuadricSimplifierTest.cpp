#include "foundation/marchingcubes/QuadricSimplifier.h"
#include "MeshProperties.h"
#include "foundation/marchingcubes/MarchingCubes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace MeshTest;

namespace
{
MarchingCubesMeshPtr BallSurface(float radius)
{
    const int n = int(2 * radius) + 6;
    const glm::vec3 centre(float(n) / 2.0f - 0.3f);
    const Raster r = BinaryRaster(glm::ivec3(n), [&](int x, int y, int z)
                                  { return glm::length(glm::vec3(x, y, z) - centre) <= radius; });
    PartialMeshCollector collector;
    collector.Reset(1);
    MarchingCubes::MarchBinaryBlock(r, glm::ivec3(0), r.GetSize() - 1, glm::ivec3(0), r.GetSize(),
                                    collector);
    return MarchingCubes::MergeLabelMesh(collector, false, 1);
}

MarchingCubesMesh Simplified(const MarchingCubesMesh& source, int target, bool verbose = false)
{
    QuadricSimplifier s;
    s.SetMesh(source);
    s.Simplify(target, 7.0, verbose);
    MarchingCubesMesh out;
    s.GetMesh(out);
    return out;
}

// A flat n x n grid of squares in z = 0, two triangles each, wound towards +z.
MarchingCubesMesh Grid(int n)
{
    MarchingCubesMesh m;
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x)
            m.vertices.push_back({float(x), float(y), 0.0f, 0});
    auto at = [n](int x, int y) { return uint64_t(y * (n + 1) + x); };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y),
                                               at(x + 1, y + 1), at(x, y + 1)});
    m.vertexCount = m.vertices.size();
    m.triangleCount = m.indices.size() / 3;
    return m;
}
} // namespace

TEST(QuadricSimplifier, ReachesTheTargetAndKeepsTheSurfaceClosedAndClose)
{
    const MarchingCubesMeshPtr ball = BallSurface(9.0f);
    ASSERT_GT(ball->triangleCount, 1500u);
    for (const int divisor : {3, 10})
    {
        const int target = int(ball->triangleCount) / divisor;
        const MarchingCubesMesh m = Simplified(*ball, target);
        // A collapse removes two triangles of a closed surface, so the count ends at the
        // target or one below.
        EXPECT_LE(m.triangleCount, uint64_t(target)) << divisor;
        EXPECT_GE(m.triangleCount + 2, uint64_t(target)) << divisor;
        const Topology t = Analyse(m);
        EXPECT_TRUE(t.closedManifold) << divisor;
        EXPECT_TRUE(t.oriented) << divisor;
        EXPECT_EQ(t.euler, 2) << divisor;
        // Measured both ways against the original surface: a third removes flat patches
        // only; a tenth stays within three quarters of a voxel.
        EXPECT_LT(Hausdorff(m, *ball), divisor == 3 ? 0.1 : 0.75) << divisor;
        EXPECT_NEAR(SignedVolume(m), SignedVolume(*ball), 0.03 * SignedVolume(*ball)) << divisor;
    }
}

TEST(QuadricSimplifier, TheSimplifyingMergeKeepsAThirdAndItsComponents)
{
    const glm::ivec3 size(44, 24, 24);
    const Raster r = BinaryRaster(size,
                                  [](int x, int y, int z)
                                  {
                                      const glm::vec3 p(x, y, z);
                                      return glm::length(p - glm::vec3(11, 11, 11)) < 8.0f ||
                                             glm::length(p - glm::vec3(31, 12, 12)) < 9.0f;
                                  });
    PartialMeshCollector collector;
    collector.Reset(1);
    MarchingCubes::MarchBinaryBlock(r, glm::ivec3(0), size - 1, glm::ivec3(0), size, collector);
    const MarchingCubesMeshPtr full = MarchingCubes::MergeLabelMesh(collector, true, 1);
    const MarchingCubesMeshPtr reduced =
        MarchingCubes::MergeLabelMeshSimplified(collector, true, 1);
    EXPECT_LE(reduced->triangleCount, full->triangleCount / 3);
    EXPECT_GE(reduced->triangleCount + 2, full->triangleCount / 3);
    EXPECT_EQ(reduced->vertexCount, reduced->vertices.size());
    EXPECT_EQ(reduced->componentCount, 2u);
    for (const MarchingCubesVertex& v : reduced->vertices)
        EXPECT_EQ(v.packedNormal, 0u);
    const Topology t = Analyse(*reduced);
    EXPECT_TRUE(t.closedManifold && t.oriented);
    EXPECT_EQ(t.euler, 4);
    EXPECT_LT(Hausdorff(*reduced, *full), 0.6);
}

TEST(QuadricSimplifier, ATargetAtOrAboveTheCountOnlyCompacts)
{
    MarchingCubesMeshPtr ball = BallSurface(4.0f);
    ball->vertices.push_back({100, 100, 100, 0}); // used by no triangle
    ball->vertexCount = ball->vertices.size();
    for (const int target : {int(ball->triangleCount), int(ball->triangleCount) + 1000})
    {
        const MarchingCubesMesh m = Simplified(*ball, target);
        EXPECT_EQ(m.triangleCount, ball->triangleCount);
        EXPECT_EQ(m.vertexCount, ball->vertexCount - 1);
        EXPECT_EQ(std::vector<uint64_t>(m.indices.begin(), m.indices.end()), ball->indices);
    }
}

TEST(QuadricSimplifier, BorderVerticesNeverCollapseIntoInnerOnes)
{
    // A hexagon fan: its centre is the only inner vertex, so it can collapse with nothing
    // and stays where it is while the rim collapses in pairs.
    MarchingCubesMesh fan;
    fan.vertices.push_back({0, 0, 0, 0});
    for (int i = 0; i < 6; ++i)
        fan.vertices.push_back(
            {std::cos(float(i) * 1.0471976f), std::sin(float(i) * 1.0471976f), 0, 0});
    for (uint64_t i = 0; i < 6; ++i)
        fan.indices.insert(fan.indices.end(), {0, 1 + i, 1 + (i + 1) % 6});
    fan.vertexCount = 7;
    fan.triangleCount = 6;
    const MarchingCubesMesh m = Simplified(fan, 4);
    EXPECT_LE(m.triangleCount, 4u);
    EXPECT_GT(m.triangleCount, 0u);
    EXPECT_EQ(m.vertices[0].x, 0.0f);
    EXPECT_EQ(m.vertices[0].y, 0.0f);
    for (uint64_t t = 0; t < m.triangleCount; ++t)
        EXPECT_EQ(m.indices[t * 3], 0u);

    // On a flat grid every collapse keeps the patch flat, inside its square and wound the
    // same way, an open surface whose edges lie in one or two triangles.
    const MarchingCubesMesh grid = Simplified(Grid(12), 40);
    EXPECT_LE(grid.triangleCount, 40u);
    std::map<std::pair<uint64_t, uint64_t>, int> edges;
    for (uint64_t t = 0; t < grid.triangleCount; ++t)
    {
        const glm::dvec3 a = At(grid, grid.indices[t * 3]), b = At(grid, grid.indices[t * 3 + 1]),
                         c = At(grid, grid.indices[t * 3 + 2]);
        EXPECT_GT(glm::cross(b - a, c - a).z, 0.0);
        for (int k = 0; k < 3; ++k)
            ++edges[std::minmax(grid.indices[t * 3 + k], grid.indices[t * 3 + (k + 1) % 3])];
    }
    for (const auto& [e, count] : edges)
        EXPECT_TRUE(count == 1 || count == 2);
    for (const MarchingCubesVertex& v : grid.vertices)
    {
        EXPECT_EQ(v.z, 0.0f);
        EXPECT_TRUE(v.x >= 0 && v.x <= 12 && v.y >= 0 && v.y <= 12);
    }
}

TEST(QuadricSimplifier, StopsAfterAHundredSweepsAndOnBadInput)
{
    VeTest::LogCapture log;
    // A tetrahedron so large that no collapse error falls below the last threshold
    // (about 1.1e5): the sweeps end at 100 with nothing removed.
    MarchingCubesMesh tetra;
    tetra.vertices = {{0, 0, 0, 0}, {1e4f, 0, 0, 0}, {0, 1e4f, 0, 0}, {0, 0, 1e4f, 0}};
    tetra.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    tetra.vertexCount = 4;
    tetra.triangleCount = 4;
    testing::internal::CaptureStdout();
    const MarchingCubesMesh kept = Simplified(tetra, 0, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(kept.triangleCount, 4u);
    EXPECT_NE(out.find("iteration 95 - triangles 4 "), std::string::npos) << out;
    EXPECT_EQ(out.find("iteration 100"), std::string::npos) << out;

    // A target of 0 on a small closed surface collapses it away; quietly without verbose.
    const MarchingCubesMeshPtr ball = BallSurface(5.0f);
    testing::internal::CaptureStdout();
    const MarchingCubesMesh m = Simplified(*ball, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(m.triangleCount == 0 || Analyse(m).closedManifold);
    EXPECT_EQ(m.vertexCount, m.vertices.size());

    // Triangles naming vertices that do not exist are left out and reported.
    MarchingCubesMesh broken = *ball;
    broken.indices[0] = 1u << 30;
    const MarchingCubesMesh repaired = Simplified(broken, int(broken.triangleCount) / 2);
    EXPECT_TRUE(log.Contains("triangles name vertices that do not exist"));
    EXPECT_LE(repaired.triangleCount, broken.triangleCount / 2);
    // An empty mesh stays empty.
    EXPECT_EQ(Simplified(MarchingCubesMesh(), 10).triangleCount, 0u);
}

TEST(QuadricSimplifier, VerboseReportsEveryFifthSweep)
{
    testing::internal::CaptureStdout();
    Simplified(*BallSurface(5.0f), 100, true);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("iteration 0 - triangles ", 0), 0u) << out;
    EXPECT_NE(out.find(" threshold 2.187e-06\n"), std::string::npos) << out;
}

TEST(QuadricSimplifier, CollapsesFindTheQuadricMinimumOrTheBestEndpoint)
{
    // Two triangles of one plane: the planes' quadric is singular, so the position is the
    // better of the two ends and the midpoint, the midpoint winning ties.
    QuadricSimplifier s;
    s.Vertices().resize(4);
    s.Vertices()[0].p = {0, 0, 0};
    s.Vertices()[1].p = {1, 0, 0};
    s.Vertices()[2].p = {0, 1, 0};
    s.Vertices()[3].p = {1, 1, 0};
    s.Triangles().resize(2);
    s.Triangles()[0].v[0] = 0, s.Triangles()[0].v[1] = 1, s.Triangles()[0].v[2] = 2;
    s.Triangles()[1].v[0] = 1, s.Triangles()[1].v[1] = 3, s.Triangles()[1].v[2] = 2;
    s.UpdateMesh(0);
    glm::vec3 p;
    EXPECT_EQ(s.CollapseError(0, 3, p), 0.0);
    EXPECT_EQ(p, glm::vec3(0.5f, 0.5f, 0.0f));
    // Every vertex of an open patch of two triangles is on its border.
    for (auto& v : s.Vertices())
        EXPECT_EQ(v.border, 1);
    // Three orthogonal planes through (1, 2, 3) meet in one point: the quadric's minimum.
    QuadricSimplifier corner;
    corner.Vertices().resize(2);
    corner.Vertices()[0].q = SimplifierQuadric::Plane(1, 0, 0, -1);
    corner.Vertices()[0].q += SimplifierQuadric::Plane(0, 1, 0, -2);
    corner.Vertices()[1].q = SimplifierQuadric::Plane(0, 0, 1, -3);
    EXPECT_NEAR(corner.CollapseError(0, 1, p), 0.0, 1e-12);
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);
    EXPECT_NEAR(p.y, 2.0f, 1e-6f);
    EXPECT_NEAR(p.z, 3.0f, 1e-6f);
}
