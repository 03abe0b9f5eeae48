#include "qeframework/qescene/GpuBuffers.h"

#include "qeframework/qevr/RenderStatistics.h"
#include "support/gl/EngineScene.h"
#include "support/gl/FakeHardwareRenderer.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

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

// The buffers hold the vertices (of four floats each) and, of the index size they have, the
// narrow or the wide indices: as sized and as read back.
void ExpectHeld(GpuBuffers& buffers, const std::vector<float>& vertices, int indexSize,
                const std::vector<uint16_t>& narrow, const std::vector<uint32_t>& wide)
{
    const int count = int(narrow.size());
    const int vertexCount = int(vertices.size() / 4);
    EXPECT_EQ(buffers.GetIndexSize(), indexSize);
    EXPECT_EQ(BufferSize(GL_ARRAY_BUFFER, buffers.m_vertexBuffer), vertexCount * 16);
    EXPECT_EQ(BufferSize(GL_ELEMENT_ARRAY_BUFFER, buffers.m_indexBuffer), count * indexSize);
    std::vector<float> back(vertices.size(), -1.0f);
    buffers.ReadVertices(back.data(), vertexCount, 4);
    EXPECT_EQ(back, vertices);
    if (indexSize == 2)
    {
        std::vector<uint16_t> narrowBack(narrow.size(), 7);
        buffers.ReadIndices(narrowBack.data(), count);
        EXPECT_EQ(narrowBack, narrow);
    }
    else
    {
        std::vector<uint32_t> wideBack(wide.size(), 7);
        buffers.ReadIndices(wideBack.data(), count);
        EXPECT_EQ(wideBack, wide);
    }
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

// The mapped upload: storage of the given sizes, written through the two pointers on
// another thread and read back after the finish, at both index widths.
TEST_F(GpuBuffersTest, AMappedUploadHoldsWhatWasWrittenOnAnotherThread)
{
    for (const int32_t indexSize : {2, 4})
    {
        SCOPED_TRACE(indexSize);
        GpuBuffers buffers;
        buffers.Create();
        ASSERT_TRUE(buffers.BeginMappedUpload(5, 16, 9, indexSize));
        ASSERT_TRUE(buffers.IsMapped());
        ASSERT_NE(buffers.m_mappedIndices, nullptr);
        std::vector<float> vertices(20);
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = 0.5f * float(i);
        const std::vector<uint32_t> wide = {0, 1, 2, 2, 3, 4, 4, 1, 0};
        const std::vector<uint16_t> narrow(wide.begin(), wide.end());
        std::thread(
            [&]
            {
                std::memcpy(buffers.m_mappedVertices, vertices.data(), 80);
                std::memcpy(buffers.m_mappedIndices,
                            indexSize == 2 ? static_cast<const void*>(narrow.data())
                                           : static_cast<const void*>(wide.data()),
                            size_t(9 * indexSize));
            })
            .join();
        EXPECT_TRUE(buffers.FinishMappedUpload());
        EXPECT_FALSE(buffers.IsMapped());
        EXPECT_EQ(buffers.m_vertexCount, 5);
        EXPECT_EQ(buffers.m_indexCount, 9);
        ExpectHeld(buffers, vertices, indexSize, narrow, wide);
        // A finish without a map has nothing to unmap.
        EXPECT_FALSE(buffers.FinishMappedUpload());
        buffers.Release();
    }
}

// What cannot be mapped is refused with nothing mapped, and the plain upload still works
// on the same record; a buffer released while mapped leaves no pointer behind.
TEST_F(GpuBuffersTest, AMappedUploadIsRefusedWhereItCannotBeMade)
{
    struct Case
    {
        const char* what;
        bool create;
        int32_t vertices, stride, indices, indexSize;
        bool withoutStorage;
    };
    const Case cases[] = {
        {"no buffers", false, 3, 12, 3, 2, false},  {"no vertices", true, 0, 12, 3, 2, false},
        {"no stride", true, 3, 0, 3, 2, false},     {"no indices", true, 3, 12, 0, 2, false},
        {"index size 3", true, 3, 12, 3, 3, false}, {"no buffer storage", true, 3, 12, 3, 2, true},
    };
    auto& gl = OpenGL::Get();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GpuBuffers buffers;
        if (c.create)
            buffers.Create();
        const auto storage = gl.BufferStorage;
        if (c.withoutStorage)
            gl.BufferStorage = nullptr;
        const bool mapped = buffers.BeginMappedUpload(c.vertices, c.stride, c.indices, c.indexSize);
        gl.BufferStorage = storage;
        EXPECT_FALSE(mapped);
        EXPECT_FALSE(buffers.IsMapped());
        EXPECT_EQ(buffers.m_mappedIndices, nullptr);
        if (c.create)
        {
            const float vertices[9] = {1.0f};
            const uint16_t indices[3] = {0, 1, 2};
            buffers.Upload(vertices, 3, 12, indices, 3, 2);
            EXPECT_EQ(BufferSize(GL_ARRAY_BUFFER, buffers.m_vertexBuffer), 36);
        }
        buffers.Release();
    }
    GpuBuffers twice;
    twice.Create();
    ASSERT_TRUE(twice.BeginMappedUpload(3, 12, 3, 2));
    EXPECT_FALSE(twice.BeginMappedUpload(3, 12, 3, 2));
    twice.Release();
    EXPECT_FALSE(twice.IsMapped());
    EXPECT_EQ(twice.m_mappedIndices, nullptr);
    EXPECT_EQ(twice.m_vertexBuffer, 0u);
}

// The software renderer draws from the engine's memory in place: what was in the block is
// what the buffers hold, the block is kept while they exist and given back by Release.
TEST_F(GpuBuffersTest, AnInPlaceUploadDrawsFromTheBlockUntilReleased)
{
    ASSERT_TRUE(GpuBuffers::CanUploadInPlace());
    constexpr size_t page = GpuBuffers::kInPlaceAlignment;
    for (const int32_t indexSize : {2, 4})
    {
        SCOPED_TRACE(indexSize);
        std::shared_ptr<void> block(std::aligned_alloc(page, 3 * page), std::free);
        auto* bytes = static_cast<uint8_t*>(block.get());
        std::vector<float> vertices(20);
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = 0.25f * float(i);
        const std::vector<uint32_t> wide = {0, 1, 2, 2, 3, 4};
        const std::vector<uint16_t> narrow(wide.begin(), wide.end());
        std::memcpy(bytes, vertices.data(), 80);
        std::memcpy(bytes + page,
                    indexSize == 2 ? static_cast<const void*>(narrow.data())
                                   : static_cast<const void*>(wide.data()),
                    size_t(6 * indexSize));
        GpuBuffers buffers;
        buffers.Create();
        ASSERT_TRUE(buffers.UploadInPlace(block, bytes, 5, 16, bytes + page, 6, indexSize));
        EXPECT_EQ(block.use_count(), 2);
        ExpectHeld(buffers, vertices, indexSize, narrow, wide);
        buffers.Bind();
        buffers.Draw();
        buffers.Unbind();
        buffers.Release();
        EXPECT_EQ(block.use_count(), 1);
        EXPECT_EQ(buffers.m_vertexBuffer, 0u);
    }
}

// What does not fit, or a renderer with memory of its own, is refused with nothing kept.
TEST_F(GpuBuffersTest, AnInPlaceUploadIsRefusedWhereItCannotBeMade)
{
    constexpr size_t page = GpuBuffers::kInPlaceAlignment;
    std::shared_ptr<void> block(std::aligned_alloc(page, 3 * page), std::free);
    auto* bytes = static_cast<uint8_t*>(block.get());
    std::memset(bytes, 0, 3 * page);
    struct Case
    {
        const char* what;
        const void* vertices;
        const void* indices;
        int32_t vertexCount, indexCount, indexSize;
        bool hardware;
    };
    const Case cases[] = {
        {"vertices off a page", bytes + 4, bytes + page, 3, 3, 2, false},
        {"indices off a page", bytes, bytes + page + 2, 3, 3, 2, false},
        {"no vertices", bytes, bytes + page, 0, 3, 2, false},
        {"no indices", bytes, bytes + page, 3, 0, 2, false},
        {"index size 3", bytes, bytes + page, 3, 3, 3, false},
        {"a hardware renderer", bytes, bytes + page, 3, 3, 2, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GpuBuffers buffers;
        buffers.Create();
        bool placed = false;
        bool can = false;
        {
            const VeTest::FakeHardwareRenderer hardware(c.hardware);
            placed = buffers.UploadInPlace(block, c.vertices, c.vertexCount, 12, c.indices,
                                           c.indexCount, c.indexSize);
            can = GpuBuffers::CanUploadInPlace();
        }
        EXPECT_FALSE(placed);
        EXPECT_EQ(can, !c.hardware);
        EXPECT_EQ(block.use_count(), 1);
        EXPECT_EQ(buffers.m_inPlaceMemory, nullptr);
        buffers.Release();
    }
    GpuBuffers none;
    EXPECT_FALSE(none.UploadInPlace(block, bytes, 3, 12, bytes + page, 3, 2));
    EXPECT_FALSE(none.UploadInPlace(nullptr, bytes, 3, 12, bytes + page, 3, 2));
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
