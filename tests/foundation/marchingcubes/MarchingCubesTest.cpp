#include "foundation/marchingcubes/MarchingCubes.h"
#include "MeshProperties.h"
#include "foundation/marchingcubes/MarchingCubesTables.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <set>

using namespace MarchingCubes;
using namespace MeshTest;

namespace
{
// The whole raster as one block, merged.
MarchingCubesMeshPtr Extract(const Raster& r, bool components = false)
{
    PartialMeshCollector collector;
    collector.Reset(1);
    MarchBinaryBlock(r, glm::ivec3(0), r.GetSize() - 1, glm::ivec3(0), r.GetSize(), collector);
    return MergeLabelMesh(collector, components, 1);
}

Raster Ball(int n, glm::vec3 centre, float radius)
{
    return BinaryRaster(glm::ivec3(n), [&](int x, int y, int z)
                        { return glm::length(glm::vec3(x, y, z) - centre) <= radius; });
}
} // namespace

TEST(MarchingCubesTables, HoldTheClassicCasesInThisNumbering)
{
    using namespace MarchingCubesTables;
    int total = 0;
    for (int c = 0; c < 256; ++c)
    {
        uint16_t used = 0;
        int i = 0;
        for (; i < 16 && k_triTable[c][i] >= 0; ++i)
            used = uint16_t(used | (1u << k_triTable[c][i]));
        ASSERT_EQ(i % 3, 0) << c;
        total += i / 3;
        // Every edge a row names crosses, and every crossing edge carries a vertex.
        EXPECT_EQ(used, k_edgeTable[c]) << c;
    }
    EXPECT_EQ(total, 820);
    EXPECT_EQ(k_edgeTable[0], 0);
    EXPECT_EQ(k_edgeTable[255], 0);
    const std::vector<std::pair<int, std::vector<int>>> rows = {
        {1, {0, 8, 3}},
        {2, {0, 1, 9}},
        {3, {1, 8, 3, 9, 8, 1}},
        {4, {1, 2, 10}},
        {7, {2, 8, 3, 2, 10, 8, 10, 9, 8}},
        {8, {3, 11, 2}},
        {248, {2, 3, 8, 2, 8, 10, 10, 8, 9}},
        {251, {1, 10, 2}},
        {253, {0, 9, 1}},
        {254, {0, 3, 8}}};
    for (const auto& [c, expected] : rows)
    {
        std::vector<int> row;
        for (int i = 0; k_triTable[c][i] >= 0; ++i)
            row.push_back(k_triTable[c][i]);
        EXPECT_EQ(row, expected) << c;
    }
}

TEST(MarchingCubes, EdgeKeysAndMidpointsFollowTheGrid)
{
    const glm::ivec3 cube(2, 3, 4);
    const int64_t dx = 10, dy = 20;
    auto key = [&](int x, int y, int z, int a)
    { return uint64_t(3 * (z * dx * dy + y * dx + x) + a); };
    EXPECT_EQ(EdgeKey(cube, 0, dx, dy), key(2, 3, 4, 1));
    EXPECT_EQ(EdgeKey(cube, 5, dx, dy), key(2, 4, 5, 0));
    EXPECT_EQ(EdgeKey(cube, 10, dx, dy), key(3, 4, 4, 2));
    EXPECT_EQ(EdgeKey(cube, 12, dx, dy), ~uint64_t(0));
    EXPECT_EQ(EdgeKey(cube, -1, dx, dy), ~uint64_t(0));
    EXPECT_EQ(EdgeMidpoint(cube, 0), glm::vec3(2.5f, 4.0f, 4.5f));
    EXPECT_EQ(EdgeMidpoint(cube, 8), glm::vec3(2.5f, 3.5f, 5.0f));
    // Each edge's midpoint is halfway between its corners' voxel centres.
    const glm::vec3 corner[8] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                 {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
    for (int e = 0; e < 12; ++e)
    {
        const auto [a, b] = MarchingCubesTables::k_edgeCorners[e];
        EXPECT_EQ(EdgeMidpoint(cube, e), glm::vec3(cube) + 0.5f + (corner[a] + corner[b]) / 2.0f)
            << e;
    }
}

TEST(MarchingCubes, OneVoxelGivesAClosedOutwardOctahedron)
{
    const Raster r =
        BinaryRaster(glm::ivec3(3), [](int x, int y, int z) { return x == 1 && y == 1 && z == 1; });
    const MarchingCubesMeshPtr m = Extract(r);
    ASSERT_EQ(m->vertexCount, 6u);
    ASSERT_EQ(m->triangleCount, 8u);
    std::set<std::tuple<float, float, float>> points;
    for (const auto& v : m->vertices)
        points.emplace(v.x, v.y, v.z);
    const std::set<std::tuple<float, float, float>> faceCentres = {
        {1.0f, 1.5f, 1.5f}, {2.0f, 1.5f, 1.5f}, {1.5f, 1.0f, 1.5f},
        {1.5f, 2.0f, 1.5f}, {1.5f, 1.5f, 1.0f}, {1.5f, 1.5f, 2.0f}};
    EXPECT_EQ(points, faceCentres);
    const Topology t = Analyse(*m);
    EXPECT_TRUE(t.closedManifold);
    EXPECT_TRUE(t.oriented);
    EXPECT_EQ(t.euler, 2);
    EXPECT_NEAR(SignedVolume(*m), 1.0 / 6.0, 1e-6);
}

TEST(MarchingCubes, EmptyAndFullRastersGiveNoSurface)
{
    for (const bool full : {false, true})
    {
        const Raster r = BinaryRaster(glm::ivec3(6, 5, 4), [full](int, int, int) { return full; });
        PartialMeshCollector collector;
        collector.Reset(1);
        MarchBinaryBlock(r, glm::ivec3(0), r.GetSize() - 1, glm::ivec3(0), r.GetSize(), collector);
        EXPECT_EQ(collector.GetPushCount(1), 0u) << full;
        const MarchingCubesMeshPtr m = MergeLabelMesh(collector, true, 1);
        EXPECT_EQ(m->vertexCount, 0u);
        EXPECT_EQ(m->triangleCount, 0u);
        EXPECT_EQ(m->componentCount, 0u);
    }
}

TEST(MarchingCubes, SolidsGiveClosedSurfacesOfTheirTopologyAndVolume)
{
    struct Case
    {
        const char* name;
        std::function<bool(int, int, int)> inside;
        int64_t euler;
    };
    const glm::vec3 c(15.3f, 14.8f, 15.1f);
    const std::vector<Case> cases = {
        {"ball", [&](int x, int y, int z) { return glm::length(glm::vec3(x, y, z) - c) <= 11.0f; },
         2},
        {"box",
         [](int x, int y, int z)
         { return x >= 3 && x < 20 && y >= 5 && y < 9 && z >= 2 && z < 27; },
         2},
        {"torus",
         [&](int x, int y, int z)
         {
             const glm::vec3 p = glm::vec3(x, y, z) - c;
             const float ring = std::sqrt(p.x * p.x + p.y * p.y) - 9.0f;
             return ring * ring + p.z * p.z <= 3.5f * 3.5f;
         },
         0},
        {"ball with a cavity",
         [&](int x, int y, int z)
         {
             const float d = glm::length(glm::vec3(x, y, z) - c);
             return d <= 11.0f && d > 5.0f;
         },
         4},
    };
    for (const Case& k : cases)
    {
        const Raster r = BinaryRaster(glm::ivec3(32), k.inside);
        const MarchingCubesMeshPtr m = Extract(r);
        const Topology t = Analyse(*m);
        EXPECT_TRUE(t.closedManifold) << k.name;
        EXPECT_TRUE(t.oriented) << k.name;
        EXPECT_EQ(t.euler, k.euler) << k.name;
        // The midpoint surface runs through the centres of the boundary voxels' faces and
        // cuts their corners: the enclosed volume lies within 10 % of the voxel count.
        const double voxels = double(CountInside(r));
        EXPECT_NEAR(SignedVolume(*m), voxels, 0.1 * voxels) << k.name;
    }
}

TEST(MarchingCubes, PackedNormalsPointOutOfTheRegion)
{
    const glm::vec3 centre(12.0f, 12.0f, 12.0f);
    const Raster r = Ball(25, centre, 9.0f);
    const MarchingCubesMeshPtr m = Extract(r);
    ComputePackedNormals(*m);
    for (const MarchingCubesVertex& v : m->vertices)
    {
        const glm::vec3 n(float(int8_t(v.packedNormal & 0xff)),
                          float(int8_t((v.packedNormal >> 8) & 0xff)),
                          float(int8_t((v.packedNormal >> 16) & 0xff)));
        EXPECT_EQ(v.packedNormal >> 24, 0u);
        EXPECT_NEAR(glm::length(n), 127.0f, 2.0f);
        EXPECT_GT(glm::dot(n, glm::vec3(v.x, v.y, v.z) - centre - 0.5f), 0.0f);
    }
}

// The word-skipping march against the cube-by-cube form, on random volumes where every
// case occurs, and with cube ranges inside the raster.
TEST(MarchingCubes, BlockMarchEqualsCubeByCubePolygonising)
{
    std::mt19937 random(7);
    for (const double density : {0.1, 0.5, 0.9})
    {
        std::bernoulli_distribution coin(density);
        const glm::ivec3 size(23, 11, 9);
        const Raster r = BinaryRaster(size, [&](int, int, int) { return coin(random); });
        const glm::ivec3 start(1, 2, 0), end(21, 10, 7), offset(5, 0, 3), dims(40, 20, 20);
        PartialMeshCollector collector;
        collector.Reset(1);
        MarchBinaryBlock(r, start, end, offset, dims, collector);
        ASSERT_EQ(collector.GetResults(1).size(), 1u);
        const BlockResult& fast = collector.GetResults(1)[0];

        BlockResult reference;
        auto in = [&](int x, int y, int z) { return r.GetScanLinePtr(y, z, true)[x] != 0; };
        const int bits[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0},
                                {0, 0, 1}, {0, 1, 1}, {1, 1, 1}, {1, 0, 1}};
        for (int z = start.z; z < end.z; ++z)
            for (int y = start.y; y < end.y; ++y)
                for (int x = start.x; x < end.x; ++x)
                {
                    int cube = 0;
                    for (int n = 0; n < 8; ++n)
                        cube |= in(x + bits[n][0], y + bits[n][1], z + bits[n][2]) << n;
                    PolygoniseCube(reference, cube, glm::ivec3(x, y, z) + offset, dims,
                                   end + offset);
                }
        reference.Seal();
        ASSERT_EQ(fast.GetKeys(), reference.GetKeys()) << density;
        ASSERT_EQ(fast.GetPositions(), reference.GetPositions()) << density;
        ASSERT_EQ(fast.GetTriangleCount(), reference.GetTriangleCount()) << density;
        for (size_t t = 0; t < fast.GetTriangleCount(); ++t)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(fast.GetTriangleKeys(t).keys[c], reference.GetTriangleKeys(t).keys[c]);
    }
}

// Rasters that share faces weld into the mesh of the whole: no duplicate vertices, the
// same closed surface whatever the push order.
TEST(MarchingCubes, BlocksWeldAcrossSharedFaces)
{
    const glm::ivec3 size(30, 26, 28);
    const Raster whole =
        BinaryRaster(size,
                     [](int x, int y, int z)
                     {
                         return glm::length(glm::vec3(x, y, z) - glm::vec3(14, 12, 13)) < 10.5f ||
                                glm::length(glm::vec3(x, y, z) - glm::vec3(24, 20, 22)) < 3.5f;
                     });
    const MarchingCubesMeshPtr reference = Extract(whole);

    PartialMeshCollector collector;
    collector.Reset(1);
    // Blocks of 10 cubes, pushed in reverse; each raster holds its cubes plus one voxel.
    std::vector<glm::ivec3> origins;
    for (int z = 0; z < size.z - 1; z += 10)
        for (int y = 0; y < size.y - 1; y += 10)
            for (int x = 0; x < size.x - 1; x += 10)
                origins.emplace_back(x, y, z);
    for (auto o = origins.rbegin(); o != origins.rend(); ++o)
    {
        const glm::ivec3 cubes = glm::min(glm::ivec3(10), size - 1 - *o);
        const Raster part = whole.Crop(*o, cubes + 1);
        MarchBinaryBlock(part, glm::ivec3(0), cubes, *o, size, collector);
    }
    const MarchingCubesMeshPtr merged = MergeLabelMesh(collector, false, 1);
    ASSERT_GT(collector.GetPushCount(1), 1u);
    EXPECT_EQ(merged->vertexCount, reference->vertexCount);
    EXPECT_EQ(merged->triangleCount, reference->triangleCount);
    std::set<std::tuple<float, float, float>> distinct;
    for (const auto& v : merged->vertices)
        distinct.emplace(v.x, v.y, v.z);
    EXPECT_EQ(distinct.size(), merged->vertexCount);
    const Topology t = Analyse(*merged);
    EXPECT_TRUE(t.closedManifold);
    EXPECT_TRUE(t.oriented);
    EXPECT_EQ(t.euler, 4); // two separate balls
    EXPECT_NEAR(SignedVolume(*merged), SignedVolume(*reference), 1e-3);
}

// A slot large enough to be merged by several threads in independent key ranges: noise, so
// that the ranges cut through every kind of neighbourhood, marched in rasters of uneven
// sizes pushed out of order. Every thread count gives exactly the mesh of one ordered map
// over all keys (vertices in key order, triangles in push order).
TEST(MarchingCubes, LargeMergesAreTheSameWhateverTheThreadCount)
{
    std::mt19937 random(11);
    std::bernoulli_distribution coin(0.5);
    const glm::ivec3 size(64, 48, 40);
    const Raster whole = BinaryRaster(size, [&](int, int, int) { return coin(random); });
    std::vector<glm::ivec3> origins, extents;
    for (int z = 0; z < size.z - 1; z += 13)
        for (int y = 0; y < size.y - 1; y += 17)
            for (int x = 0; x < size.x - 1; x += 9)
            {
                origins.emplace_back(x, y, z);
                extents.push_back(glm::min(glm::ivec3(9, 17, 13), size - 1 - origins.back()));
            }
    std::vector<size_t> order(origins.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::shuffle(order.begin(), order.end(), random);
    PartialMeshCollector collector;
    collector.Reset(1);
    for (const size_t b : order)
    {
        const Raster part = whole.Crop(origins[b], extents[b] + 1);
        MarchBinaryBlock(part, glm::ivec3(0), extents[b], origins[b], size, collector);
    }

    std::map<uint64_t, glm::vec3> byKey;
    for (const BlockResult& run : collector.GetResults(1))
        for (size_t i = 0; i < run.GetKeys().size(); ++i)
            byKey.emplace(run.GetKeys()[i], run.GetPositions()[i]);
    std::map<uint64_t, uint64_t> idOfKey;
    std::vector<glm::vec3> positions;
    for (const auto& [key, p] : byKey)
    {
        idOfKey[key] = positions.size();
        positions.push_back(p);
    }
    std::vector<uint64_t> indices;
    for (const BlockResult& run : collector.GetResults(1))
        for (size_t t = 0; t < run.GetTriangleCount(); ++t)
            for (const uint64_t key : run.GetTriangleKeys(t).keys)
                indices.push_back(idOfKey.at(key));
    ASSERT_GT(positions.size(), 100000u); // many key ranges, several threads

    for (const unsigned threads : {1u, 3u, 8u, 0u})
    {
        const MarchingCubesMeshPtr m = MergeLabelMesh(collector, false, 1, threads);
        ASSERT_EQ(m->vertexCount, positions.size()) << threads;
        ASSERT_EQ(m->vertices.size(), positions.size()) << threads;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            ASSERT_EQ(glm::vec3(m->vertices[i].x, m->vertices[i].y, m->vertices[i].z), positions[i])
                << threads << " vertex " << i;
            ASSERT_EQ(m->vertices[i].packedNormal, 0u);
        }
        ASSERT_EQ(m->triangleCount * 3, indices.size()) << threads;
        EXPECT_EQ(m->indices, indices) << threads;
    }
}

TEST(MarchingCubes, LabelRastersGiveOneSurfacePerRequestedLabel)
{
    const glm::ivec3 size(24, 20, 20);
    Raster r = Raster::ConstructEmpty(Raster::R16, size);
    auto set = [&](int x, int y, int z, uint16_t v)
    { std::memcpy(r.GetScanLinePtr(y, z, true) + x * 2, &v, 2); };
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                if (glm::length(glm::vec3(x, y, z) - glm::vec3(6, 9, 9)) < 4.5f)
                    set(x, y, z, 3); // label 3, bits 1 and 2
                else if (glm::length(glm::vec3(x, y, z) - glm::vec3(16, 9, 9)) < 4.5f)
                    set(x, y, z, 4); // label 4, bit 3
            }
    {
        PartialMeshCollector collector;
        collector.Reset(65535);
        // Label 9 is absent, 70000-like labels do not fit the list's type, 0 is never meshed.
        MarchLabelBlock(r, glm::ivec3(0), size - 1, {0, 3, 4, 9}, glm::ivec3(0), size, collector,
                        false);
        EXPECT_EQ(collector.GetPushCount(3), 1u);
        EXPECT_EQ(collector.GetPushCount(4), 1u);
        EXPECT_EQ(collector.GetPushCount(9), 0u);
        for (const uint32_t label : {3u, 4u})
        {
            const MarchingCubesMeshPtr m = MergeLabelMesh(collector, false, label);
            const Topology t = Analyse(*m);
            EXPECT_TRUE(t.closedManifold && t.oriented) << label;
            EXPECT_EQ(t.euler, 2) << label;
        }
        EXPECT_EQ(MergeLabelMesh(collector, false, 9)->triangleCount, 0u);
    }
    {
        // As bits, labels 1 and 2 (bits 0 and 1) find the ball of value 3 only; label 3
        // (bit 2, the value 4) has no slot in a collector of 2 slots.
        PartialMeshCollector collector;
        collector.Reset(2);
        MarchLabelBlock(r, glm::ivec3(0), size - 1, {1, 2, 3}, glm::ivec3(0), size, collector,
                        true);
        EXPECT_EQ(collector.GetPushCount(1), 1u);
        EXPECT_EQ(collector.GetPushCount(2), 1u);
        const MarchingCubesMeshPtr first = MergeLabelMesh(collector, false, 1);
        EXPECT_EQ(Analyse(*first).euler, 2);
        EXPECT_EQ(MergeLabelMesh(collector, false, 2)->triangleCount, first->triangleCount);
    }
}

TEST(MarchingCubes, RastersOfTheWrongKindAreRefusedClearly)
{
    VeTest::LogCapture log;
    PartialMeshCollector collector;
    collector.Reset(4);
    Raster floats = Raster::ConstructEmpty(Raster::RF, glm::ivec3(4));
    const float nan = std::nanf("");
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                std::memcpy(floats.GetScanLinePtr(y, z, true) + x * 4, &nan, 4);
    MarchBinaryBlock(floats, glm::ivec3(0), glm::ivec3(3), glm::ivec3(0), glm::ivec3(4), collector);
    EXPECT_TRUE(log.Contains("A binary raster holds bytes"));
    const Raster bytes = BinaryRaster(glm::ivec3(4), [](int, int, int) { return true; });
    MarchBinaryBlock(bytes, glm::ivec3(0), glm::ivec3(3), glm::ivec3(0), glm::ivec3(4), collector,
                     1);
    MarchLabelBlock(bytes, glm::ivec3(0), glm::ivec3(3), {1}, glm::ivec3(0), glm::ivec3(4),
                    collector, false);
    EXPECT_TRUE(log.Contains("A label raster holds one 16-bit value"));
    // A default raster, an empty range and a range beyond the raster do nothing.
    MarchBinaryBlock(Raster(), glm::ivec3(0), glm::ivec3(3), glm::ivec3(0), glm::ivec3(4),
                     collector);
    MarchBinaryBlock(bytes, glm::ivec3(2), glm::ivec3(2), glm::ivec3(0), glm::ivec3(4), collector);
    MarchBinaryBlock(bytes, glm::ivec3(-5), glm::ivec3(50), glm::ivec3(0), glm::ivec3(4),
                     collector);
    EXPECT_EQ(collector.GetPushCount(1), 0u);
    EXPECT_EQ(MergeLabelMesh(collector, true, 1)->triangleCount, 0u);
    // Slots outside the collector are ignored and read as empty.
    AddBlockResult(collector, BlockResult(), 0);
    AddBlockResult(collector, BlockResult(), 5);
    EXPECT_EQ(MergeLabelMesh(collector, false, 70000)->vertexCount, 0u);
}

TEST(MarchingCubes, ComponentsAreTheLabelledObjectsAboveTheSizeLimit)
{
    // Three balls large enough to keep and one of a single voxel (6 vertices) to drop.
    const Raster r = BinaryRaster(glm::ivec3(48, 24, 24),
                                  [](int x, int y, int z)
                                  {
                                      const glm::vec3 p(x, y, z);
                                      return glm::length(p - glm::vec3(8, 10, 10)) < 6.0f ||
                                             glm::length(p - glm::vec3(24, 10, 10)) < 5.0f ||
                                             glm::length(p - glm::vec3(38, 12, 12)) < 7.0f ||
                                             (x == 30 && y == 20 && z == 20);
                                  });
    const MarchingCubesMeshPtr m = Extract(r, true);
    ASSERT_EQ(m->componentCount, 3u);
    ASSERT_EQ(m->triangleComponents.size(), m->triangleCount);
    ComputePackedNormals(*m);
    TransformMesh(*m, glm::mat4(1.0f), false);
    const std::vector<MarchingCubesMeshPtr> parts = SplitComponents(*m);
    ASSERT_EQ(parts.size(), 3u);
    uint64_t triangles = 0;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const MarchingCubesMesh& p = *parts[i];
        EXPECT_EQ(p.vertexCount, m->componentVertexCounts[i]);
        EXPECT_EQ(p.triangleCount, m->componentTriangleCounts[i]);
        const Topology t = Analyse(p);
        EXPECT_TRUE(t.closedManifold && t.oriented);
        EXPECT_EQ(t.euler, 2);
        EXPECT_GT(SignedVolume(p), 0.0);
        EXPECT_LE(p.boxMin[0], p.boxMax[0]);
        triangles += p.triangleCount;
    }
    EXPECT_EQ(triangles + 8, m->triangleCount); // all but the single voxel's octahedron
    // The split keeps the normals computed on the whole.
    EXPECT_NE(parts[0]->vertices[0].packedNormal, 0u);
}

TEST(MarchingCubes, ComponentSizeLimitIsOneHundredVerticesAndTriangles)
{
    // A strip of n vertices has n - 2 triangles; repeated first triangles bring it to t.
    auto strip = [](MarchingCubesMesh& m, uint64_t n, uint64_t t)
    {
        const uint64_t base = m.vertices.size();
        for (uint64_t i = 0; i < n; ++i)
            m.vertices.push_back({float(i), float(i % 2), float(base), 0});
        for (uint64_t i = 0; i < t; ++i)
        {
            const uint64_t a = std::min(i, n - 3);
            m.indices.insert(m.indices.end(), {base + a, base + a + 1, base + a + 2});
        }
    };
    MarchingCubesMesh m;
    strip(m, 100, 100); // kept
    strip(m, 99, 120);  // 99 vertices: dropped
    strip(m, 130, 99);  // 99 triangles: dropped
    strip(m, 101, 101); // kept
    m.vertexCount = m.vertices.size();
    m.triangleCount = m.indices.size() / 3;
    FindComponents(m);
    ASSERT_EQ(m.componentCount, 2u);
    EXPECT_EQ(m.componentVertexCounts, (std::vector<uint64_t>{100, 101}));
    EXPECT_EQ(m.componentTriangleCounts, (std::vector<uint64_t>{100, 101}));
    EXPECT_EQ(SplitComponents(m).size(), 2u);
}

TEST(MarchingCubes, SmoothingKeepsPlanesAndZeroIterationsChangeNothing)
{
    // A slab thicker than the raster in x and y: its surface inside the raster is two
    // open planes z = 3 and z = 7.
    const Raster r =
        BinaryRaster(glm::ivec3(12, 12, 10), [](int, int, int z) { return z >= 3 && z < 7; });
    MarchingCubesMeshPtr m = Extract(r);
    ASSERT_GT(m->triangleCount, 0u);
    const std::vector<MarchingCubesVertex> before = m->vertices;
    SmoothMesh(*m, 0);
    EXPECT_EQ(
        std::memcmp(before.data(), m->vertices.data(), before.size() * sizeof(MarchingCubesVertex)),
        0);
    SmoothMesh(*m, 25);
    bool moved = false;
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(m->vertices[i].z, before[i].z);
        EXPECT_EQ(m->vertices[i].packedNormal, 0u);
        moved = moved || m->vertices[i].x != before[i].x || m->vertices[i].y != before[i].y;
    }
    EXPECT_TRUE(moved);
    // Smoothing a closed surface keeps it closed and shrinks it.
    MarchingCubesMeshPtr ball = Extract(Ball(20, glm::vec3(9.5f), 7.0f));
    const double volume = SignedVolume(*ball);
    SmoothMesh(*ball, 3);
    EXPECT_TRUE(Analyse(*ball).closedManifold);
    EXPECT_LT(SignedVolume(*ball), volume);
    EXPECT_GT(SignedVolume(*ball), 0.8 * volume);
}

TEST(MarchingCubes, NormalsOfDegenerateTrianglesAndTransformsWithTheBox)
{
    MarchingCubesMesh m;
    m.vertices = {{0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0},
                  {5, 5, 5, 0}, {6, 6, 6, 0}, {7, 7, 7, 0}};
    m.indices = {0, 1, 2, 3, 4, 5, 0, 1, 99};
    m.vertexCount = 6;
    m.triangleCount = 3; // the last names a vertex that does not exist: skipped
    ComputePackedNormals(m);
    EXPECT_EQ(m.vertices[0].packedNormal, 127u << 16);
    for (int i = 3; i < 6; ++i)
        EXPECT_EQ(m.vertices[i].packedNormal, 0u);
    // Normals round down: -0.5 packs as -64.
    MarchingCubesMesh tilted;
    tilted.vertices = {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 0, 1, 0}};
    tilted.indices = {0, 1, 2};
    tilted.vertexCount = 3;
    tilted.triangleCount = 1;
    ComputePackedNormals(tilted);
    EXPECT_EQ(tilted.vertices[0].packedNormal,
              uint32_t(uint8_t(int8_t(89))) | uint32_t(uint8_t(int8_t(-90))) << 16);

    EXPECT_EQ(m.boxMin[0], 1e12f);
    EXPECT_EQ(m.boxMax[0], -1e24f);
    const glm::mat4 scale = glm::mat4(glm::vec4(2, 0, 0, 0), glm::vec4(0, 3, 0, 0),
                                      glm::vec4(0, 0, 4, 0), glm::vec4(1, 1, 1, 1));
    TransformMesh(m, scale, true);
    EXPECT_EQ(m.vertices[5].x, 15.0f);
    EXPECT_EQ(m.vertices[5].z, 29.0f);
    EXPECT_EQ(m.boxMin[1], 1.0f);
    EXPECT_EQ(m.boxMax[2], 29.0f);
    EXPECT_EQ(m.vertices[0].packedNormal, 127u << 16);
}

// scikit-image's marching cubes on the same binary volumes at level 0.5 also puts its
// vertices on edge midpoints and welds them. Where no face is ambiguous (the ball) the
// counts agree exactly; elsewhere its table resolves ambiguous cubes with, at times, an
// extra vertex inside the cube and more triangles, a difference of a few per mille.
TEST(MarchingCubes, CountsAgreeWithScikitImage)
{
    const VeTest::PythonFixtures fixtures((VE_TEST_SOURCE_DIR / "skimage_counts.py").string());
    ASSERT_TRUE(fixtures.Written()) << fixtures.File("python.log");
    for (const std::string name : {"ball", "field"})
    {
        std::ifstream text(fixtures.File(name + ".txt"));
        int z = 0, y = 0, x = 0;
        uint64_t vertices = 0, triangles = 0;
        ASSERT_TRUE(text >> z >> y >> x >> vertices >> triangles) << name;
        std::ifstream raw(fixtures.File(name + ".raw"), std::ios::binary);
        std::vector<char> bytes(size_t(x) * y * z);
        ASSERT_TRUE(raw.read(bytes.data(), std::streamsize(bytes.size()))) << name;
        const Raster r = BinaryRaster(glm::ivec3(x, y, z), [&](int i, int j, int k)
                                      { return bytes[(size_t(k) * y + j) * x + i] != 0; });
        const MarchingCubesMeshPtr m = Extract(r);
        const double tolerance = name == "ball" ? 0.0 : 0.01;
        EXPECT_NEAR(double(m->vertexCount), double(vertices), tolerance * double(vertices)) << name;
        EXPECT_NEAR(double(m->triangleCount), double(triangles), tolerance * double(triangles))
            << name;
        const Topology t = Analyse(*m);
        EXPECT_TRUE(t.closedManifold) << name;
        EXPECT_TRUE(t.oriented) << name;
    }
}
