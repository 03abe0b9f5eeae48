#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "support/MessageBoxScript.h"
#include "support/SurfaceMeshes.h"
#include "support/gl/EngineScene.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{
class SurfaceMeshGpu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_scene.Valid())
            GTEST_SKIP() << m_scene.Error();
        // The noise texture the build makes.
        VeTest::AddGeneratedResources();
        auto& gl = OpenGL::Get();
        gl.GenBuffers(1, &m_counter);
        m_paint = ShaderCache::Instance().GetComputeProgram("EditMesh.cs");
        ASSERT_TRUE(m_paint->IsValid());
    }
    void TearDown() override
    {
        if (m_counter)
            OpenGL::Get().DeleteBuffers(1, &m_counter);
    }

    // The vertices of the mesh's CPU copy inside the sphere.
    static int32_t CountInside(const SurfaceMesh& mesh, const glm::vec4& sphere)
    {
        int32_t inside = 0;
        for (int32_t v = 0; v < mesh.GetVertexCount(); ++v)
            inside += glm::distance(mesh.GetPosition(v), glm::vec3(sphere)) <= sphere.w;
        return inside;
    }

    // What a plain upload of the n x n grid holds is on the GPU (its words and indices, at the
    // index width its size asks), and the paint pass writes its vertices.
    void ExpectHoldsAPlainUpload(SurfaceMesh& mesh, int n, const std::vector<uint32_t>& words,
                                 const VeTest::TriangleMesh& grid)
    {
        EXPECT_EQ(mesh.UsesShortIndices(), n * n <= 0xFFFF);
        mesh.PullFromVideoMemory(false);
        EXPECT_EQ(mesh.GetVertexWordArray(), words);
        ASSERT_EQ(mesh.GetIndexCount(), int32_t(grid.indices.size()));
        for (size_t i = 0; i < grid.indices.size(); ++i)
            ASSERT_EQ(mesh.GetIndex(int32_t(i)), uint32_t(grid.indices[i])) << i;

        const glm::vec4 stroke(3.0f, 3.0f, 0.0f, 2.5f);
        mesh.DispatchPaint(m_paint, stroke, m_counter, false);
        EXPECT_EQ(mesh.GetPaintedVertexCount(), CountInside(mesh, stroke));
    }

    VeTest::EngineScene m_scene;
    GLuint m_counter = 0;
    Qe::Shader* m_paint = nullptr;
};

// A grid of n x n vertices in the plane z = 0, two triangles per cell.
VeTest::TriangleMesh Grid(int n)
{
    VeTest::TriangleMesh grid;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            grid.AddVertex(glm::vec3(float(x), float(y), 0.0f));
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x)
        {
            const int32_t a = y * n + x, b = a + 1, c = a + n, d = c + 1;
            grid.indices.insert(grid.indices.end(), {a, b, d, a, d, c});
        }
    return grid;
}
} // namespace

TEST_F(SurfaceMeshGpu, UploadAndReadBackKeepEveryWordAtBothIndexWidths)
{
    for (const int n : {10, 257})
    {
        SCOPED_TRACE(n);
        const VeTest::TriangleMesh grid = Grid(n);
        auto mesh = VeTest::MakeSurfaceMesh("grid", grid, glm::vec3(0.0f), false);
        const std::vector<uint32_t> words = mesh->GetVertexWordArray();
        const int32_t indices = mesh->GetIndexCount();
        mesh->PushToVideoMemory(true);
        EXPECT_FALSE(mesh->HasCpuCopy());
        EXPECT_EQ(mesh->UsesShortIndices(), n * n <= 0xFFFF);
        mesh->PullFromVideoMemory(false);
        EXPECT_EQ(mesh->GetVertexWordArray(), words);
        EXPECT_EQ(mesh->GetIndex(indices - 1), uint32_t(grid.indices.back()));
    }
    SurfaceMesh empty("empty");
    empty.AllocateVertices(3);
    empty.PushToVideoMemory(true);
    EXPECT_FALSE(empty.IsOnGpu());
    EXPECT_FALSE(empty.HasCpuCopy());
}

// The store's loader maps the buffers on the GL thread and fills them on a worker: what the
// GPU then holds is word for word what a plain upload holds, at both index widths, and the
// paint pass still writes the (immutable) vertex buffer.
TEST_F(SurfaceMeshGpu, AMappedUploadFilledOnAnotherThreadHoldsWhatAPlainUploadHolds)
{
    for (const int n : {10, 257})
    {
        SCOPED_TRACE(n);
        const VeTest::TriangleMesh grid = Grid(n);
        auto mesh = VeTest::MakeSurfaceMesh("grid", grid, glm::vec3(0.0f), false);
        const std::vector<uint32_t> words = mesh->GetVertexWordArray();
        ASSERT_TRUE(mesh->BeginMappedUpload());
        std::thread([&mesh] { mesh->FillMappedUpload(); }).join();
        EXPECT_TRUE(mesh->HasCpuCopy());
        mesh->FinishMappedUpload(true);
        EXPECT_TRUE(mesh->IsOnGpu());
        EXPECT_FALSE(mesh->HasCpuCopy());
        ExpectHoldsAPlainUpload(*mesh, n, words, grid);
    }
}

// On a software renderer the store's loader prepares a block on a worker that the GL then
// draws from in place: the GPU holds word for word what a plain upload holds, at both
// index widths, the CPU copy is gone and the paint pass still writes the vertices.
TEST_F(SurfaceMeshGpu, AnInPlaceUploadPreparedOnAnotherThreadHoldsWhatAPlainUploadHolds)
{
    ASSERT_TRUE(SurfaceMesh::CanUploadInPlace());
    for (const int n : {10, 257})
    {
        SCOPED_TRACE(n);
        const VeTest::TriangleMesh grid = Grid(n);
        auto mesh = VeTest::MakeSurfaceMesh("grid", grid, glm::vec3(0.0f), false);
        const std::vector<uint32_t> words = mesh->GetVertexWordArray();
        bool prepared = false;
        std::thread([&] { prepared = mesh->PrepareInPlaceUpload(true); }).join();
        ASSERT_TRUE(prepared);
        EXPECT_TRUE(mesh->HasPreparedUpload());
        EXPECT_FALSE(mesh->HasCpuCopy());
        mesh->UploadPrepared();
        EXPECT_FALSE(mesh->HasPreparedUpload());
        EXPECT_TRUE(mesh->IsOnGpu());
        ExpectHoldsAPlainUpload(*mesh, n, words, grid);
        mesh->ReleaseGpu();
        EXPECT_FALSE(mesh->IsOnGpu());
    }
    // Kept when asked, and nothing prepared without geometry.
    auto kept = VeTest::MakeSurfaceMesh("grid", Grid(4));
    ASSERT_TRUE(kept->PrepareInPlaceUpload(false));
    EXPECT_TRUE(kept->HasCpuCopy());
    SurfaceMesh empty("empty");
    empty.AllocateVertices(3);
    EXPECT_FALSE(empty.PrepareInPlaceUpload(true));
    EXPECT_FALSE(empty.HasPreparedUpload());
    empty.UploadPrepared();
    EXPECT_FALSE(empty.IsOnGpu());
}

// Without buffer storage nothing is mapped or made and the CPU copy stays for the plain
// upload; a finish without a mapped upload uploads plainly.
TEST_F(SurfaceMeshGpu, WithoutBufferStorageTheMappedUploadStepsAsideForThePlainOne)
{
    auto& gl = OpenGL::Get();
    const auto storage = gl.BufferStorage;
    gl.BufferStorage = nullptr;
    auto mesh = VeTest::MakeSurfaceMesh("grid", Grid(10));
    const std::vector<uint32_t> words = mesh->GetVertexWordArray();
    const bool mapped = mesh->BeginMappedUpload();
    gl.BufferStorage = storage;
    EXPECT_FALSE(mapped);
    EXPECT_FALSE(mesh->IsOnGpu());
    EXPECT_EQ(mesh->GetVertexWordArray(), words);
    mesh->FillMappedUpload();
    EXPECT_EQ(mesh->GetVertexWordArray(), words);
    mesh->FinishMappedUpload(true);
    EXPECT_TRUE(mesh->IsOnGpu());
    EXPECT_FALSE(mesh->HasCpuCopy());
    mesh->PullFromVideoMemory(false);
    EXPECT_EQ(mesh->GetVertexWordArray(), words);

    SurfaceMesh empty("empty");
    empty.AllocateVertices(3);
    EXPECT_FALSE(empty.BeginMappedUpload());
    EXPECT_FALSE(empty.IsOnGpu());
}

// The paint pass runs on the GPU and reads back only its counter: the counter equals the
// vertices inside the sphere counted on the CPU, grows with overlapping strokes by the
// newly marked ones, ignores strokes of radius 0, and returns to 0 with a reset. Only the
// mark bit of the words changes.
TEST_F(SurfaceMeshGpu, PaintPassCountsTheMarkedVerticesAsTheCpuDoes)
{
    auto mesh = VeTest::MakeSurfaceMesh("grid", Grid(40));
    const std::vector<uint32_t> words = mesh->GetVertexWordArray();
    mesh->PushToVideoMemory(false);

    const glm::vec4 first(10.0f, 12.0f, 0.0f, 6.5f), second(16.0f, 12.0f, 0.0f, 6.5f);
    mesh->SetPaintRequested(true);
    mesh->DispatchPaint(m_paint, first, m_counter, false);
    EXPECT_FALSE(mesh->IsPaintRequested());
    const int32_t firstCount = CountInside(*mesh, first);
    EXPECT_GT(firstCount, 100);
    EXPECT_EQ(mesh->GetPaintedVertexCount(), firstCount);

    mesh->DispatchPaint(m_paint, second, m_counter, false);
    int32_t either = 0;
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
        either += glm::distance(mesh->GetPosition(v), glm::vec3(first)) <= first.w ||
                  glm::distance(mesh->GetPosition(v), glm::vec3(second)) <= second.w;
    EXPECT_EQ(mesh->GetPaintedVertexCount(), either);
    mesh->DispatchPaint(m_paint, glm::vec4(20.0f, 20.0f, 0.0f, 0.0f), m_counter, false);
    EXPECT_EQ(mesh->GetPaintedVertexCount(), either);

    mesh->PullFromVideoMemory(false);
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
    {
        const bool inside = glm::distance(mesh->GetPosition(v), glm::vec3(first)) <= first.w ||
                            glm::distance(mesh->GetPosition(v), glm::vec3(second)) <= second.w;
        for (int w = 0; w < 4; ++w)
        {
            const uint32_t expected =
                words[size_t(4 * v + w)] | (w == 3 && inside ? 0x80000000u : 0u);
            ASSERT_EQ(mesh->GetVertexWordArray()[size_t(4 * v + w)], expected) << v << " " << w;
        }
    }

    mesh->DispatchPaint(m_paint, first, m_counter, true);
    EXPECT_EQ(mesh->GetPaintedVertexCount(), 0);
    mesh->PullFromVideoMemory(false);
    EXPECT_EQ(mesh->GetVertexWordArray(), words);
    // A reset of a mesh without marks does nothing, and clears the request.
    mesh->SetPaintRequested(true);
    mesh->DispatchPaint(m_paint, first, m_counter, true);
    EXPECT_FALSE(mesh->IsPaintRequested());
}

TEST(SurfaceMeshPaint, TheGridOfAPaintPassIsCubicInGroupsOf64Vertices)
{
    struct Case
    {
        int32_t vertices;
        uint32_t groups;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{64, 1}, Case{65, 2}, Case{512, 2},
                         Case{513, 3}, Case{64 * 27, 3}, Case{64 * 27 + 1, 4}})
        EXPECT_EQ(SurfaceMesh::PaintGroupsPerAxis(c.vertices), c.groups) << c.vertices;
}

// Removing painted vertices drops them and every triangle that used one, keeps the other
// corners, renumbers the rest in order, and narrows 32-bit indices once at most 65535
// vertices are left.
TEST_F(SurfaceMeshGpu, RemovingPaintedVerticesDropsTheirTrianglesAndNarrowsIndices)
{
    VeTest::MessageBoxScript boxes;
    auto small = VeTest::MakeSurfaceMesh("small", Grid(4));
    small->PushToVideoMemory(true);
    // The corner vertex 0 is in two triangles of the first cell: (0, 1, 5) and (0, 5, 4).
    small->DispatchPaint(m_paint, glm::vec4(0.0f, 0.0f, 0.0f, 0.5f), m_counter, false);
    ASSERT_EQ(small->GetPaintedVertexCount(), 1);
    small->PullFromVideoMemory(false);
    small->RemovePaintedVertices();
    EXPECT_EQ(small->GetVertexCount(), 15);
    EXPECT_EQ(small->GetIndexCount(), 3 * (18 - 2));
    EXPECT_EQ(small->GetPosition(0), glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(small->GetIndex(0), 0u); // the old vertex 1
    EXPECT_EQ(small->GetPaintedVertexCount(), 0);
    EXPECT_EQ(boxes.AssertCount(), 0u);

    // 256 rows of 257 vertices (65,792): a disk around the middle of the last row takes at
    // least that row and leaves at most 65,535 (16-bit); one vertex less keeps 32 bits.
    VeTest::TriangleMesh strip = Grid(257);
    strip.positions.resize(size_t(256 * 257) * 3);
    std::vector<int32_t> kept;
    for (size_t t = 0; t < strip.indices.size(); t += 3)
        if (strip.indices[t] < 256 * 257 && strip.indices[t + 1] < 256 * 257 &&
            strip.indices[t + 2] < 256 * 257)
            kept.insert(kept.end(), strip.indices.begin() + long(t),
                        strip.indices.begin() + long(t) + 3);
    strip.indices = kept;
    for (const glm::vec4& stroke :
         {glm::vec4(128.0f, 255.0f, 0.0f, 128.5f), glm::vec4(0.0f, 0.0f, 0.0f, 0.5f)})
    {
        auto mesh = VeTest::MakeSurfaceMesh("strip", strip, glm::vec3(0.0f), false);
        ASSERT_EQ(mesh->GetVertexCount(), 65792);
        mesh->PushToVideoMemory(true);
        ASSERT_FALSE(mesh->UsesShortIndices());
        mesh->DispatchPaint(m_paint, stroke, m_counter, false);
        mesh->PullFromVideoMemory(false);
        int32_t painted = 0;
        for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
            painted += (mesh->GetVertexWordArray()[size_t(4 * v + 3)] >> 31) != 0;
        ASSERT_EQ(painted, mesh->GetPaintedVertexCount());
        const int32_t left = mesh->GetVertexCount() - painted;
        mesh->RemovePaintedVertices();
        EXPECT_EQ(mesh->GetVertexCount(), left);
        EXPECT_EQ(mesh->HasIndices16(), left <= 0xFFFF) << left;
        for (int32_t i = 0; i < mesh->GetIndexCount(); ++i)
            ASSERT_LT(mesh->GetIndex(i), uint32_t(left));
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
}

// A mismatch between the marks and the counter is reported and the removal goes on.
TEST_F(SurfaceMeshGpu, AMarkCountThatDisagreesWithTheCounterIsAnAssertion)
{
    VeTest::MessageBoxScript boxes;
    auto mesh = VeTest::MakeSurfaceMesh("grid", Grid(3));
    mesh->PushToVideoMemory(false);
    mesh->GetVertexWords()[3] |= 0x80000000u; // marked on the CPU only
    mesh->RemovePaintedVertices();
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_EQ(mesh->GetVertexCount(), 8);
}

TEST_F(SurfaceMeshGpu, MaterialTexturesLoadByTypeAndFallBackToNoise)
{
    const Raster images = Raster::ConstructEmpty(Raster::RGB8, {4, 2, 3});
    VeTest::TempStore store;
    SurfaceMesh source("textured");
    source.SaveMaterialsToDB(images, store.Db());
    const std::string bytes = store.Raw("meshMaterials::textured");
    const auto record =
        MeshMaterialRecord::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->depth, 3);

    SurfaceMesh mesh("textured");
    mesh.SetColorsAndTexture(false, true);
    mesh.LoadMaterialTextures(*record);
    EXPECT_TRUE(mesh.HasTexture());
    EXPECT_EQ(mesh.GetMaterialCount(), 3.0f);
    ASSERT_TRUE(mesh.GetMaterialTexture());
    GLint width = 0;
    mesh.GetMaterialTexture()->Bind3D(0);
    OpenGL::Get().GetTexLevelParameteriv(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH, &width);
    mesh.GetMaterialTexture()->Unbind3D();
    EXPECT_EQ(width, 3);

    MeshMaterialRecord other = *record;
    other.rasterType = Raster::R16;
    SurfaceMesh noisy("noisy");
    noisy.SetColorsAndTexture(false, true);
    noisy.LoadMaterialTextures(other);
    EXPECT_EQ(noisy.GetMaterialCount(), 1.0f);

    SurfaceMesh bare("bare");
    bare.SetColorsAndTexture(false, true);
    bare.LoadMaterialTextures(MeshMaterialRecord{});
    EXPECT_FALSE(bare.HasTexture());
}
