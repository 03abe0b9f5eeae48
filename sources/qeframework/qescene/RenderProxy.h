#pragma once
#include "common/VeApi.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/IMesh.h"
#include "qeframework/qeshader/Shader.h"

#include <glm/glm.hpp>
#include <vector>

// The unit of drawing: one mesh, one material instance, one world matrix per instance
// (the first is the proxy's own), one colour per instance and a few per-draw values.
// Copies share mesh and material. Colours are given as display (gamma-encoded) values
// and kept linear: red, green and blue to the power 2.2, alpha unchanged. GL thread.
class VE_API RenderProxy
{
public:
    RenderProxy();

    void SetMesh(IMeshPtr mesh) { m_mesh = std::move(mesh); }
    // Also looks up the sun and sky uniforms of the material's program.
    void SetMaterial(MaterialPtr material);
    const IMeshPtr& GetMesh() const { return m_mesh; }
    const MaterialPtr& GetMaterial() const { return m_material; }

    // One colour for all: the list becomes exactly this colour (linear).
    void SetColor(const glm::vec4& displayColor);
    void AddInstanceColor(const glm::vec4& displayColor);
    void ClearInstanceColors() { m_colors.clear(); }
    // The first colour (linear).
    glm::vec4 GetColor() const;

    void SetWorldMatrix(const glm::mat4& world);
    // Replaces entry index when it exists, else appends at the end.
    void SetInstanceWorldMatrix(const glm::mat4& world, size_t index);
    void SetUvOffset(const glm::vec2& offset) { m_uvOffset = offset; }
    void SetUvScale(const glm::vec2& scale) { m_uvScale = scale; }
    void SetTime(float seconds) { m_time = seconds; }
    void SetFullyLit(bool fullyLit) { m_fullyLit = fullyLit; }
    void SetRadius(float radius) { m_radius = radius; }

    // Uploads the mesh and frees its CPU copy.
    void PushMeshToVideoMemory(bool nodeFlag);

    // The per-proxy uniforms of the current program (those the shader has): u_WVP,
    // u_IWVP, u_VP, u_W, u_eyePosition, u_time, u_color (every colour), u_rimlight,
    // u_uv0, u_uvt, u_radius. False, reported, when the proxy has no world matrix.
    bool ApplyTransformUniforms(Qe::Shader* shader, const glm::mat4& viewProjection,
                                const glm::vec3& eye);
    // Binds the material, sets the well-known uniforms and draws the mesh; with one world
    // matrix the proxy feeds the mesh's instance buffers itself.
    void Draw(const glm::mat4& viewProjection, const glm::vec3& eye);
    // The mesh with a shader the caller made current; no material, no textures.
    void DrawWithShader(Qe::Shader* shader, const glm::mat4& viewProjection, const glm::vec3& eye);

    IMeshPtr m_mesh;
    MaterialPtr m_material;
    UniformInfo m_sunDirectionUniform;
    UniformInfo m_sunLuminanceUniform;
    UniformInfo m_skyLuminanceUniform;
    std::vector<glm::mat4> m_worldMatrix;
    std::vector<glm::vec4> m_colors;
    glm::vec2 m_uvOffset{0.0f};
    glm::vec2 m_uvScale{1.0f};
    float m_time = 0.0f;
    float m_rimLight = 0.0f;
    bool m_fullyLit = false;
    float m_radius = 0.0f;
};
