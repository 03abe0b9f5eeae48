#include "qeframework/qescene/Mesh.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/collision/MeshCollider.h"
#include "qeframework/qeshader/Shader.h"

#include <cstdint>

namespace
{
// Where the index checks report from: the location the log has always named.
constexpr const char* kIndexCheckSource = "qeframework/qescene/qemesh";
// A hostile file could hold millions of bad indices; the first ones tell the story.
constexpr int kReportedIndices = 16;

template <typename Index>
void CheckIndices(const Index* indices, int32_t count, int32_t vertices, int level,
                  const char* condition, int line)
{
    int reported = 0;
    int bad = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (uint64_t(indices[i]) >= uint64_t(uint32_t(vertices)))
        {
            if (reported++ < kReportedIndices)
            {
                Print(level, "%s", condition);
                PrintFunc("File:%s\nline:%d\n", kIndexCheckSource, line);
            }
            ++bad;
        }
    }
    if (bad > kReportedIndices)
        Print(level, "%d indices of %d are not below the vertex count %d", bad, count, vertices);
}
} // namespace

Mesh::Mesh() = default;

Mesh::~Mesh()
{
    m_gpuBuffers.Release();
}

void Mesh::Draw(Qe::Shader* shader)
{
    auto& gl = OpenGL::Get();
    m_gpuBuffers.Bind();
    struct Attribute
    {
        int32_t location;
        int32_t offset;
        GLint components;
        GLenum type;
    };
    const Attribute attributes[] = {
        {shader->a_pos.location, m_positionOffset, 3, GL_FLOAT},
        {shader->a_normal.location, m_normalOffset, 3, GL_BYTE},
        {shader->a_color.location, m_colorOffset, 3, GL_FLOAT},
        {shader->a_uv.location, m_uvOffset, 2, GL_FLOAT},
        {shader->a_uv2.location, m_uv2Offset, 2, GL_FLOAT},
        {shader->a_alpha.location, m_alphaOffset, 1, GL_FLOAT},
    };
    for (const Attribute& attribute : attributes)
    {
        if (attribute.location == -1 || attribute.offset == -1)
            continue;
        gl.EnableVertexAttribArray(GLuint(attribute.location));
        gl.VertexAttribPointer(GLuint(attribute.location), attribute.components, attribute.type,
                               GL_FALSE, m_vertexStride,
                               reinterpret_cast<const void*>(intptr_t(attribute.offset)));
        gl.VertexAttribDivisor(GLuint(attribute.location), 0);
    }
    // The instance data of this mesh, whatever other meshes uploaded since.
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_BUFFER, m_gpuBuffers.m_matrixTboTexture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_BUFFER, m_gpuBuffers.m_colorTboTexture);
    m_gpuBuffers.BindColorTbo();
    m_gpuBuffers.BindMatrixTbo();
    m_gpuBuffers.SetInstanceCount(m_instanceCount);
    m_gpuBuffers.DrawInstanced();
    m_gpuBuffers.Unbind();
    m_gpuBuffers.UnbindTbo();
    for (const Attribute& attribute : attributes)
    {
        if (attribute.location != -1 && attribute.offset != -1)
            gl.DisableVertexAttribArray(GLuint(attribute.location));
    }
}

void Mesh::PushToVideoMemory(bool freeCpuCopy, bool /*nodeFlag*/)
{
    // A mesh shared by several nodes of a model is pushed once per node; after the first
    // push freed the CPU copy, another would replace the geometry with nothing.
    if (!m_rawVertices && !m_rawIntIndices && !m_rawShortIndices &&
        m_gpuBuffers.m_vertexBuffer != 0)
        return;
    m_gpuBuffers.Create();
    m_gpuBuffers.CreateTboTextures();
    if (m_rawIntIndices)
    {
        CheckIndices(m_rawIntIndices.get(), m_indicesCount, m_verticesCount, LogLevel::Warning,
                     "m_rawIntIndices[i] < 0 || m_rawIntIndices[i] >= m_verticesCount", 46);
        m_gpuBuffers.Upload(m_rawVertices.get(), m_verticesCount, m_vertexStride,
                            m_rawIntIndices.get(), m_indicesCount, 4);
        if (freeCpuCopy)
            m_rawIntIndices.reset();
    }
    else if (m_rawShortIndices)
    {
        CheckIndices(m_rawShortIndices.get(), m_indicesCount, m_verticesCount, LogLevel::Error,
                     "m_rawShortIndices[i] < 0 || m_rawShortIndices[i] >= m_verticesCount", 62);
        m_gpuBuffers.Upload(m_rawVertices.get(), m_verticesCount, m_vertexStride,
                            m_rawShortIndices.get(), m_indicesCount, 2);
        if (freeCpuCopy)
            m_rawShortIndices.reset();
    }
    else
    {
        // No indices: empty buffers (a draw of it draws nothing).
        m_gpuBuffers.Upload(nullptr, 0, m_vertexStride, nullptr, 0, 2);
    }
    if (freeCpuCopy)
        m_rawVertices.reset();
    m_gpuBuffers.Unbind();
}

void Mesh::UploadInstanceMatrices()
{
    m_gpuBuffers.UploadInstanceMatrices(m_instanceMatrices, m_instanceCount);
}

void Mesh::UploadInstanceColors()
{
    m_gpuBuffers.UploadInstanceColors(m_instanceColors, m_instanceCount);
}
