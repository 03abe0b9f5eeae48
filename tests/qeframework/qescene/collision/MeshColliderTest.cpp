#include "qeframework/qescene/collision/MeshCollider.h"

#include "MeshFiles.h"
#include "qeframework/qescene/collision/detail/TriangleTree.h"
#include "support/ClosedMeshes.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace
{
using Qe::Collision::Triangle;
using VeTest::TriangleMesh;

std::vector<Triangle> Triangles(const TriangleMesh& mesh)
{
    std::vector<Triangle> triangles;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
        triangles.push_back({mesh.Vertex(mesh.indices[i]), mesh.Vertex(mesh.indices[i + 1]),
                             mesh.Vertex(mesh.indices[i + 2])});
    return triangles;
}

// With deferTree the tree is made by the first query.
std::unique_ptr<MeshCollider> Build(const TriangleMesh& mesh, bool deferTree = false)
{
    auto collider = std::make_unique<MeshCollider>();
    std::vector<float> positions = mesh.positions;
    std::vector<int32_t> indices = mesh.indices;
    collider->Build(positions, indices, deferTree);
    return collider;
}

struct Bounds
{
    glm::vec3 low{INFINITY};
    glm::vec3 high{-INFINITY};
};

Bounds BoundsOf(const TriangleMesh& mesh)
{
    Bounds b;
    for (size_t i = 0; i < mesh.positions.size() / 3; ++i)
    {
        b.low = glm::min(b.low, mesh.Vertex(int32_t(i)));
        b.high = glm::max(b.high, mesh.Vertex(int32_t(i)));
    }
    return b;
}

// The tree against a loop over every triangle with the same exact tests: every ray, box
// and sphere of a seeded table must give the same answer, distance and count.
void ExpectTreeAgreesWithBruteForce(const TriangleMesh& mesh, const std::string& label,
                                    bool deferTree)
{
    ASSERT_GT(mesh.TriangleCount(), 0u) << label;
    const std::vector<Triangle> triangles = Triangles(mesh);
    const auto collider = Build(mesh, deferTree);
    ASSERT_EQ(collider->GetTriangleCount(), triangles.size());
    const Bounds b = BoundsOf(mesh);
    const glm::vec3 centre = (b.low + b.high) * 0.5f;
    const glm::vec3 extent = glm::max(b.high - b.low, glm::vec3(1e-3f));
    const float diagonal = glm::length(extent);
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto point = [&](float spread)
    { return centre + glm::vec3(unit(random), unit(random), unit(random)) * extent * spread; };

    int rayHits = 0;
    for (int i = 0; i < 300; ++i)
    {
        const glm::vec3 origin = point(i % 3 == 0 ? 1.5f : 0.45f);
        glm::vec3 direction(unit(random), unit(random), unit(random));
        if (i % 10 == 0)
            direction = glm::normalize(centre - origin); // aimed rays hit more often
        float bruteDistance = 1e16f;
        int bruteCount = 0;
        for (const Triangle& t : triangles)
        {
            float d = 0.0f;
            if (Qe::Collision::RayTriangle(origin, direction, t, d))
            {
                bruteDistance = std::min(bruteDistance, d);
                ++bruteCount;
            }
        }
        float distance = -1.0f;
        int32_t count = -1;
        const bool hit = collider->Raycast(origin, direction, distance, count);
        ASSERT_EQ(hit, bruteCount > 0) << label << " ray " << i;
        if (hit)
        {
            ++rayHits;
            EXPECT_EQ(count, bruteCount) << label << " ray " << i;
            EXPECT_EQ(distance, bruteDistance) << label << " ray " << i;
        }
        else
        {
            EXPECT_EQ(distance, -1.0f);
            EXPECT_EQ(count, -1);
        }
    }
    EXPECT_GT(rayHits, 30) << label;
    EXPECT_LT(rayHits, 300) << label;

    int clear = 0;
    for (int i = 0; i < 150; ++i)
    {
        const glm::vec3 a = point(0.8f);
        const glm::vec3 b2 = a + glm::vec3(unit(random), unit(random), unit(random)) * extent *
                                     (i % 2 ? 0.05f : 0.3f);
        const glm::vec3 low = glm::min(a, b2);
        const glm::vec3 high = glm::max(a, b2);
        bool touches = false;
        for (const Triangle& t : triangles)
            touches =
                touches || Qe::Collision::BoxTriangle((low + high) * 0.5f, (high - low) * 0.5f, t);
        ASSERT_EQ(collider->IsBoxClear(a, b2), !touches) << label << " box " << i;
        clear += touches ? 0 : 1;
    }
    EXPECT_GT(clear, 0) << label;
    EXPECT_LT(clear, 150) << label;

    int overlaps = 0;
    for (int i = 0; i < 150; ++i)
    {
        const glm::vec3 c = point(0.8f);
        const float radius = diagonal * (i % 2 ? 0.02f : 0.15f) * (0.5f + 0.5f * unit(random));
        bool touches = false;
        for (const Triangle& t : triangles)
            touches = touches || Qe::Collision::SphereTriangle(c, radius, t);
        ASSERT_EQ(collider->OverlapsSphere(c, radius), touches) << label << " sphere " << i;
        overlaps += touches ? 1 : 0;
    }
    EXPECT_GT(overlaps, 0) << label;
    EXPECT_LT(overlaps, 150) << label;
}

TEST(MeshCollider, AgreesWithBruteForceOnGeneratedClosedMeshes)
{
    // A tree left for later (as a project's stored meshes have it) answers alike.
    for (bool deferTree : {false, true})
    {
        ExpectTreeAgreesWithBruteForce(VeTest::Icosphere(3, 1.0f), "sphere", deferTree);
        ExpectTreeAgreesWithBruteForce(VeTest::Torus(2.0f, 0.6f, 48, 20), "torus", deferTree);
        ExpectTreeAgreesWithBruteForce(VeTest::CubeWithHoles(), "cube with holes", deferTree);
    }
}

TEST(MeshCollider, AgreesWithBruteForceOnRealModelFiles)
{
    const std::filesystem::path models = "/usr/share/assimp/models";
    for (const char* name :
         {"OBJ/spider.obj", "OBJ/WusonOBJ.obj", "PLY/Wuson.ply", "PLY/cube_binary.ply",
          "STL/Spider_binary.stl", "STL/Spider_ascii.stl", "STL/sphereWithHole.stl"})
    {
        const TriangleMesh mesh = VeTest::ReadMeshFile(models / name);
        ASSERT_GT(mesh.TriangleCount(), 0u) << name << " (package assimp-testmodels)";
        ExpectTreeAgreesWithBruteForce(mesh, name, false);
    }
}

// A tree left for later is made once, by whichever thread comes first (the loader's pool or
// a query); queries on other threads meanwhile wait for it and get the eager tree's answers.
TEST(MeshCollider, ADeferredTreeIsMadeOnceWhateverThreadAsksFirst)
{
    const TriangleMesh mesh = VeTest::Torus(2.0f, 0.6f, 192, 96);
    const auto eager = Build(mesh);
    const auto deferred = Build(mesh, true);
    EXPECT_EQ(deferred->GetTriangleCount(), eager->GetTriangleCount());
    const glm::vec3 origin(0.0f, -5.0f, 0.3f);
    std::vector<glm::vec3> directions;
    // Towards points on the ring (hits) and high above it (misses).
    for (int i = 0; i < 64; ++i)
    {
        const float angle = 0.1f * float(i);
        const float height = i % 4 == 3 ? 3.0f : 0.0f;
        directions.push_back(glm::normalize(
            glm::vec3(2.0f * std::cos(angle), 2.0f * std::sin(angle), height) - origin));
    }
    std::vector<std::pair<float, int32_t>> expected;
    for (const glm::vec3& d : directions)
    {
        float distance = -1.0f;
        int32_t crossings = 0;
        eager->Raycast(origin, d, distance, crossings);
        expected.emplace_back(distance, crossings);
    }
    std::vector<std::vector<std::pair<float, int32_t>>> got(4);
    std::vector<std::thread> threads;
    threads.emplace_back([&] { deferred->BuildTree(); });
    for (size_t t = 0; t < got.size(); ++t)
        threads.emplace_back(
            [&, t]
            {
                for (const glm::vec3& d : directions)
                {
                    float distance = -1.0f;
                    int32_t crossings = 0;
                    deferred->Raycast(origin, d, distance, crossings);
                    got[t].emplace_back(distance, crossings);
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& answers : got)
        EXPECT_EQ(answers, expected);
    EXPECT_GT(
        std::count_if(expected.begin(), expected.end(), [](const auto& e) { return e.second > 0; }),
        8);
}

// Crossings from a point inside a closed mesh are odd, from outside even, along any
// direction: the inside/outside test callers build on the ray query.
TEST(MeshCollider, CrossingCountsTellInsideFromOutsideOfClosedMeshes)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto direction = [&]
    { return glm::normalize(glm::vec3(unit(random), unit(random), unit(random))); };
    auto parity = [](const MeshCollider& collider, const glm::vec3& p, const glm::vec3& d)
    {
        float distance = 0.0f;
        int32_t count = 0;
        return collider.Raycast(p, d, distance, count) ? count % 2 : 0;
    };

    const auto sphere = Build(VeTest::Icosphere(3, 1.0f));
    const auto torus = Build(VeTest::Torus(2.0f, 0.6f, 64, 32));
    const auto cube = Build(VeTest::CubeWithHoles());
    int inside = 0;
    for (int i = 0; i < 200; ++i)
    {
        const glm::vec3 p = glm::vec3(unit(random), unit(random), unit(random)) * 1.4f;
        const float r = glm::length(p);
        if (r < 0.95f || r > 1.05f)
        {
            EXPECT_EQ(parity(*sphere, p, direction()), r < 1.0f ? 1 : 0) << "sphere " << i;
        }

        const glm::vec3 q =
            glm::vec3(unit(random), unit(random), unit(random)) * glm::vec3(3.0f, 3.0f, 1.0f);
        const float tube = glm::length(glm::vec2(glm::length(glm::vec2(q.x, q.y)) - 2.0f, q.z));
        if (tube < 0.55f || tube > 0.65f)
        {
            EXPECT_EQ(parity(*torus, q, direction()), tube < 0.6f ? 1 : 0) << "torus " << i;
        }

        // Voxel centres, nudged off the voxel's planes of symmetry.
        const int x = int(random() % 8) - 1, y = int(random() % 8) - 1, z = int(random() % 8) - 1;
        const glm::vec3 v =
            glm::vec3(x, y, z) + 0.5f + glm::vec3(unit(random), unit(random), unit(random)) * 0.3f;
        const bool filled = x >= 0 && y >= 0 && z >= 0 && x < 6 && y < 6 && z < 6 &&
                            !VeTest::CubeWithHolesEmpty(x, y, z);
        EXPECT_EQ(parity(*cube, v, direction()), filled ? 1 : 0) << "cube " << x << y << z;
        inside += filled ? 1 : 0;
    }
    EXPECT_GT(inside, 20);
    // The cavity is enclosed: from its inside every way out crosses one wall.
    float distance = 0.0f;
    int32_t count = 0;
    ASSERT_TRUE(
        cube->Raycast(glm::vec3(3.7f, 3.3f, 4.5f), glm::vec3(0.0f, 0.0f, 1.0f), distance, count));
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(distance, 0.5f);
}

TEST(MeshCollider, ARayThroughTwoTrianglesReportsTheNearerAndBoth)
{
    TriangleMesh mesh;
    for (float z : {3.0f, 5.0f})
    {
        const int32_t a = mesh.AddVertex({-1.0f, -1.0f, z});
        const int32_t b = mesh.AddVertex({1.0f, -1.0f, z});
        const int32_t c = mesh.AddVertex({0.0f, 1.0f, z});
        mesh.indices.insert(mesh.indices.end(), {a, b, c});
    }
    const auto collider = Build(mesh);
    float distance = 0.0f;
    int32_t count = 0;
    ASSERT_TRUE(collider->Raycast({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, distance, count));
    EXPECT_FLOAT_EQ(distance, 3.0f);
    EXPECT_EQ(count, 2);
    float only = 0.0f;
    ASSERT_TRUE(collider->RaycastDistance({0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 1.0f}, only));
    EXPECT_FLOAT_EQ(only, 1.0f);
    // Behind the origin does not count; a miss leaves the outputs alone.
    distance = 7.0f;
    count = 7;
    EXPECT_FALSE(collider->Raycast({0.0f, 0.0f, 6.0f}, {0.0f, 0.0f, 1.0f}, distance, count));
    EXPECT_EQ(distance, 7.0f);
    EXPECT_EQ(count, 7);
    // Both sides count: from above, looking down.
    ASSERT_TRUE(collider->Raycast({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}, distance, count));
    EXPECT_FLOAT_EQ(distance, 5.0f);
}

TEST(MeshCollider, BoxCornersMayComeInAnyOrderAndTouchingCounts)
{
    TriangleMesh mesh;
    const int32_t a = mesh.AddVertex({0.5f, 0.5f, 2.0f});
    const int32_t b = mesh.AddVertex({1.5f, 0.5f, 2.0f});
    const int32_t c = mesh.AddVertex({0.5f, 1.5f, 2.0f});
    mesh.indices = {a, b, c};
    const auto collider = Build(mesh);
    EXPECT_TRUE(collider->IsBoxClear({0, 0, 0}, {1, 1, 1}));
    EXPECT_TRUE(collider->IsBoxClear({1, 1, 1}, {0, 0, 0}));
    EXPECT_FALSE(collider->IsBoxClear({0, 0, 0}, {1, 1, 2}));
    EXPECT_FALSE(collider->IsBoxClear({1, 1, 2}, {0, 0, 0}));
    EXPECT_FALSE(collider->IsBoxClear({1, 0, 0}, {0, 1, 2}));
    EXPECT_TRUE(collider->OverlapsSphere({0.5f, 0.5f, 1.0f}, 1.0f));
    EXPECT_FALSE(collider->OverlapsSphere({0.5f, 0.5f, 1.0f}, 0.99f));
}

TEST(MeshCollider, TakesTheArraysAndLeavesOutTrianglesNamingMissingVertices)
{
    std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::vector<int32_t> indices = {0, 1, 2, 0, 1, 7, -1, 1, 2};
    VeTest::LogCapture log;
    MeshCollider collider;
    collider.Build(positions, indices);
    EXPECT_TRUE(positions.empty());
    EXPECT_TRUE(indices.empty());
    EXPECT_EQ(collider.GetTriangleCount(), 1u);
    EXPECT_TRUE(log.Contains("2 triangles of 3")) << log.Text();
    float distance = 0.0f;
    EXPECT_TRUE(collider.RaycastDistance({0.2f, 0.2f, 1.0f}, {0, 0, -1}, distance));

    MeshCollider empty;
    EXPECT_FALSE(empty.RaycastDistance({0, 0, 0}, {0, 0, 1}, distance));
    EXPECT_TRUE(empty.IsBoxClear({0, 0, 0}, {1, 1, 1}));
    EXPECT_FALSE(empty.OverlapsSphere({0, 0, 0}, 1.0f));
}
} // namespace
