#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/marchingcubes/MarchingCubesMesh.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace
{
// A strip of triangles over `vertices` vertices on a line, each normal packed along +z.
MarchingCubesMesh StripMesh(uint64_t vertices)
{
    MarchingCubesMesh mesh;
    mesh.vertexCount = vertices;
    mesh.vertices.resize(vertices);
    for (uint64_t v = 0; v < vertices; ++v)
        mesh.vertices[v] = {float(v), float(v % 7), -float(v % 3), uint32_t(127) << 16};
    for (uint64_t t = 0; t + 2 < vertices; ++t)
        mesh.indices.insert(mesh.indices.end(), {t, t + 1, t + 2});
    mesh.triangleCount = mesh.indices.size() / 3;
    mesh.boxMin[0] = 0.0f;
    mesh.boxMin[1] = 0.0f;
    mesh.boxMin[2] = -2.0f;
    mesh.boxMax[0] = float(vertices - 1);
    mesh.boxMax[1] = 6.0f;
    mesh.boxMax[2] = 0.0f;
    return mesh;
}
} // namespace

TEST(SurfaceMesh, IndicesAreSixteenBitUpTo65535VerticesAndKeepEveryVertexBeyond)
{
    struct Case
    {
        uint64_t vertices;
        bool sixteenBit;
    };
    for (const Case c : {Case{3, true}, Case{65535, true}, Case{65536, false}, Case{70001, false}})
    {
        SCOPED_TRACE(c.vertices);
        const MarchingCubesMesh source = StripMesh(c.vertices);
        SurfaceMesh mesh("strip");
        // Set, the owner's shut-down flag leaves the collider out: the copy is what is tested.
        const std::atomic<bool> shuttingDown{true};
        mesh.SetFromMarchingCubes(source, &shuttingDown);
        EXPECT_EQ(mesh.HasIndices16(), c.sixteenBit);
        ASSERT_EQ(uint64_t(mesh.GetVertexCount()), c.vertices);
        ASSERT_EQ(uint64_t(mesh.GetIndexCount()), source.indices.size());
        // The last triangle names the last vertex, which a 16-bit array would have wrapped.
        EXPECT_EQ(mesh.GetIndex(mesh.GetIndexCount() - 1), uint32_t(c.vertices - 1));
        const int32_t last = mesh.GetVertexCount() - 1;
        EXPECT_EQ(mesh.GetPosition(last),
                  glm::vec3(float(last), float(last % 7), -float(last % 3)));
        EXPECT_EQ(mesh.GetNormal(last), glm::vec3(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(mesh.GetBoundingBox().min, glm::vec3(0.0f, 0.0f, -2.0f));
        EXPECT_EQ(mesh.GetBoundingBox().max, glm::vec3(float(c.vertices - 1), 6.0f, 0.0f));
        EXPECT_TRUE(mesh.IsUnsaved());
        EXPECT_EQ(mesh.GetName(), "strip");
    }
}

TEST(SurfaceMesh, CountersBeyondTheArraysAreCutToWhatTheArraysHold)
{
    MarchingCubesMesh source = StripMesh(10);
    source.vertexCount = 1000;  // more than the vertices held
    source.triangleCount = 500; // more than the indices held
    SurfaceMesh mesh("cut");
    mesh.SetFromMarchingCubes(source, nullptr);
    EXPECT_EQ(mesh.GetVertexCount(), 10);
    EXPECT_EQ(mesh.GetIndexCount(), 24);

    SurfaceMesh empty("empty");
    empty.SetFromMarchingCubes(MarchingCubesMesh{}, nullptr);
    EXPECT_EQ(empty.GetVertexCount(), 0);
    EXPECT_EQ(empty.GetIndexCount(), 0);
}

// The sort keys use the viewer against the local box (zero inside it); the view-space box
// is the local box carried by the model matrix, rotations widening it by their absolute
// terms.
TEST(SurfaceMesh, ViewDistancesMeasureTheLocalBoxAndCarryItIntoTheView)
{
    SurfaceMesh mesh("box");
    mesh.SetBoundingBox(glm::vec3(0.0f), glm::vec3(4.0f, 2.0f, 2.0f));
    const glm::mat4 turnAndMove =
        glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f)),
                    glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    struct Case
    {
        glm::vec3 viewer;
        float centerSq, boxSq;
    };
    for (const Case& c :
         {Case{{2.0f, 1.0f, 5.0f}, 16.0f, 9.0f}, Case{{1.0f, 1.5f, 1.5f}, 1.5f, 0.0f},
          Case{{-1.0f, -1.0f, 1.0f}, 13.0f, 2.0f}})
    {
        mesh.UpdateViewDistances(c.viewer, turnAndMove);
        EXPECT_FLOAT_EQ(mesh.GetCenterDistanceSq(), c.centerSq);
        EXPECT_FLOAT_EQ(mesh.GetBoxDistanceSq(), c.boxSq);
    }
    const MeshBounds world = mesh.GetWorldBoundingBox();
    EXPECT_NEAR(world.min.x, 10.0f - 1.0f - 1.0f, 1e-5f);
    EXPECT_NEAR(world.max.x, 10.0f - 1.0f + 1.0f, 1e-5f);
    EXPECT_NEAR(world.min.y, 2.0f - 2.0f, 1e-5f);
    EXPECT_NEAR(world.max.y, 2.0f + 2.0f, 1e-5f);
    EXPECT_NEAR(world.max.z, 2.0f, 1e-5f);
}
