#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "support/SurfaceMeshes.h"

#include <cstring>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>

namespace
{
glm::ivec4 NormalAndTag(const SurfaceMesh& mesh, int32_t vertex)
{
    const uint32_t word = mesh.GetVertexWordArray()[size_t(vertex * mesh.GetFloatsPerVertex() + 3)];
    return {int8_t(uint8_t(word)), int8_t(uint8_t(word >> 8)), int8_t(uint8_t(word >> 16)),
            int(word >> 24)};
}

MeshRecord StoredRecord(const VeTest::TempStore& store, const std::string& name)
{
    const std::string bytes = store.Raw("meshes::" + name);
    return MeshRecord::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()).Value();
}

template <typename T> T Stored(const VeTest::TempStore& store, const std::string& name, T fallback)
{
    VeTest::TempStore& s = const_cast<VeTest::TempStore&>(store);
    return s.Db().GetNamedValue<T>(name, fallback);
}
} // namespace

// The importers' save: normals from the triangles, floored; a vertex that only zero-area
// triangles use has no direction and keeps a zero normal; tags lose bit 7, the paint mark
// (no material, 255, becomes 127); the colour word repeats the tag byte.
TEST(SurfaceMeshStore, SaveToDBPacksNormalsColoursAndTagsWithoutPaintMarks)
{
    VeTest::TempStore store;
    SurfaceMesh mesh(0, "plane.obj", 0, -1);
    mesh.SetColorsAndTexture(true, false);
    mesh.AllocateVertices(6);
    // One triangle whose normal is (1, 0, -1) / sqrt(2); three points on a line.
    const std::vector<glm::vec3> positions = {{0, 0, 0}, {0, 1, 0}, {1, 0, 1},
                                              {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    mesh.SetIndices(std::vector<uint16_t>{0, 1, 2, 3, 4, 5});
    const std::vector<uint8_t> colors = {10, 20, 30, 40, 50, 60, 70, 80, 90,
                                         1,  2,  3,  4,  5,  6,  7,  8,  9};
    const std::vector<uint8_t> tags = {255, 200, 5, 0, 127, 128};
    ASSERT_TRUE(mesh.SaveToDB(store.Db(), positions, colors, {}, tags));

    const MeshRecord record = StoredRecord(store, "plane.obj");
    ASSERT_EQ(record.floatsPerVertex, 5);
    const auto loaded = SurfaceMesh::FromRecord(record, "plane.obj", nullptr);
    ASSERT_TRUE(loaded) << loaded.Reason();
    const SurfaceMesh& back = **loaded;
    const int expectedTags[6] = {127, 72, 5, 0, 127, 0};
    for (int32_t v = 0; v < 6; ++v)
    {
        SCOPED_TRACE(v);
        const glm::ivec4 nt = NormalAndTag(back, v);
        if (v < 3)
            EXPECT_EQ(glm::ivec3(nt), glm::ivec3(89, 0, -90)); // floor(+-89.80)
        else
            EXPECT_EQ(glm::ivec3(nt), glm::ivec3(0));
        EXPECT_EQ(nt.w, expectedTags[v]);
        const uint32_t colour = back.GetVertexWordArray()[size_t(v * 5 + 4)];
        EXPECT_EQ(colour >> 24, uint32_t(expectedTags[v]));
        EXPECT_EQ(colour & 0xFF, colors[size_t(3 * v)]);
        EXPECT_EQ(back.GetPosition(v), positions[size_t(v)]);
    }
    EXPECT_EQ(back.GetBoundingBox().min, glm::vec3(0.0f));
    EXPECT_EQ(back.GetBoundingBox().max, glm::vec3(4.0f));
    const MeshBounds box = Stored(store, "meshBoundingBoxes::plane.obj", MeshBounds{});
    EXPECT_EQ(box.max, glm::vec3(4.0f));
    const MeshMeta meta = Stored(store, "meshMeta::plane.obj", MeshMeta{});
    EXPECT_EQ(meta.vertexCount, 6);
    EXPECT_EQ(meta.triangleCount, 2);
}

// Coordinates near the float limit are finite, but their cross products are not: such a
// triangle still has its direction, and the other triangles keep theirs.
TEST(SurfaceMeshStore, SaveToDBFindsTheNormalsOfTrianglesFarOutInTheFloatRange)
{
    VeTest::TempStore store;
    SurfaceMesh mesh(0, "far.obj", 0, -1);
    mesh.AllocateVertices(6);
    const float far = 1.7e38f;
    const std::vector<glm::vec3> positions = {{0, 0, 0}, {0, far, 0}, {far, 0, 0},
                                              {0, 0, 0}, {0, 1, 0},   {1, 0, 1}};
    mesh.SetIndices(std::vector<uint16_t>{0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(mesh.SaveToDB(store.Db(), positions, {}, {}, {}));

    const auto loaded = SurfaceMesh::FromRecord(StoredRecord(store, "far.obj"), "far.obj", nullptr);
    ASSERT_TRUE(loaded) << loaded.Reason();
    for (int32_t v = 0; v < 6; ++v)
        EXPECT_EQ(glm::ivec3(NormalAndTag(**loaded, v)),
                  v < 3 ? glm::ivec3(0, 0, -127) : glm::ivec3(89, 0, -90))
            << v;
}

TEST(SurfaceMeshStore, SaveToDBRefusesListsThatDoNotFitAndWritesNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<glm::vec3> positions;
        std::vector<uint16_t> indices;
        std::vector<uint8_t> colors;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"too few positions",
         {{0, 0, 0}, {1, 0, 0}},
         {0, 1, 2},
         std::vector<uint8_t>(9),
         "shorter"},
        {"too few colours",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {0, 1, 2},
         std::vector<uint8_t>(8),
         "shorter"},
        {"index past the vertices",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {0, 1, 3},
         std::vector<uint8_t>(9),
         "passes the vertex count"},
        {"part of a triangle",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {0, 1},
         std::vector<uint8_t>(9),
         "does not hold"},
        {"not a number",
         {{0, 0, 0}, {1, nan, 0}, {0, 1, 0}},
         {0, 1, 2},
         std::vector<uint8_t>(9),
         "not finite"},
    };
    for (const Case& c : cases)
    {
        VeTest::TempStore store;
        SurfaceMesh mesh("bad");
        mesh.SetColorsAndTexture(true, false);
        mesh.AllocateVertices(3);
        mesh.SetIndices(c.indices);
        const Ve::Status saved = mesh.SaveToDB(store.Db(), c.positions, c.colors, {}, {});
        EXPECT_FALSE(saved) << c.what;
        EXPECT_NE(saved.Reason().find(c.reason), std::string::npos)
            << c.what << ": " << saved.Reason();
        EXPECT_FALSE(store.Has("meshes::bad")) << c.what;
    }
}

// Saving after an edit: with the identity the given box is kept and no per-mesh transform
// is written for a mesh that was not moved; another transform moves the positions, turns
// the normals (truncated) and makes the box anew; the mesh's own transform is stored when
// it is not the identity. Paint marks of the words are dropped when the record is loaded.
TEST(SurfaceMeshStore, BakeTransformToDBMovesTheWordsAndWritesTheRecords)
{
    VeTest::TempStore store;
    SurfaceMesh mesh("edited");
    const uint32_t normal =
        uint32_t(uint8_t(int8_t(127))) | uint32_t(uint8_t(int8_t(-127))) << 16 | 0xFFu << 24;
    std::vector<float> words;
    for (const glm::vec3& p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0)})
    {
        // GCC 12 sees the old elements of an empty vector moved from its null buffer on a path
        // that never runs (a false positive of the optimised build's inlined memmove).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wnonnull"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        words.insert(words.end(), {p.x, p.y, p.z, 0.0f});
#pragma GCC diagnostic pop
        std::memcpy(&words.back(), &normal, 4);
    }
    mesh.SetVertices(words, 4);
    mesh.SetIndices(std::vector<uint16_t>{0, 1, 2});
    mesh.SetBoundingBox(glm::vec3(0.0f), glm::vec3(1.0f, 1.0f, 0.0f));

    const MeshBounds given{glm::vec3(-5.0f), glm::vec3(5.0f)};
    ASSERT_TRUE(
        mesh.BakeTransformToDB(store.Db(), given, glm::vec3(0.1f, 0.2f, 0.3f), glm::mat4(1.0f)));
    EXPECT_EQ(Stored(store, "meshBoundingBoxes::edited", MeshBounds{}).min, glm::vec3(-5.0f));
    EXPECT_EQ(Stored(store, "meshColors::edited", glm::vec3(0.0f)), glm::vec3(0.1f, 0.2f, 0.3f));
    EXPECT_FALSE(store.Has("meshTransform::edited"));
    const auto first = SurfaceMesh::FromRecord(StoredRecord(store, "edited"), "edited", nullptr);
    ASSERT_TRUE(first);
    EXPECT_EQ(NormalAndTag(**first, 1), glm::ivec4(127, 0, -127, 0x7F));

    const glm::mat4 own = glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, 9));
    mesh.SetTransform(own);
    ASSERT_TRUE(mesh.SaveWithColor(store.Db(), glm::vec3(1.0f),
                                   glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3))));
    EXPECT_EQ(Stored(store, "meshTransform::edited", glm::mat4(1.0f)), own);
    const MeshBounds moved = Stored(store, "meshBoundingBoxes::edited", MeshBounds{});
    EXPECT_EQ(moved.min, glm::vec3(1, 2, 3));
    EXPECT_EQ(moved.max, glm::vec3(2, 3, 3));
    const auto second = SurfaceMesh::FromRecord(StoredRecord(store, "edited"), "edited", nullptr);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)->GetPosition(2), glm::vec3(1, 3, 3));
    // (127, 0, -127) is the unit normal (0.7071, 0, -0.7071): 89.8 truncates to 89 both ways.
    EXPECT_EQ(NormalAndTag(**second, 0), glm::ivec4(89, 0, -89, 0x7F));
}

TEST(SurfaceMeshStore, ImportedMeshesNameThemselvesByTheirIdentifierHalves)
{
    struct Case
    {
        uint64_t low, high;
        const char* text;
    };
    for (const Case c : {Case{0, 0, "0000000000000000-0"}, Case{0x1F, 0xAB, "00000000000000ab-1f"},
                         Case{~0ull, ~0ull, "ffffffffffffffff-ffffffffffffffff"}})
    {
        SurfaceMesh mesh(c.low, "imported", c.high, -1);
        EXPECT_EQ(mesh.GetIdText(), c.text);
        EXPECT_FALSE(mesh.IsUnsaved());
    }
    EXPECT_TRUE(SurfaceMesh("made").IsUnsaved());
    EXPECT_EQ(SurfaceMesh("made").GetIdText(), "made");
}
