#include "qeframework/qescene/GpuBuffers.h"

#include "qeframework/qevr/RenderStatistics.h"
#include "support/gl/EngineScene.h"

#include <gtest/gtest.h>

namespace
{
GLint BufferSize(GLenum target, GLuint buffer)
{
    auto& gl = OpenGL::Get();
    gl.BindBuffer(target, buffer);
    GLint size = 0;
    gl.GetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    gl.BindBuffer(target, 0);
    return size;
}

TEST(GpuBuffers, AFreshRecordHasNoIndexTypeAndReleasesNothing)
{
    GpuBuffers buffers;
    EXPECT_EQ(buffers.GetIndexSize(), 0);
    EXPECT_EQ(buffers.m_instanceCount, 1);
    EXPECT_EQ(buffers.m_vertexCount, -1);
    buffers.Release();
    EXPECT_EQ(buffers.m_vertexBuffer, 0u);
}

class GpuBuffersTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_scene.Valid()) << m_scene.Error(); }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }
    VeTest::EngineScene m_scene;
};

TEST_F(GpuBuffersTest, TheIndexSizeChoosesTheTypeAndAnyOtherKeepsIt)
{
    GpuBuffers buffers;
    buffers.Create();
    const float vertices[9] = {};
    const uint32_t wide[3] = {0, 1, 2};
    const uint16_t narrow[3] = {2, 1, 0};
    buffers.Upload(vertices, 3, 12, narrow, 3, 2);
    EXPECT_EQ(buffers.m_indexType, GL_UNSIGNED_SHORT);
    EXPECT_EQ(BufferSize(GL_ELEMENT_ARRAY_BUFFER, buffers.m_indexBuffer), 6);
    buffers.Upload(vertices, 3, 12, wide, 3, 4);
    EXPECT_EQ(buffers.m_indexType, GL_UNSIGNED_INT);
    EXPECT_EQ(BufferSize(GL_ELEMENT_ARRAY_BUFFER, buffers.m_indexBuffer), 12);
    buffers.Upload(vertices, 3, 12, wide, 3, 3);
    EXPECT_EQ(buffers.m_indexType, GL_UNSIGNED_INT);
    EXPECT_EQ(BufferSize(GL_ELEMENT_ARRAY_BUFFER, buffers.m_indexBuffer), 12);
    EXPECT_EQ(BufferSize(GL_ARRAY_BUFFER, buffers.m_vertexBuffer), 36);

    uint32_t back[3] = {9, 9, 9};
    buffers.ReadIndices(back, 3);
    EXPECT_EQ(back[2], 2u);
    float floats[9] = {1};
    buffers.ReadVertices(floats, 3, 3);
    EXPECT_EQ(floats[0], 0.0f);
    buffers.Release();
    EXPECT_EQ(buffers.m_vertexBuffer, 0u);
}

TEST_F(GpuBuffersTest, InstancedDrawsCountEveryInstancesTriangles)
{
    GpuBuffers buffers;
    buffers.Create();
    buffers.CreateTboTextures();
    std::vector<float> vertices(3 * 3, 0.0f);
    std::vector<uint16_t> indices(300, 0);
    buffers.Upload(vertices.data(), 3, 12, indices.data(), 300, 2);
    const std::vector<float> matrices(3 * 16, 0.0f);
    buffers.UploadInstanceMatrices(matrices.data(), 3);
    EXPECT_EQ(buffers.m_instanceCount, 3);
    EXPECT_EQ(BufferSize(GL_TEXTURE_BUFFER, buffers.m_matrixTboBuffer), 192);
    const std::vector<float> colors(4 * 3, 1.0f);
    buffers.UploadInstanceColors(colors.data(), 3);
    EXPECT_EQ(BufferSize(GL_TEXTURE_BUFFER, buffers.m_colorTboBuffer), 48);

    auto& statistics = Qe::RenderStatistics::Get();
    const int32_t calls = statistics.GetDrawCalls();
    const int32_t triangles = statistics.GetTriangles();
    buffers.SetInstanceCount(5);
    buffers.Bind();
    buffers.DrawInstanced();
    buffers.Unbind();
    EXPECT_EQ(statistics.GetDrawCalls() - calls, 1);
    EXPECT_EQ(statistics.GetTriangles() - triangles, 500);
    const GLuint tbo = buffers.m_colorTboTexture;
    buffers.Release();
    EXPECT_FALSE(OpenGL::Get().IsTexture(tbo));
}
} // namespace
