#include "qeframework/qescene/Mesh.h"

#include "SceneTestUtil.h"
#include "qeframework/qescene/RenderProxy.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
class MeshTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_scene.Valid()) << m_scene.Error(); }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    // Draws through a proxy with the shipped flat-colour material, fully lit.
    void DrawRed(const IMeshPtr& mesh)
    {
        MaterialTemplatePtr flat = VeTest::ShippedTemplate("LitColor");
        ASSERT_TRUE(flat);
        MaterialPtr material = flat->CreateInstance("m");
        RenderProxy proxy;
        proxy.SetMesh(mesh);
        proxy.SetMaterial(material);
        proxy.SetColor(glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
        proxy.SetFullyLit(true);
        proxy.Draw(glm::mat4(1.0f), glm::vec3(0.0f));
    }

    VeTest::EngineScene m_scene;
};

TEST_F(MeshTest, DrawsItsTrianglesWithTheAttributesTheShaderHas)
{
    auto mesh = VeTest::Square(-0.5f, -0.5f, 0.5f, 0.5f);
    mesh->PushToVideoMemory(true, false);
    EXPECT_FALSE(mesh->m_rawVertices);
    EXPECT_FALSE(mesh->m_rawShortIndices);
    DrawRed(mesh);
    EXPECT_EQ(m_scene.Pixel(32, 32), (VeTest::RGBA8{255, 0, 0, 255}));
    EXPECT_EQ(m_scene.Pixel(2, 2), (VeTest::RGBA8{0, 0, 0, 255}));

    // Without normals in the mesh the same program still draws.
    auto flat = VeTest::Square(-1.0f, -1.0f, 0.0f, 0.0f);
    flat->m_normalOffset = -1;
    flat->PushToVideoMemory(true, false);
    DrawRed(flat);
    EXPECT_EQ(m_scene.Pixel(8, 8), (VeTest::RGBA8{255, 0, 0, 255}));
}

TEST_F(MeshTest, SeventyThousandIndicesAreThirtyTwoBit)
{
    auto mesh = std::make_shared<Mesh>();
    mesh->m_verticesCount = 3;
    mesh->m_vertexStride = 12;
    mesh->m_positionOffset = 0;
    mesh->m_rawVertices = std::make_unique<uint8_t[]>(36);
    mesh->m_indicesCount = 70002;
    mesh->m_rawIntIndices = std::make_unique<uint32_t[]>(70002);
    for (int i = 0; i < 70002; ++i)
        mesh->m_rawIntIndices[size_t(i)] = uint32_t(i % 3);
    mesh->PushToVideoMemory(false, false);
    EXPECT_EQ(mesh->m_gpuBuffers.m_indexType, GL_UNSIGNED_INT);
    EXPECT_EQ(mesh->m_gpuBuffers.GetIndexSize(), 4);
    EXPECT_TRUE(mesh->m_rawIntIndices);
}

TEST_F(MeshTest, IndicesBeyondTheVerticesAreLoggedAndTheUploadGoesOn)
{
    VeTest::LogCapture log;
    auto narrow = VeTest::Square(0, 0, 1, 1);
    narrow->m_rawShortIndices[5] = 4;
    narrow->PushToVideoMemory(false, false);
    EXPECT_TRUE(log.Contains("E: m_rawShortIndices[i]")) << log.Text();
    EXPECT_TRUE(log.Contains("qeframework/qescene/qemesh\nline:62")) << log.Text();
    EXPECT_EQ(narrow->m_gpuBuffers.m_indexCount, 6);

    log.Clear();
    auto wide = std::make_shared<Mesh>();
    wide->m_verticesCount = 1;
    wide->m_vertexStride = 12;
    wide->m_rawVertices = std::make_unique<uint8_t[]>(12);
    wide->m_indicesCount = 3;
    wide->m_rawIntIndices.reset(new uint32_t[3]{0, 1, 0});
    wide->PushToVideoMemory(false, false);
    EXPECT_TRUE(log.Contains("W: m_rawIntIndices[i] < 0 || m_rawIntIndices[i] >= m_verticesCount"))
        << log.Text();
    EXPECT_TRUE(log.Contains("line:46")) << log.Text();
}

TEST_F(MeshTest, PushingAgainRebuildsFromTheKeptCopyOrKeepsTheUploadedGeometry)
{
    auto mesh = VeTest::Square(-1, -1, 1, 1);
    mesh->PushToVideoMemory(false, false);
    const GLuint first = mesh->m_gpuBuffers.m_vertexBuffer;
    mesh->PushToVideoMemory(false, false);
    EXPECT_NE(mesh->m_gpuBuffers.m_vertexBuffer, 0u);
    EXPECT_FALSE(OpenGL::Get().IsBuffer(first) && first != mesh->m_gpuBuffers.m_vertexBuffer &&
                 first != mesh->m_gpuBuffers.m_indexBuffer);
    float vertices[16] = {};
    mesh->m_gpuBuffers.ReadVertices(vertices, 4, 4);
    EXPECT_EQ(vertices[0], -1.0f);
    EXPECT_EQ(vertices[4 * 2], 1.0f);
    ASSERT_TRUE(mesh->m_rawVertices);

    // A mesh shared by two nodes is pushed twice; the second push keeps its geometry.
    mesh->PushToVideoMemory(true, false);
    mesh->PushToVideoMemory(true, false);
    EXPECT_EQ(mesh->m_gpuBuffers.m_indexCount, 6);
    DrawRed(mesh);
    EXPECT_EQ(m_scene.Pixel(32, 32), (VeTest::RGBA8{255, 0, 0, 255}));
}
} // namespace
