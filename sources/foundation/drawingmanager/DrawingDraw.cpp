// The brush surfaces: every vertex array of the frame drawn from client memory as a line
// strip with adjacency, which the geometry stage of "FlatLitBrush" turns into a lit band or
// tube.
#include "foundation/drawingmanager/DrawingManager.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderUniforms.h"
#include "qeframework/qevr/RenderStatistics.h"

#include <algorithm>
#include <cstddef>

namespace
{
void SetMatrix(const UniformInfo& uniform, const glm::mat4& value)
{
    if (uniform.location >= 0)
        OpenGL::Get().UniformMatrix4fv(uniform.location, 1, GL_FALSE, &value[0][0]);
}

void Attribute(const UniformInfo& attribute, int components, GLenum type, const void* data)
{
    if (attribute.location < 0)
        return;
    auto& gl = OpenGL::Get();
    gl.EnableVertexAttribArray(GLuint(attribute.location));
    gl.VertexAttribPointer(GLuint(attribute.location), components, type, GL_FALSE,
                           GLsizei(sizeof(DrawingManager::StrokeVertex)), data);
}

void DisableAttribute(const UniformInfo& attribute)
{
    if (attribute.location >= 0)
        OpenGL::Get().DisableVertexAttribArray(GLuint(attribute.location));
}
} // namespace

void DrawingManager::Draw(const Qe::Camera& camera)
{
    DrawStrokes(camera, glm::mat4(1.0f));
}

void DrawingManager::DrawStrokes(const Qe::Camera& camera, const glm::mat4& model)
{
    if (!m_shader || !m_shader->IsValid())
        return;
    auto& gl = OpenGL::Get();
    gl.DepthFunc(GL_LESS);
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthMask(GL_TRUE);
    // Client-memory arrays: no vertex array object, no buffers.
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.DepthFunc(GL_LEQUAL);

    const glm::mat4& p = camera.GetProjectionMatrix();
    const glm::mat4& v = camera.GetViewProjectionMatrix();
    const glm::vec4 eye = camera.GetViewMatrix()[3];
    // Strokes of two or three points are too short for a strip with adjacency: their ends
    // are repeated, so that the brush lays every segment.
    std::vector<uint32_t> padded;
    const size_t arrays =
        std::min({size_t(m_bufferIndex), m_vertexBuffers.size(), m_strokeBrushModes.size()});
    for (size_t j = 0; j < arrays; ++j)
    {
        const std::vector<StrokeVertex>& vertices = m_vertexBuffers[j];
        const std::vector<uint32_t>* indices = &m_indexBuffers[j];
        if (indices->size() <= 1)
            continue;
        if (indices->size() < 4)
        {
            padded.assign(1, indices->front());
            padded.insert(padded.end(), indices->begin(), indices->end());
            padded.push_back(indices->back());
            indices = &padded;
        }
        m_shader->Use();
        SetMatrix(m_shader->u_WVP, p * v * model);
        SetMatrix(m_shader->u_WV, v * model);
        SetMatrix(m_shader->u_VP, p * v);
        SetMatrix(m_shader->u_P, p);
        ShaderUniforms::SetVec3(*m_shader, "u_sunDirection", glm::vec3(1.0f, 0.0f, 1.0f));
        ShaderUniforms::SetVec3(*m_shader, "u_sunLuminance", glm::vec3(0.5f));
        ShaderUniforms::SetVec3(*m_shader, "u_skyLuminance", glm::vec3(0.8f));
        ShaderUniforms::SetVec4(*m_shader, "u_eyePosition", eye);
        ShaderUniforms::SetInt(*m_shader, "u_brushMode", m_strokeBrushModes[j]);
        ShaderUniforms::SetInt(*m_shader, "u_smoothing", 8);
        ShaderUniforms::SetInt(*m_shader, "u_lastPoint", int(indices->size()) - 4);

        const char* base = reinterpret_cast<const char*>(vertices.data());
        Attribute(m_shader->a_pos, 3, GL_FLOAT, base + offsetof(StrokeVertex, a_pos));
        Attribute(m_shader->a_weight, 1, GL_FLOAT, base + offsetof(StrokeVertex, a_weight));
        Attribute(m_shader->a_normal, 3, GL_FLOAT, base + offsetof(StrokeVertex, a_normal));
        Attribute(m_shader->a_color, 4, GL_UNSIGNED_BYTE, base + offsetof(StrokeVertex, a_color));
        gl.DrawElements(GL_LINE_STRIP_ADJACENCY, GLsizei(indices->size()), GL_UNSIGNED_INT,
                        indices->data());
        DisableAttribute(m_shader->a_pos);
        DisableAttribute(m_shader->a_weight);
        DisableAttribute(m_shader->a_normal);
        DisableAttribute(m_shader->a_color);
        Qe::RenderStatistics::Get().AddDrawCall();
        Qe::RenderStatistics::Get().AddTriangles(int32_t(m_indexBuffers[j].size() / 2));
    }
    gl.Enable(GL_CULL_FACE);
}
