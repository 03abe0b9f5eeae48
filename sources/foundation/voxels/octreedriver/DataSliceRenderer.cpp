#include "foundation/voxels/octreedriver/DataSliceRenderer.h"

#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/octreedriver/OctreeDriverServices.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qevr/RenderStatistics.h"

#include <cstddef>

namespace
{
void SetInt(const Qe::Shader& program, const char* name, int value)
{
    const int location = program.GetUniform(name).location;
    if (location >= 0)
        OpenGL::Get().Uniform1i(location, value);
}

void SetFloat(const Qe::Shader& program, const char* name, float value)
{
    const int location = program.GetUniform(name).location;
    if (location >= 0)
        OpenGL::Get().Uniform1f(location, value);
}

void SetMatrix(int location, const glm::mat4& m)
{
    if (location >= 0)
        OpenGL::Get().UniformMatrix4fv(location, 1, GL_FALSE, &m[0][0]);
}

// How the current render of the project colours values.
void ApplyRender(const Qe::Shader& program, OctreeDriverProject* project)
{
    RenderSchemes* schemes = project ? project->GetRenderSchemes() : nullptr;
    RenderSchemes::Render* render = schemes ? schemes->GetCurrentRender() : nullptr;
    if (!render)
        return;
    if (render->IsOptionEnabled("COLORMAP"))
        SetInt(program, "u_mapMode", 1);
    else if (render->IsOptionEnabled("ZMAP"))
        SetInt(program, "u_mapMode", 2);
    else if (OctreeDriver* driver = project->GetOctree())
        SetMatrix(program.GetUniform("u_colorMatrix").location, driver->GetColorMatrix());
    if (render->IsOptionEnabled("GRAD"))
        SetInt(program, "u_gradMode", 1);
    auto* brightness = render->FindFloatSlider("Brightness");
    if (render->IsOptionEnabled("COLORRGB"))
    {
        SetInt(program, "u_rgbaMode", 1);
        glm::vec4 rgba(0.0f);
        if (auto* rgb = render->FindVec3Slider("Brightness"))
            rgba = glm::vec4(rgb->GetNativeValue(), 0.0f);
        for (auto& slider : *render->GetFloatVect())
            if (slider.uniform == "u_intensity_alpha")
                rgba.w = slider.GetNativeValue();
        const int location = program.GetUniform("u_intensity_rgba").location;
        if (location >= 0)
            OpenGL::Get().Uniform4fv(location, 1, &rgba[0]);
    }
    if (brightness)
        SetFloat(program, "u_intensity", brightness->GetNativeValue());
}
} // namespace

void DataSliceRenderer::Init()
{
    m_program =
        ShaderCache::Instance().GetProgram("Slice.fs", "GlowGeometry.vs", "GeometryPlane.gs");
}

void DataSliceRenderer::AddVertex(const glm::vec3& position, float value, int r, int g, int b,
                                  int a)
{
    SliceVertex v;
    v.position = position;
    v.value = value;
    v.colour[0] = uint8_t(r);
    v.colour[1] = uint8_t(g);
    v.colour[2] = uint8_t(b);
    v.colour[3] = uint8_t(a);
    m_vertices.push_back(v);
}

void DataSliceRenderer::CommitSlices()
{
    for (int i = m_committedVertexCount; i < int(m_vertices.size()); ++i)
        m_slices.push_back({i, m_texture});
    m_committedVertexCount = int(m_vertices.size());
}

void DataSliceRenderer::Reset()
{
    m_vertices.clear();
    m_slices.clear();
    m_committedVertexCount = 0;
}

void DataSliceRenderer::Render(Qe::Camera* camera, OctreeDriverProject* project)
{
    Render(camera, glm::mat4(1.0f), project);
}

void DataSliceRenderer::Render(Qe::Camera* camera, const glm::mat4& model,
                               OctreeDriverProject* project)
{
    auto& gl = OpenGL::Get();
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthMask(GL_TRUE);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.Disable(GL_CULL_FACE);
    // Whole planes only: a trailing incomplete one is skipped.
    const size_t planes = m_slices.size() / 3;
    if (planes > 0 && camera && m_program && m_program->IsValid())
    {
        m_program->Use();
        SetMatrix(m_program->u_WV.location, camera->GetViewProjectionMatrix() * model);
        SetMatrix(m_program->u_P.location, camera->GetProjectionMatrix());
        if (m_program->GetUniform("u_texture").location >= 0)
        {
            SetInt(*m_program, "u_texture", 0);
            SetInt(*m_program, "u_colormap", 5);
            SetInt(*m_program, "u_mapMode", 0);
            SetInt(*m_program, "u_gradMode", 0);
            SetInt(*m_program, "u_rgbaMode", 0);
            SetMatrix(m_program->GetUniform("u_colorMatrix").location, glm::mat4(1.0f));
            ApplyRender(*m_program, project);
        }
        const auto stride = GLsizei(sizeof(SliceVertex));
        const auto* base = reinterpret_cast<const uint8_t*>(m_vertices.data());
        const int pos = m_program->a_pos.location, weight = m_program->a_weight.location,
                  colour = m_program->a_color.location;
        if (pos >= 0)
        {
            gl.EnableVertexAttribArray(GLuint(pos));
            gl.VertexAttribPointer(GLuint(pos), 3, GL_FLOAT, GL_FALSE, stride, base);
        }
        if (weight >= 0)
        {
            gl.EnableVertexAttribArray(GLuint(weight));
            gl.VertexAttribPointer(GLuint(weight), 1, GL_FLOAT, GL_FALSE, stride,
                                   base + offsetof(SliceVertex, value));
        }
        if (colour >= 0)
        {
            gl.EnableVertexAttribArray(GLuint(colour));
            gl.VertexAttribPointer(GLuint(colour), 4, GL_UNSIGNED_BYTE, GL_FALSE, stride,
                                   base + offsetof(SliceVertex, colour));
        }
        for (size_t p = 0; p < planes; ++p)
        {
            const SliceEntry* e = &m_slices[p * 3];
            if (e->texture)
                e->texture->Bind(0);
            const GLuint indices[3] = {GLuint(e[0].vertex), GLuint(e[1].vertex),
                                       GLuint(e[2].vertex)};
            gl.DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, indices);
            Qe::RenderStatistics::Get().AddDrawCall();
            Qe::RenderStatistics::Get().AddTriangles(2);
        }
        for (int location : {pos, weight, colour})
            if (location >= 0)
                gl.DisableVertexAttribArray(GLuint(location));
    }
    gl.Enable(GL_CULL_FACE);
}
