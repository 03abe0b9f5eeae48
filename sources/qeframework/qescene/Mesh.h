#pragma once
#include "common/VeApi.h"
#include "qeframework/qescene/GpuBuffers.h"
#include "qeframework/qescene/IMesh.h"

#include <cstdint>
#include <memory>

// Drawable geometry: one interleaved vertex array and one index array (16- or 32-bit,
// exactly one of them) in CPU memory, their GPU copies, and per-instance matrices and
// colours for instanced drawing. Loaders and other components fill the public members,
// push once with PushToVideoMemory on the GL thread, then draw any number of times.
//
// Vertex layout by byte offsets (-1 absent): position 3 floats, normal 3 signed bytes
// (not normalised), colour 3 floats, uv and uv2 2 floats each, alpha 1 float.
class VE_API Mesh : public IMesh
{
public:
    Mesh();
    ~Mesh() override;
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Points the attributes the shader has at the vertex buffer and draws every
    // instance (instance colours and matrices from the buffer textures).
    void Draw(Qe::Shader* shader) override;
    void Reserved() override {}
    void SetInstanceMatrices(const float* matrices) override { m_instanceMatrices = matrices; }
    void SetInstanceColors(const float* colors) override { m_instanceColors = colors; }
    void SetInstanceCount(int32_t count) override { m_instanceCount = count; }
    // Makes the GPU objects anew from the CPU copies (which it frees when asked). Indices
    // not below the vertex count are logged; the upload goes on.
    void PushToVideoMemory(bool freeCpuCopy, bool nodeFlag) override;
    void UploadInstanceMatrices() override;
    void UploadInstanceColors() override;
    MeshCollider* GetCollider() override { return m_collider.get(); }
    bool IsValid() override { return true; }

    std::unique_ptr<MeshCollider> m_collider;
    GpuBuffers m_gpuBuffers;
    std::unique_ptr<uint32_t[]> m_rawIntIndices;
    std::unique_ptr<uint16_t[]> m_rawShortIndices;
    const float* m_instanceMatrices = nullptr; // borrowed
    const float* m_instanceColors = nullptr;   // borrowed
    std::unique_ptr<uint8_t[]> m_rawVertices;
    int32_t m_verticesCount = 0;
    int32_t m_indicesCount = 0;
    int32_t m_instanceCount = 1;
    int32_t m_vertexStride = 0;
    int32_t m_positionOffset = -1;
    int32_t m_normalOffset = -1;
    int32_t m_colorOffset = -1;
    int32_t m_uvOffset = -1;
    int32_t m_uv2Offset = -1;
    int32_t m_alphaOffset = -1;
};
