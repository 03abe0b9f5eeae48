#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/surfacemesh/detail/PaintMark.h"

#include "foundation/voxels/raster/Raster.h"
#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderUniforms.h"
#include "qeframework/qetexture/TextureManager.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <lz4.h>
#include <unordered_map>

namespace
{
// The texture unit of the material texture; the mesh program's "u_texture" names it.
constexpr int kMaterialUnit = 10;
// Binding points of the paint pass: the marked-vertex counter and the vertex words.
constexpr GLuint kCounterBinding = 2;
constexpr GLuint kVertexBinding = 3;

struct MaterialFormat
{
    GLint internalFormat;
    GLenum format;
    GLenum type;
};

bool FormatOf(int32_t rasterType, MaterialFormat& out)
{
    switch (rasterType)
    {
    case Raster::RGB8:
        out = {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE};
        return true;
    case Raster::RGB16:
        out = {GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT};
        return true;
    case Raster::RGBA8:
        out = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
        return true;
    case Raster::RGBA16:
        out = {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT};
        return true;
    default:
        return false;
    }
}
} // namespace

void SurfaceMesh::Draw(Qe::Shader* shader)
{
    if (!shader || m_gpuBuffers.m_vertexBuffer == 0)
        return;
    auto& gl = OpenGL::Get();
    ShaderUniforms::SetFloat(*shader, "u_mtlCount", m_materialCount);
    m_gpuBuffers.Bind();
    const bool textured = m_hasTexture && m_materialTexture;
    if (textured)
        m_materialTexture->Bind3D(kMaterialUnit);
    struct Attribute
    {
        int32_t location;
        GLint components;
        GLenum type;
        intptr_t offset;
        bool present;
    };
    const Attribute attributes[] = {
        {shader->a_pos.location, 3, GL_FLOAT, 0, true},
        {shader->a_normal.location, 4, GL_BYTE, 12, true},
        {shader->a_color.location, 3, GL_UNSIGNED_BYTE, 16, m_hasColors},
        {shader->a_uv.location, 2, GL_FLOAT, m_hasColors ? 20 : 16, m_hasTexture},
    };
    const GLsizei stride = GLsizei(4 * m_floatsPerVertex);
    for (const Attribute& a : attributes)
    {
        if (a.location == -1 || !a.present)
            continue;
        gl.EnableVertexAttribArray(GLuint(a.location));
        gl.VertexAttribPointer(GLuint(a.location), a.components, a.type, GL_FALSE, stride,
                               reinterpret_cast<const void*>(a.offset));
        gl.VertexAttribDivisor(GLuint(a.location), 0);
    }
    m_gpuBuffers.Draw();
    if (textured)
        m_materialTexture->Unbind3D();
    for (const Attribute& a : attributes)
        if (a.location != -1 && a.present)
            gl.DisableVertexAttribArray(GLuint(a.location));
    m_gpuBuffers.Unbind();
}

void SurfaceMesh::PushToVideoMemory(bool freeCpuCopy, bool /*nodeFlag*/)
{
    if (HoldsWholeArrays())
    {
        m_gpuBuffers.Create();
        m_gpuBuffers.Upload(m_vertices.data(), m_vertexCount, 4 * m_floatsPerVertex, HeldIndices(),
                            m_indexCount, HeldIndexSize());
        m_gpuBuffers.Unbind();
    }
    if (freeCpuCopy)
        FreeCpuCopy();
}

bool SurfaceMesh::HoldsWholeArrays() const
{
    const size_t words = size_t(m_vertexCount) * size_t(m_floatsPerVertex);
    const size_t held = m_indices16.empty() ? m_indices32.size() : m_indices16.size();
    return m_vertexCount > 0 && m_indexCount > 0 && m_vertices.size() >= words &&
           held >= size_t(m_indexCount);
}

const void* SurfaceMesh::HeldIndices() const
{
    return m_indices16.empty() ? static_cast<const void*>(m_indices32.data())
                               : static_cast<const void*>(m_indices16.data());
}

int32_t SurfaceMesh::HeldIndexSize() const
{
    return m_indices16.empty() ? 4 : 2;
}

bool SurfaceMesh::CanUploadInPlace()
{
    return GpuBuffers::CanUploadInPlace();
}

std::shared_ptr<void> SurfaceMesh::AllocateInPlaceBlock(size_t vertexBytes, size_t indexBytes,
                                                        size_t& indexOffset)
{
    // Each array starts at a page and is followed by at least a whole page of its block, for
    // drivers that read a little past the end of a buffer.
    constexpr size_t page = GpuBuffers::kInPlaceAlignment;
    const auto pages = [](size_t bytes) { return ((bytes + page - 1) / page + 1) * page; };
    indexOffset = pages(vertexBytes);
    void* block = std::aligned_alloc(page, indexOffset + pages(indexBytes));
    if (!block)
        return nullptr;
    return std::shared_ptr<void>(block, std::free);
}

bool SurfaceMesh::PrepareInPlaceUpload(bool freeCpuCopy)
{
    if (!HoldsWholeArrays())
        return false;
    const size_t vertexBytes = size_t(m_vertexCount) * size_t(m_floatsPerVertex) * 4;
    const size_t indexSize = size_t(HeldIndexSize());
    const size_t indexBytes = size_t(m_indexCount) * indexSize;
    size_t indexOffset = 0;
    std::shared_ptr<void> block = AllocateInPlaceBlock(vertexBytes, indexBytes, indexOffset);
    if (!block)
        return false;
    auto* bytes = static_cast<uint8_t*>(block.get());
    std::memcpy(bytes, m_vertices.data(), vertexBytes);
    std::memcpy(bytes + indexOffset, HeldIndices(), indexBytes);
    m_preparedBlock = std::move(block);
    m_preparedIndexOffset = indexOffset;
    m_preparedIndexSize = int32_t(indexSize);
    if (freeCpuCopy)
        FreeCpuCopy();
    return true;
}

void SurfaceMesh::UploadPrepared()
{
    if (!m_preparedBlock)
        return;
    std::shared_ptr<void> block = std::move(m_preparedBlock);
    const auto* bytes = static_cast<const uint8_t*>(block.get());
    const void* indices = bytes + m_preparedIndexOffset;
    m_gpuBuffers.Create();
    if (!m_gpuBuffers.UploadInPlace(block, bytes, m_vertexCount, 4 * m_floatsPerVertex, indices,
                                    m_indexCount, m_preparedIndexSize))
        m_gpuBuffers.Upload(bytes, m_vertexCount, 4 * m_floatsPerVertex, indices, m_indexCount,
                            m_preparedIndexSize);
    m_gpuBuffers.Unbind();
}

bool SurfaceMesh::BeginMappedUpload()
{
    if (!HoldsWholeArrays())
        return false;
    m_gpuBuffers.Create();
    if (m_gpuBuffers.BeginMappedUpload(m_vertexCount, 4 * m_floatsPerVertex, m_indexCount,
                                       HeldIndexSize()))
        return true;
    m_gpuBuffers.Release();
    return false;
}

void SurfaceMesh::FillMappedUpload()
{
    if (!m_gpuBuffers.IsMapped())
        return;
    std::memcpy(m_gpuBuffers.m_mappedVertices, m_vertices.data(),
                size_t(m_vertexCount) * size_t(m_floatsPerVertex) * 4);
    std::memcpy(m_gpuBuffers.m_mappedIndices, HeldIndices(),
                size_t(m_indexCount) * size_t(HeldIndexSize()));
}

void SurfaceMesh::FinishMappedUpload(bool freeCpuCopy)
{
    if (!m_gpuBuffers.IsMapped())
    {
        PushToVideoMemory(freeCpuCopy);
        return;
    }
    if (!m_gpuBuffers.FinishMappedUpload())
    {
        Print(LogLevel::Warning, "The buffers of %s lost their contents; uploading again.",
              m_name.c_str());
        PushToVideoMemory(freeCpuCopy);
        return;
    }
    if (freeCpuCopy)
        FreeCpuCopy();
}

bool SurfaceMesh::UsesShortIndices() const
{
    return m_gpuBuffers.GetIndexSize() == 2;
}

void SurfaceMesh::PullFromVideoMemory(bool firstFourWordsOnly)
{
    if (m_gpuBuffers.m_vertexBuffer == 0)
        return;
    const size_t words = firstFourWordsOnly ? 4 : size_t(m_floatsPerVertex);
    const size_t all = size_t(m_floatsPerVertex);
    if (words < all)
    {
        std::vector<uint32_t> everything(size_t(m_vertexCount) * all);
        m_gpuBuffers.ReadVertices(reinterpret_cast<float*>(everything.data()), m_vertexCount,
                                  m_floatsPerVertex);
        m_vertices.assign(size_t(m_vertexCount) * words, 0u);
        for (size_t v = 0; v < size_t(m_vertexCount); ++v)
            std::memcpy(&m_vertices[v * words], &everything[v * all], words * 4);
    }
    else
    {
        m_vertices.assign(size_t(m_vertexCount) * all, 0u);
        m_gpuBuffers.ReadVertices(reinterpret_cast<float*>(m_vertices.data()), m_vertexCount,
                                  m_floatsPerVertex);
    }
    FreeIndices();
    if (UsesShortIndices())
    {
        m_indices16.assign(size_t(m_indexCount), 0u);
        m_gpuBuffers.ReadIndices(m_indices16.data(), m_indexCount);
    }
    else
    {
        m_indices32.assign(size_t(m_indexCount), 0u);
        m_gpuBuffers.ReadIndices(m_indices32.data(), m_indexCount);
    }
}

uint32_t SurfaceMesh::PaintGroupsPerAxis(int32_t vertexCount)
{
    if (vertexCount <= 0)
        return 0;
    const uint64_t blocks = (uint64_t(vertexCount) + 63) / 64;
    uint32_t groups = 1;
    while (uint64_t(groups) * groups * groups < blocks)
        ++groups;
    return groups;
}

void SurfaceMesh::DispatchPaint(Qe::Shader* program, const glm::vec4& stroke,
                                uint32_t counterBuffer, bool reset)
{
    m_paintRequested = false;
    if (reset && m_paintedVertexCount == 0)
        return;
    if (!program || m_gpuBuffers.m_vertexBuffer == 0)
        return;
    auto& gl = OpenGL::Get();
    gl.BindBuffer(GL_ATOMIC_COUNTER_BUFFER, counterBuffer);
    const uint32_t count = uint32_t(m_paintedVertexCount);
    gl.BufferData(GL_ATOMIC_COUNTER_BUFFER, 4, &count, GL_DYNAMIC_DRAW);
    gl.BindBufferBase(GL_ATOMIC_COUNTER_BUFFER, kCounterBinding, counterBuffer);
    const uint32_t groups = PaintGroupsPerAxis(m_vertexCount);
    gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, kVertexBinding, m_gpuBuffers.m_vertexBuffer);
    program->Use();
    ShaderUniforms::SetUInt(*program, "u_vertexCount", uint32_t(m_vertexCount));
    ShaderUniforms::SetUInt(*program, "u_stride", uint32_t(m_floatsPerVertex));
    ShaderUniforms::SetUInt(*program, "u_hide", stroke.w > 0.0f && !reset ? 1u : 0u);
    ShaderUniforms::SetUInt(*program, "u_reset", reset ? 1u : 0u);
    ShaderUniforms::SetVec4(*program, "u_stroke", stroke);
    if (groups > 0)
        gl.DispatchCompute(groups, groups, groups);
    gl.MemoryBarrier(GL_ATOMIC_COUNTER_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT |
                     GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT);
    gl.BindBufferBase(GL_SHADER_STORAGE_BUFFER, kVertexBinding, 0);
    uint32_t after = count;
    gl.GetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, 4, &after);
    m_paintedVertexCount = int32_t(after);
    gl.BindBufferBase(GL_ATOMIC_COUNTER_BUFFER, kCounterBinding, 0);
    gl.BindBuffer(GL_ATOMIC_COUNTER_BUFFER, 0);
}

void SurfaceMesh::RemovePaintedVertices()
{
    const size_t stride = size_t(m_floatsPerVertex);
    const size_t oldCount = std::min(size_t(m_vertexCount), m_vertices.size() / stride);
    size_t kept = 0;
    for (size_t v = 0; v < oldCount; ++v)
        if (!(m_vertices[v * stride + 3] & kSurfaceMeshPaintMark))
            ++kept;
    std::vector<uint32_t> old;
    old.swap(m_vertices);
    m_vertices.assign(kept * stride, 0u);
    glm::vec3 boundsMin(FLT_MAX), boundsMax(-FLT_MAX);
    std::unordered_map<uint32_t, uint32_t> renumbered;
    renumbered.reserve(kept);
    int32_t removed = 0;
    uint32_t h = 0;
    for (size_t j = 0; j < oldCount; ++j)
    {
        const uint32_t* words = &old[j * stride];
        if (words[3] & kSurfaceMeshPaintMark)
        {
            ++removed;
            continue;
        }
        std::memcpy(&m_vertices[size_t(h) * stride], words, stride * 4);
        renumbered.emplace(uint32_t(j), h);
        glm::vec3 p;
        std::memcpy(&p[0], words, 12);
        boundsMin = glm::min(boundsMin, p);
        boundsMax = glm::max(boundsMax, p);
        ++h;
    }
    VEASSERT(removed == m_paintedVertexCount, "Raw buffer size is wrong. %d, %d", removed,
             m_paintedVertexCount);
    m_boundsMin = boundsMin;
    m_boundsMax = boundsMax;

    const int32_t width = m_gpuBuffers.GetIndexSize();
    std::vector<uint32_t> triangles;
    if (width != 0)
    {
        const size_t held = width == 2 ? m_indices16.size() : m_indices32.size();
        const size_t count = std::min(size_t(m_indexCount), held) / 3 * 3;
        for (size_t t = 0; t < count; t += 3)
        {
            uint32_t corner[3];
            bool keep = true;
            for (size_t k = 0; k < 3 && keep; ++k)
            {
                const uint32_t index = width == 2 ? m_indices16[t + k] : m_indices32[t + k];
                const auto found = renumbered.find(index);
                keep = found != renumbered.end();
                if (keep)
                    corner[k] = found->second;
            }
            if (keep)
                triangles.insert(triangles.end(), corner, corner + 3);
        }
    }
    FreeIndices();
    if (width == 2 || kept < 0x10000)
        m_indices16.assign(triangles.begin(), triangles.end());
    else
        m_indices32 = std::move(triangles);
    m_paintedVertexCount = 0;
    m_vertexCount = int32_t(kept);
    m_indexCount = int32_t(std::max(m_indices16.size(), m_indices32.size()));
}

void SurfaceMesh::LoadMaterialTextures(const MeshMaterialRecord& record)
{
    if (record.blob.empty())
    {
        Print(LogLevel::Info, "texture image not found, rendering without material");
        m_hasTexture = false;
        return;
    }
    Print(LogLevel::Info, "creating texture image for %s", m_name.c_str());
    m_materialTexture = Qe::Texture::Create();
    int32_t header[2] = {0, 0};
    const size_t payload = record.blob.size() >= 8 ? record.blob.size() - 8 : 0;
    if (record.blob.size() >= 8)
        std::memcpy(header, record.blob.data(), 8);
    const int32_t compressed = header[0];
    const int32_t raw = header[1];
    MaterialFormat format{};
    const bool known = FormatOf(record.rasterType, format);
    const glm::ivec3 size(record.width, record.height, record.depth);
    if (!known || size.x <= 0 || size.y <= 0 || size.z <= 0 || raw <= 0 ||
        (compressed != -1 && (compressed < 0 || size_t(compressed) > payload ||
                              uint64_t(raw) > uint64_t(compressed) * 255 + 16)) ||
        (compressed == -1 && size_t(raw) > payload))
    {
        if (known)
            Print(LogLevel::Warning,
                  "The material images of %s are damaged; the noise texture "
                  "stands in.",
                  m_name.c_str());
        m_materialTexture = TextureManager::Instance().GetTexture("noise.pvr", false);
        m_materialCount = 1.0f;
        return;
    }
    std::shared_ptr<uint8_t[]> bytes(new uint8_t[size_t(raw)]());
    const char* source = record.blob.data() + 8;
    if (compressed == -1)
    {
        std::memcpy(bytes.get(), source, size_t(raw));
        Print(LogLevel::Info, "texture image loaded");
    }
    else
    {
        const int got =
            LZ4_decompress_safe(source, reinterpret_cast<char*>(bytes.get()), compressed, raw);
        VEASSERT(got == raw, "Error while decompressing");
        Print(LogLevel::Info, "texture image decompressed");
    }
    const Raster images =
        Raster::ConstructFromData(Raster::DataType(record.rasterType), size, bytes);
    if (images.GetDataSize() > uint64_t(raw))
    {
        Print(LogLevel::Warning, "The material images of %s are shorter than their size.",
              m_name.c_str());
        m_hasTexture = false;
        m_materialTexture.reset();
        return;
    }
    auto& gl = OpenGL::Get();
    m_materialTexture->Bind3D(0);
    m_materialCount = float(size.z);
    gl.TexImage3D(GL_TEXTURE_3D, 0, format.internalFormat, size.x, size.y, size.z, 0, format.format,
                  format.type, images.GetData());
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    m_materialTexture->Unbind3D();
    Print(LogLevel::Info, "texture created");
}
