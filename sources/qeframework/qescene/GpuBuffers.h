#pragma once
#include "common/VeApi.h"

#include <cstdint>
#include <memory>

// The GL buffer objects behind one indexed triangle mesh: an interleaved vertex buffer,
// an index buffer, and two buffer textures carrying per-instance colours (unit 0, one
// RGBA32F texel each) and per-instance model matrices (unit 1, four texels each, column
// by column). It knows nothing of vertex attributes: the owner points them between Bind
// and the draw. A plain value; the owner calls Release before it goes away. GL thread.
struct VE_API GpuBuffers
{
    int32_t m_vertexCount = -1;
    int32_t m_indexCount = -1;
    int32_t m_instanceCount = 1;
    int32_t m_vertexStride = -1;
    int32_t m_indexType = -1; // GL_UNSIGNED_SHORT or GL_UNSIGNED_INT once uploaded
    uint32_t m_vertexBuffer = 0;
    uint32_t m_indexBuffer = 0;
    uint32_t m_colorTboBuffer = 0;
    uint32_t m_matrixTboBuffer = 0;
    uint32_t m_colorTboTexture = 0;
    uint32_t m_matrixTboTexture = 0;
    // While a mapped upload is under way: where the vertex and index bytes go.
    void* m_mappedVertices = nullptr;
    void* m_mappedIndices = nullptr;
    // The memory that buffers made by UploadInPlace are drawn from, kept until Release.
    std::shared_ptr<void> m_inPlaceMemory;

    // Release, then four new buffer names.
    void Create();
    // Two new buffer-texture names (instancing).
    void CreateTboTextures();
    // Deletes what exists, the buffer textures included; nothing when GL was never loaded.
    // Memory of an in-place upload is given back once the GL has finished with it.
    void Release();

    // indexSize 2 or 4 chooses the index type; another value keeps the previous one.
    void Upload(const void* vertices, int32_t vertexCount, int32_t vertexStride,
                const void* indices, int32_t indexCount, int32_t indexSize);
    // The mapped form of Upload, which spares the GL thread the copy: immutable storage for
    // the vertices and indices, both mapped for writing (m_mappedVertices, m_mappedIndices),
    // to be filled on any thread before FinishMappedUpload; the buffers must not be drawn or
    // read meanwhile. False, with nothing mapped and no storage made, where the context lacks
    // buffer storage (HasBufferStorage), a count is not positive, indexSize is not 2 or 4 or
    // the driver refuses a map: Upload is the way then.
    bool BeginMappedUpload(int32_t vertexCount, int32_t vertexStride, int32_t indexCount,
                           int32_t indexSize);
    // Unmaps both buffers. False when the driver lost what was written to either (the
    // owner uploads again, after Create).
    bool FinishMappedUpload();
    bool IsMapped() const { return m_mappedVertices != nullptr; }
    // Whether the context draws buffers in place from memory the engine owns
    // ("GL_AMD_pinned_memory") and keeps its buffers in system memory anyway (a software
    // renderer, IsSoftwareRenderer): there an upload needs neither a copy nor the storage
    // the driver would zero first.
    static bool CanUploadInPlace();
    // Upload without a copy: both buffers over the caller's memory, which vertices and
    // indices point into (each aligned to kInPlaceAlignment; the memory must reach a whole
    // kInPlaceAlignment past the end of each array). The memory is kept, and must not be
    // written, until Release. False, with nothing made or kept, where CanUploadInPlace is
    // not true or the arguments do not fit: Upload is the way then.
    bool UploadInPlace(std::shared_ptr<void> memory, const void* vertices, int32_t vertexCount,
                       int32_t vertexStride, const void* indices, int32_t indexCount,
                       int32_t indexSize);
    static constexpr size_t kInPlaceAlignment = 4096;
    void UploadInstanceColors(const float* colors, int32_t count);
    // Also sets the instance count.
    void UploadInstanceMatrices(const float* matrices, int32_t count);
    void SetInstanceCount(int32_t count) { m_instanceCount = count; }

    void Bind() const;
    void Unbind() const;
    void BindColorTbo() const;
    void BindMatrixTbo() const;
    void UnbindTbo() const;

    // Indexed triangles from offset 0; each counts one draw call and its triangles.
    void Draw() const;
    void DrawInstanced() const;

    void ReadIndices(void* destination, int32_t count) const;
    void ReadVertices(float* destination, int32_t count, int32_t floatsPerVertex) const;
    // 2, 4, or 0 before indices were uploaded.
    int32_t GetIndexSize() const;
};
