#include "qeframework/qescene/RenderProxy.h"

#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qegl/OpenGL.h"

#include <cmath>
#include <cstdlib>
#include <glm/gtc/type_ptr.hpp>

namespace
{
glm::vec4 Linear(const glm::vec4& display)
{
    return glm::vec4(std::pow(display.r, 2.2f), std::pow(display.g, 2.2f),
                     std::pow(display.b, 2.2f), display.a);
}

void UniformMatrix(const UniformInfo& uniform, const glm::mat4& value)
{
    if (uniform.location != -1)
        OpenGL::Get().UniformMatrix4fv(uniform.location, 1, GL_FALSE, glm::value_ptr(value));
}

void UniformFloat(const UniformInfo& uniform, float value)
{
    if (uniform.location != -1)
        OpenGL::Get().Uniform1fv(uniform.location, 1, &value);
}

void UniformVec2(const UniformInfo& uniform, const glm::vec2& value)
{
    if (uniform.location != -1)
        OpenGL::Get().Uniform2fv(uniform.location, 1, glm::value_ptr(value));
}

void UniformVec3(const UniformInfo& uniform, const glm::vec3& value)
{
    if (uniform.location != -1)
        OpenGL::Get().Uniform3fv(uniform.location, 1, glm::value_ptr(value));
}

void UniformInt(const UniformInfo& uniform, int32_t value)
{
    if (uniform.location != -1)
        OpenGL::Get().Uniform1iv(uniform.location, 1, &value);
}
} // namespace

RenderProxy::RenderProxy() : m_worldMatrix(1, glm::mat4(1.0f)), m_colors(1, glm::vec4(1.0f)) {}

void RenderProxy::SetMaterial(MaterialPtr material)
{
    m_material = std::move(material);
    if (m_material)
    {
        Qe::Shader* shader = m_material->GetShader();
        m_sunDirectionUniform = shader->GetUniform("u_sunDirection");
        m_sunLuminanceUniform = shader->GetUniform("u_sunLuminance");
        m_skyLuminanceUniform = shader->GetUniform("u_skyLuminance");
    }
}

void RenderProxy::SetColor(const glm::vec4& displayColor)
{
    m_colors.assign(1, Linear(displayColor));
}

void RenderProxy::AddInstanceColor(const glm::vec4& displayColor)
{
    m_colors.push_back(Linear(displayColor));
}

glm::vec4 RenderProxy::GetColor() const
{
    return m_colors.empty() ? glm::vec4(0.0f) : m_colors.front();
}

void RenderProxy::SetWorldMatrix(const glm::mat4& world)
{
    m_worldMatrix.assign(1, world);
}

void RenderProxy::SetInstanceWorldMatrix(const glm::mat4& world, size_t index)
{
    if (index < m_worldMatrix.size())
        m_worldMatrix[index] = world;
    else
        m_worldMatrix.push_back(world);
}

void RenderProxy::PushMeshToVideoMemory(bool nodeFlag)
{
    if (m_mesh)
        m_mesh->PushToVideoMemory(true, nodeFlag);
}

bool RenderProxy::ApplyTransformUniforms(Qe::Shader* shader, const glm::mat4& viewProjection,
                                         const glm::vec3& eye)
{
    VEASSERT(!m_worldMatrix.empty(),
             " Attempt to draw Render Proxy Failed. World Matrix not present");
    if (m_worldMatrix.empty())
        return false;
    const glm::mat4 wvp = viewProjection * m_worldMatrix.front();
    UniformMatrix(shader->u_WVP, wvp);
    UniformMatrix(shader->u_IWVP, glm::inverse(wvp));
    UniformMatrix(shader->u_VP, viewProjection);
    UniformMatrix(shader->u_W, m_worldMatrix.front());
    UniformVec3(shader->u_eyePosition, eye);
    UniformFloat(shader->u_time, m_time);
    if (shader->u_color.location != -1 && !m_colors.empty())
        OpenGL::Get().Uniform4fv(shader->u_color.location, GLsizei(m_colors.size()),
                                 glm::value_ptr(m_colors.front()));
    UniformFloat(shader->u_rimlight, m_rimLight);
    UniformVec2(shader->u_uv0, m_uvOffset);
    UniformVec2(shader->u_uvt, m_uvScale);
    UniformFloat(shader->u_radius, m_radius);
    return true;
}

void RenderProxy::Draw(const glm::mat4& viewProjection, const glm::vec3& eye)
{
    if (!m_mesh || !m_material)
        return;
    m_material->Bind();
    Qe::Shader* shader = m_material->GetShader();
    UniformInt(shader->u_texture, 0);
    UniformInt(shader->u_lightmap, 1);
    UniformFloat(shader->u_rand, float(std::rand() % 65535) / 65535.0f);
    // The proxy's own light overrides what the material's globals uploaded.
    UniformVec3(m_sunDirectionUniform, glm::vec3(1.0f, 0.0f, 1.0f));
    UniformVec3(m_sunLuminanceUniform, glm::vec3(0.8f));
    UniformVec3(m_skyLuminanceUniform, glm::vec3(0.3f));
    UniformFloat(shader->GetUniform("u_fullyLit"), m_fullyLit ? 1.0f : 0.0f);
    UniformInt(shader->GetUniform("u_color_tbo"), 0);
    UniformInt(shader->GetUniform("u_model_matrix_tbo"), 1);
    if (m_worldMatrix.size() == 1)
    {
        // Uploads only what the buffers can hold: one matrix and one colour.
        static const glm::vec4 white(1.0f);
        m_mesh->SetInstanceCount(1);
        m_mesh->SetInstanceMatrices(glm::value_ptr(m_worldMatrix.front()));
        m_mesh->SetInstanceColors(glm::value_ptr(m_colors.empty() ? white : m_colors.front()));
        m_mesh->UploadInstanceColors();
        m_mesh->UploadInstanceMatrices();
    }
    if (ApplyTransformUniforms(shader, viewProjection, eye))
        m_mesh->Draw(shader);
    m_material->UnbindTextures();
}

void RenderProxy::DrawWithShader(Qe::Shader* shader, const glm::mat4& viewProjection,
                                 const glm::vec3& eye)
{
    if (!m_mesh)
        return;
    if (ApplyTransformUniforms(shader, viewProjection, eye))
        m_mesh->Draw(shader);
}
