#include "qeframework/qescene/GpuBuffers.h"

#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qevr/RenderStatistics.h"

void GpuBuffers::Create()
{
    Release();
    auto& gl = OpenGL::Get();
    GLuint names[2] = {0, 0};
    gl.GenBuffers(2, names);
    m_vertexBuffer = names[0];
    m_indexBuffer = names[1];
    gl.GenBuffers(2, names);
    m_colorTboBuffer = names[0];
    m_matrixTboBuffer = names[1];
}

void GpuBuffers::CreateTboTextures()
{
    auto& gl = OpenGL::Get();
    if (m_colorTboTexture || m_matrixTboTexture)
    {
        const GLuint old[2] = {m_colorTboTexture, m_matrixTboTexture};
        gl.DeleteTextures(2, old);
    }
    GLuint names[2] = {0, 0};
    gl.GenTextures(2, names);
    m_colorTboTexture = names[0];
    m_matrixTboTexture = names[1];
}

void GpuBuffers::Release()
{
    auto& gl = OpenGL::Get();
    if (!gl.DeleteBuffers)
        return;
    // Deleting a mapped buffer unmaps it.
    m_mappedVertices = m_mappedIndices = nullptr;
    if (m_vertexBuffer != 0)
    {
        const GLuint buffers[4] = {m_vertexBuffer, m_indexBuffer, m_colorTboBuffer,
                                   m_matrixTboBuffer};
        gl.DeleteBuffers(4, buffers);
        m_vertexBuffer = m_indexBuffer = m_colorTboBuffer = m_matrixTboBuffer = 0;
    }
    if (m_inPlaceMemory)
    {
        // Draws queued before the deletion may still read the memory: it goes once they
        // are through.
        if (gl.FenceSync && gl.ClientWaitSync && gl.DeleteSync)
            if (GLsync done = gl.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0))
            {
                gl.ClientWaitSync(done, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
                gl.DeleteSync(done);
            }
        m_inPlaceMemory.reset();
    }
    // The buffer textures go too: a mesh pushed again makes new ones.
    if (m_colorTboTexture || m_matrixTboTexture)
    {
        const GLuint textures[2] = {m_colorTboTexture, m_matrixTboTexture};
        gl.DeleteTextures(2, textures);
        m_colorTboTexture = m_matrixTboTexture = 0;
    }
}

int32_t GpuBuffers::GetIndexSize() const
{
    if (m_indexType == GL_UNSIGNED_SHORT)
        return 2;
    if (m_indexType == GL_UNSIGNED_INT)
        return 4;
    return 0;
}

namespace
{
// What the buffers hold, as drawing reads it; an index size other than 2 or 4 keeps the
// previous index type.
void Describe(GpuBuffers& buffers, int32_t vertexCount, int32_t vertexStride, int32_t indexCount,
              int32_t indexSize)
{
    if (indexSize == 2)
        buffers.m_indexType = GL_UNSIGNED_SHORT;
    else if (indexSize == 4)
        buffers.m_indexType = GL_UNSIGNED_INT;
    buffers.m_vertexStride = vertexStride;
    buffers.m_vertexCount = vertexCount;
    buffers.m_indexCount = indexCount;
}
} // namespace

void GpuBuffers::Upload(const void* vertices, int32_t vertexCount, int32_t vertexStride,
                        const void* indices, int32_t indexCount, int32_t indexSize)
{
    auto& gl = OpenGL::Get();
    Describe(*this, vertexCount, vertexStride, indexCount, indexSize);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vertexCount) * m_vertexStride, vertices,
                  GL_STATIC_DRAW);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);

    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m_indexCount) * GetIndexSize(), indices,
                  GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

namespace
{
// GL_EXTERNAL_VIRTUAL_MEMORY_BUFFER_AMD: the target whose buffers use the given memory.
constexpr GLenum kExternalMemoryBuffer = 0x9160;

// Immutable storage of the buffer, mapped whole for writing; null when the driver refuses
// it. Nothing is copied in, and the new storage was never used, so the map waits for
// nothing (an invalidating map made some drivers allocate the storage again).
void* MapNewStorage(GLenum target, GLuint buffer, GLsizeiptr bytes)
{
    auto& gl = OpenGL::Get();
    gl.BindBuffer(target, buffer);
    gl.BufferStorage(target, bytes, nullptr, GL_MAP_WRITE_BIT);
    void* mapped =
        gl.MapBufferRange(target, 0, bytes, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    gl.BindBuffer(target, 0);
    return mapped;
}

bool Unmap(GLenum target, GLuint buffer)
{
    auto& gl = OpenGL::Get();
    gl.BindBuffer(target, buffer);
    const bool kept = gl.UnmapBuffer(target) == GL_TRUE;
    gl.BindBuffer(target, 0);
    return kept;
}

void UploadTbo(GLenum unit, GLuint texture, GLuint buffer, const float* data, GLsizeiptr bytes)
{
    auto& gl = OpenGL::Get();
    gl.ActiveTexture(unit);
    gl.BindTexture(GL_TEXTURE_BUFFER, texture);
    gl.BindBuffer(GL_TEXTURE_BUFFER, buffer);
    gl.BufferData(GL_TEXTURE_BUFFER, bytes, data, GL_DYNAMIC_DRAW);
    gl.TexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer);
    gl.BindBuffer(GL_TEXTURE_BUFFER, 0);
}
} // namespace

bool GpuBuffers::BeginMappedUpload(int32_t vertexCount, int32_t vertexStride, int32_t indexCount,
                                   int32_t indexSize)
{
    if (m_vertexBuffer == 0 || IsMapped() || vertexCount <= 0 || vertexStride <= 0 ||
        indexCount <= 0 || (indexSize != 2 && indexSize != 4) || !HasBufferStorage())
        return false;
    void* vertices = MapNewStorage(GL_ARRAY_BUFFER, m_vertexBuffer,
                                   GLsizeiptr(vertexCount) * GLsizeiptr(vertexStride));
    void* indices = vertices ? MapNewStorage(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer,
                                             GLsizeiptr(indexCount) * GLsizeiptr(indexSize))
                             : nullptr;
    if (!vertices || !indices)
    {
        // Immutable storage cannot be given again: the names are replaced for Upload.
        if (vertices)
            Unmap(GL_ARRAY_BUFFER, m_vertexBuffer);
        Create();
        return false;
    }
    m_mappedVertices = vertices;
    m_mappedIndices = indices;
    Describe(*this, vertexCount, vertexStride, indexCount, indexSize);
    return true;
}

bool GpuBuffers::CanUploadInPlace()
{
    auto& gl = OpenGL::Get();
    return gl.BufferData && gl.GetError && IsSoftwareRenderer() &&
           CheckExtension("GL_AMD_pinned_memory");
}

bool GpuBuffers::UploadInPlace(std::shared_ptr<void> memory, const void* vertices,
                               int32_t vertexCount, int32_t vertexStride, const void* indices,
                               int32_t indexCount, int32_t indexSize)
{
    const auto aligned = [](const void* p)
    { return p && reinterpret_cast<uintptr_t>(p) % kInPlaceAlignment == 0; };
    if (m_vertexBuffer == 0 || IsMapped() || !memory || !aligned(vertices) || !aligned(indices) ||
        vertexCount <= 0 || vertexStride <= 0 || indexCount <= 0 ||
        (indexSize != 2 && indexSize != 4) || !CanUploadInPlace())
        return false;
    auto& gl = OpenGL::Get();
    // Whether the driver took the memory shows in the buffer's size.
    const auto place = [&gl](GLuint buffer, GLsizeiptr bytes, const void* at)
    {
        gl.BindBuffer(kExternalMemoryBuffer, buffer);
        gl.BufferData(kExternalMemoryBuffer, bytes, at, GL_STATIC_DRAW);
        GLint64 size = 0;
        if (gl.GetBufferParameteri64v)
            gl.GetBufferParameteri64v(kExternalMemoryBuffer, GL_BUFFER_SIZE, &size);
        gl.BindBuffer(kExternalMemoryBuffer, 0);
        return size == GLint64(bytes);
    };
    const bool placed = place(m_vertexBuffer, GLsizeiptr(vertexCount) * vertexStride, vertices) &&
                        place(m_indexBuffer, GLsizeiptr(indexCount) * indexSize, indices);
    if (!placed)
    {
        // A buffer the driver refused may hold half a state: the names are replaced.
        Create();
        return false;
    }
    m_inPlaceMemory = std::move(memory);
    Describe(*this, vertexCount, vertexStride, indexCount, indexSize);
    return true;
}

bool GpuBuffers::FinishMappedUpload()
{
    if (!IsMapped())
        return false;
    m_mappedVertices = m_mappedIndices = nullptr;
    const bool vertices = Unmap(GL_ARRAY_BUFFER, m_vertexBuffer);
    const bool indices = Unmap(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    return vertices && indices;
}

void GpuBuffers::UploadInstanceColors(const float* colors, int32_t count)
{
    UploadTbo(GL_TEXTURE0, m_colorTboTexture, m_colorTboBuffer, colors, GLsizeiptr(count) * 16);
}

void GpuBuffers::UploadInstanceMatrices(const float* matrices, int32_t count)
{
    m_instanceCount = count;
    UploadTbo(GL_TEXTURE1, m_matrixTboTexture, m_matrixTboBuffer, matrices, GLsizeiptr(count) * 64);
}

void GpuBuffers::Bind() const
{
    auto& gl = OpenGL::Get();
    gl.BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
}

void GpuBuffers::Unbind() const
{
    auto& gl = OpenGL::Get();
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GpuBuffers::BindColorTbo() const
{
    OpenGL::Get().BindBuffer(GL_TEXTURE_BUFFER, m_colorTboBuffer);
}

void GpuBuffers::BindMatrixTbo() const
{
    OpenGL::Get().BindBuffer(GL_TEXTURE_BUFFER, m_matrixTboBuffer);
}

void GpuBuffers::UnbindTbo() const
{
    OpenGL::Get().BindBuffer(GL_TEXTURE_BUFFER, 0);
}

void GpuBuffers::Draw() const
{
    OpenGL::Get().DrawElements(GL_TRIANGLES, m_indexCount, GLenum(m_indexType), nullptr);
    auto& statistics = Qe::RenderStatistics::Get();
    statistics.AddDrawCall();
    statistics.AddTriangles(m_indexCount / 3);
}

void GpuBuffers::DrawInstanced() const
{
    OpenGL::Get().DrawElementsInstanced(GL_TRIANGLES, m_indexCount, GLenum(m_indexType), nullptr,
                                        m_instanceCount);
    auto& statistics = Qe::RenderStatistics::Get();
    statistics.AddDrawCall();
    statistics.AddTriangles(m_indexCount / 3 * m_instanceCount);
}

void GpuBuffers::ReadIndices(void* destination, int32_t count) const
{
    auto& gl = OpenGL::Get();
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);
    gl.GetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(count) * GetIndexSize(),
                        destination);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GpuBuffers::ReadVertices(float* destination, int32_t count, int32_t floatsPerVertex) const
{
    auto& gl = OpenGL::Get();
    gl.BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    gl.GetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(count) * floatsPerVertex * 4, destination);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}
