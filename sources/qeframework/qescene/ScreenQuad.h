#pragma once
#include "common/VeApi.h"
#include "qeframework/qescene/GpuBuffers.h"
#include "qeframework/qescene/IMesh.h"

#include <cstdint>
#include <glm/glm.hpp>

// The quad spanning [-1, 1] in x and y with texture coordinates, in its own buffers: the
// geometry of every GUI element, the FXAA pass and text. Vertices are (x, y, u, v), 16
// bytes; indices 16-bit. The texture's v axis runs downwards: the top edge gets the
// origin's v. Held by render proxies like any mesh.
class VE_API ScreenQuad : public IMesh
{
public:
    ScreenQuad() = default;
    ~ScreenQuad() override;
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    // Builds and uploads the geometry for a texture origin and size.
    void Rebuild(const glm::vec2& textureOrigin, const glm::vec2& textureSize);

    void Draw(Qe::Shader* shader) override;
    void Reserved() override {}
    void SetInstanceMatrices(const float*) override {}
    void SetInstanceColors(const float*) override {}
    void SetInstanceCount(int32_t) override {}
    void PushToVideoMemory(bool, bool) override {}
    void UploadInstanceMatrices() override {}
    void UploadInstanceColors() override {}
    MeshCollider* GetCollider() override { return nullptr; }
    bool IsValid() override { return false; }

    // New arrays the caller frees (delete[]); subclasses change the geometry here.
    virtual uint16_t* GetIndices(int32_t& count);
    virtual float* GetVertices(const glm::vec2& textureOrigin, const glm::vec2& textureSize,
                               int32_t& count);

    GpuBuffers m_buffers;
    glm::vec4 m_textureTransform{0.0f};
};
