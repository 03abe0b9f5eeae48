#include "qeframework/qegui/Histogram.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"

#include <algorithm>

Histogram::Histogram() : m_bins(256, glm::vec4(0.0f)) {}

void Histogram::SetXThresholds(const glm::vec2& a)
{
    m_xThresholds = a.y >= a.x ? a : glm::vec2(a.y, a.x);
}

void Histogram::Draw(const glm::mat4& viewProjection, bool recurse)
{
    if (const MaterialPtr& material = m_renderProxy.GetMaterial(); material && m_visible)
    {
        Qe::Shader* shader = material->GetShader();
        shader->Use();
        UniformInfo bins = shader->GetUniform("u_histogram[0]");
        if (bins.location == -1)
            bins = shader->GetUniform("u_histogram");
        if (bins.location != -1 && !m_bins.empty())
            // The shader's array bounds what is uploaded: more bins than it declares would
            // write past it.
            OpenGL::Get().Uniform4fv(bins.location,
                                     GLsizei(std::min<size_t>(m_bins.size(), size_t(bins.size))),
                                     &m_bins.front().x);
        if (ShaderParameter* p = material->FindParameter("u_colorMatrix");
            p && p->GetType() == Qe::Shader::QE_FLOAT_MAT4)
            p->SetMat4(material->m_values, m_colorMatrix);
        if (ShaderParameter* p = material->FindParameter("u_xThresholds");
            p && p->GetType() == Qe::Shader::QE_FLOAT_VEC2)
            p->SetVec2(material->m_values, m_xThresholds);
    }
    GuiElement::Draw(viewProjection, recurse);
}
