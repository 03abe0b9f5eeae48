// Drawing: every list from client memory, one program and one draw call per list, except
// billboards (a call per record) and plane-like billboards (a call per quad).
#include "geometryrenderer/GeometryRenderer.h"

#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qeshader/ShaderUniforms.h"
#include "qeframework/qevr/RenderStatistics.h"

#include <algorithm>
#include <cstddef>
#include <glm/gtc/matrix_transform.hpp>
#include <type_traits>

struct GeometryRenderer::DrawContext
{
    const Qe::Camera* camera = nullptr;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 world{1.0f};
    glm::mat4 worldView{1.0f};
    glm::mat4 worldViewProjection{1.0f};
    glm::vec2 viewport{1.0f};
};

namespace
{
void SetMatrix(int location, const glm::mat4& m)
{
    if (location >= 0)
        OpenGL::Get().UniformMatrix4fv(location, 1, GL_FALSE, &m[0][0]);
}

void Attribute(int location, int components, GLenum type, GLsizei stride, const void* pointer)
{
    if (location < 0)
        return;
    auto& gl = OpenGL::Get();
    gl.EnableVertexAttribArray(GLuint(location));
    gl.VertexAttribPointer(GLuint(location), components, type, GL_FALSE, stride, pointer);
}

void CountDraw(int triangles)
{
    Qe::RenderStatistics::Get().AddDrawCall();
    Qe::RenderStatistics::Get().AddTriangles(triangles);
}
} // namespace

bool GeometryRenderer::Bind(Program program) const
{
    Qe::Shader* shader = m_programs[size_t(program)];
    if (!shader || !shader->IsValid())
        return false;
    shader->Use();
    return true;
}

void GeometryRenderer::SetMatrices(const Qe::Shader& shader, const DrawContext& context) const
{
    SetMatrix(shader.u_WVP.location, context.worldViewProjection);
    SetMatrix(shader.u_WV.location, context.worldView);
    SetMatrix(shader.u_P.location, context.projection);
    ShaderUniforms::SetVec2(shader, "u_viewport", context.viewport);
}

void GeometryRenderer::SetLighting(const Qe::Shader& shader, const DrawContext& context) const
{
    using namespace ShaderUniforms;
    SetMatrices(shader, context);
    SetMat4(shader, "u_IWV", glm::inverse(context.worldView));
    SetVec3(shader, "u_sunDirection", glm::vec3(1.0f, 0.0f, 1.0f));
    SetVec3(shader, "u_sunLuminance", glm::vec3(0.7f));
    SetVec3(shader, "u_skyLuminance", glm::vec3(0.3f));
    SetVec4(shader, "u_sunDirectionWV", context.view * glm::vec4(1.0f, 0.0f, 1.0f, 0.0f));
    SetVec4(shader, "u_skyDirectionWV", context.view * glm::vec4(0.0f, 0.0f, 1.0f, 0.0f));
    SetFloat(shader, "u_swcAlpha", m_swcAlpha);
    SetInt(shader, "u_planeCount", m_cutPlaneCount);
    const int planes = shader.GetUniform("u_planeList").location;
    if (planes >= 0 && !m_cutPlanes.empty())
        OpenGL::Get().Uniform4fv(planes, GLsizei(m_cutPlanes.size()), &m_cutPlanes[0][0]);
}

void GeometryRenderer::EnableVertexAttributes(const Qe::Shader& shader) const
{
    const auto stride = GLsizei(sizeof(Vertex));
    const auto* base = reinterpret_cast<const uint8_t*>(m_vertices.data());
    Attribute(shader.a_pos.location, 3, GL_FLOAT, stride, base + offsetof(Vertex, position));
    Attribute(shader.a_weight.location, 1, GL_FLOAT, stride, base + offsetof(Vertex, size));
    Attribute(shader.a_color.location, 4, GL_UNSIGNED_BYTE, stride, base + offsetof(Vertex, rgba));
}

void GeometryRenderer::DisableVertexAttributes(const Qe::Shader& shader)
{
    auto& gl = OpenGL::Get();
    for (const UniformInfo* a : {&shader.a_pos, &shader.a_weight, &shader.a_color,
                                 &shader.a_tangent, &shader.a_binormal, &shader.a_normal})
        if (a->location >= 0)
            gl.DisableVertexAttribArray(GLuint(a->location));
}

bool GeometryRenderer::IsUsableVertex(int32_t index) const
{
    return index >= 0 && size_t(index) < m_vertices.size();
}

const std::vector<int32_t>& GeometryRenderer::CheckedIndices(const std::vector<int32_t>& indices,
                                                             int group,
                                                             std::vector<int32_t>& scratch)
{
    const size_t whole = indices.size() / size_t(group) * size_t(group);
    bool clean = whole == indices.size();
    for (size_t i = 0; i < whole && clean; ++i)
        clean = IsUsableVertex(indices[i]);
    if (clean)
        return indices;
    // Whole primitives only, each with every index inside the vertices.
    scratch.clear();
    for (size_t i = 0; i < whole; i += size_t(group))
    {
        bool usable = true;
        for (size_t k = 0; k < size_t(group); ++k)
            usable = usable && IsUsableVertex(indices[i + k]);
        if (usable)
            scratch.insert(scratch.end(), indices.begin() + ptrdiff_t(i),
                           indices.begin() + ptrdiff_t(i + size_t(group)));
        else
            ReportOnce(IndexPastVertices, "primitives whose indices lie past its vertices");
    }
    return scratch;
}

void GeometryRenderer::DrawIndexed(Program program, const DrawContext& context,
                                   const std::vector<int32_t>& indices, int group, GLenum mode,
                                   int trianglesPerGroup)
{
    std::vector<int32_t> scratch;
    const std::vector<int32_t>& drawn = CheckedIndices(indices, group, scratch);
    if (drawn.size() < size_t(group) || !Bind(program))
        return;
    const Qe::Shader& shader = *m_programs[size_t(program)];
    if (program == SWCSphereProgram || program == SWCCylinderProgram)
        SetLighting(shader, context);
    else
        SetMatrices(shader, context);
    EnableVertexAttributes(shader);
    OpenGL::Get().DrawElements(mode, GLsizei(drawn.size()), GL_UNSIGNED_INT, drawn.data());
    DisableVertexAttributes(shader);
    CountDraw(int(drawn.size()) / group * trianglesPerGroup);
}

void GeometryRenderer::DrawBillboards(const DrawContext& context)
{
    const bool capture = context.camera && context.camera->IsPanoramicCapture();
    const Program program = capture ? BillboardCaptureProgram : BillboardProgram;
    if (!Bind(program))
        return;
    const Qe::Shader& shader = *m_programs[size_t(program)];
    if (shader.u_WV.location >= 0)
    {
        SetMatrix(shader.u_WV.location, context.worldView);
        SetMatrix(shader.u_P.location, context.projection);
    }
    else
    {
        SetMatrix(shader.u_W.location, context.world);
        SetMatrix(shader.u_VP.location, context.projection * context.view);
        ShaderUniforms::SetVec3(shader, "u_focus",
                                context.camera ? context.camera->GetPosition() : glm::vec3(0.0f));
    }
    ShaderUniforms::SetInt(shader, "u_texture", 0);
    EnableVertexAttributes(shader);
    auto& gl = OpenGL::Get();
    for (const Billboard& record : m_billboards)
    {
        if (!IsUsableVertex(record.vertex))
        {
            ReportOnce(IndexPastVertices, "primitives whose indices lie past its vertices");
            continue;
        }
        if (record.rectangle.x <= 0 || record.rectangle.y <= 0 ||
            !(m_vertices[size_t(record.vertex)].size > 0.0f))
        {
            ReportOnce(EmptyBillboard, "billboards of no size");
            continue;
        }
        const glm::vec4 rectangle(record.rectangle);
        ShaderUniforms::SetVec4(shader, "u_textureTransform", rectangle);
        if (record.texture)
        {
            record.texture->Bind(0);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        }
        const GLuint index = GLuint(record.vertex);
        gl.DrawElements(GL_POINTS, 1, GL_UNSIGNED_INT, &index);
        CountDraw(2);
    }
    DisableVertexAttributes(shader);
}

template <typename Record>
void GeometryRenderer::DrawPlanes(Program program, const DrawContext& context,
                                  const std::vector<Record>& records)
{
    // Whole quads only; a trailing group of fewer than three records is not drawn.
    if (records.size() < 3 || !Bind(program))
        return;
    const Qe::Shader& shader = *m_programs[size_t(program)];
    SetMatrices(shader, context);
    ShaderUniforms::SetInt(shader, "u_texture", 0);
    EnableVertexAttributes(shader);
    auto& gl = OpenGL::Get();
    for (size_t i = 0; i + 3 <= records.size(); i += 3)
    {
        const Record& first = records[i];
        const GLuint corners[3] = {GLuint(records[i].vertex), GLuint(records[i + 1].vertex),
                                   GLuint(records[i + 2].vertex)};
        if (!IsUsableVertex(records[i].vertex) || !IsUsableVertex(records[i + 1].vertex) ||
            !IsUsableVertex(records[i + 2].vertex))
        {
            ReportOnce(IndexPastVertices, "primitives whose indices lie past its vertices");
            continue;
        }
        ShaderUniforms::SetVec4(shader, "u_textureTransform", glm::vec4(first.rectangle));
        if constexpr (std::is_same_v<Record, AlphaBillboard>)
            ShaderUniforms::SetInt(shader, "u_ignoreDepth", first.ignoreDepth);
        if (first.texture)
            first.texture->Bind(0);
        gl.DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, corners);
        CountDraw(2);
    }
    DisableVertexAttributes(shader);
}

void GeometryRenderer::DrawBoxInstances(const DrawContext& context)
{
    std::vector<int32_t> drawn;
    drawn.reserve(m_boxIndices.size());
    for (int32_t index : m_boxIndices)
        if (index >= 0 && size_t(index) < m_boxes.size())
            drawn.push_back(index);
        else
            ReportOnce(IndexPastVertices, "primitives whose indices lie past its vertices");
    if (drawn.empty() || !Bind(BoxProgram))
        return;
    const Qe::Shader& shader = *m_programs[size_t(BoxProgram)];
    SetMatrix(shader.u_W.location, context.world);
    SetMatrix(shader.u_WV.location, context.worldView);
    SetMatrix(shader.u_P.location, context.projection);
    ShaderUniforms::SetMat4(shader, "u_IWV", glm::inverse(context.worldView));
    ShaderUniforms::SetVec3(shader, "u_sunDirection", glm::vec3(0.7071068f, 0.0f, 0.7071068f));
    ShaderUniforms::SetVec3(shader, "u_sunLuminance", glm::vec3(0.7f));
    ShaderUniforms::SetVec3(shader, "u_skyLuminance", glm::vec3(0.7f));
    const auto stride = GLsizei(sizeof(BoxInstance));
    const auto* base = reinterpret_cast<const uint8_t*>(m_boxes.data());
    Attribute(shader.a_tangent.location, 4, GL_FLOAT, stride, base);
    Attribute(shader.a_binormal.location, 4, GL_FLOAT, stride, base + 16);
    Attribute(shader.a_normal.location, 4, GL_FLOAT, stride, base + 32);
    Attribute(shader.a_pos.location, 4, GL_FLOAT, stride, base + 48);
    Attribute(shader.a_color.location, 4, GL_UNSIGNED_BYTE, stride,
              base + offsetof(BoxInstance, rgba));
    OpenGL::Get().DrawElements(GL_POINTS, GLsizei(drawn.size()), GL_UNSIGNED_INT, drawn.data());
    DisableVertexAttributes(shader);
    CountDraw(2 * int(drawn.size()));
}

void GeometryRenderer::SetDrawState()
{
    auto& gl = OpenGL::Get();
    gl.DepthFunc(GL_LESS);
    gl.Enable(GL_DEPTH_TEST);
    gl.Enable(GL_FRAMEBUFFER_SRGB);
    gl.Enable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthMask(GL_TRUE);
    // Client memory is read only with no buffer and no vertex array object bound.
    gl.BindVertexArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GeometryRenderer::DrawGeometry(Qe::Camera& camera, const glm::mat4& world)
{
    if (!m_programs[0])
        LoadShaders();
    auto& gl = OpenGL::Get();
    DrawContext context;
    context.camera = &camera;
    context.view = camera.GetViewProjectionMatrix();
    context.projection = camera.GetProjectionMatrix();
    context.world = world;
    context.worldView = context.view * world;
    context.worldViewProjection = context.projection * context.worldView;
    GLint viewport[4] = {0, 0, 1, 1};
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    context.viewport = glm::vec2(float(std::max(viewport[2], 1)), float(std::max(viewport[3], 1)));

    SetDrawState();
    DrawIndexed(SWCSphereProgram, context, m_swcSphereIndices, 1, GL_POINTS, 1);
    gl.Disable(GL_CULL_FACE);
    DrawIndexed(SWCCylinderProgram, context, m_swcCylinderIndices, 2, GL_LINES, 1);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.DepthFunc(GL_LEQUAL);
    DrawIndexed(LineProgram, context, m_lineIndices, 2, GL_LINES, 1);
    DrawIndexed(PointProgram, context, m_pointIndices, 1, GL_POINTS, 1);
    DrawIndexed(CylinderProgram, context, m_cylinderIndices, 2, GL_LINES, 1);
    if (!m_billboards.empty())
        DrawBillboards(context);
    DrawPlanes(PlaneProgram, context, m_planeBillboards);
    DrawPlanes(RoundedProgram, context, m_roundedBillboards);
    DrawPlanes(AlphaProgram, context, m_alphaBillboards);
    DrawBoxInstances(context);
    gl.Enable(GL_CULL_FACE);
}

void GeometryRenderer::DrawOnMenu(const glm::mat4& placement)
{
    const glm::mat4 sceneToWorld =
        m_sceneCamera ? m_sceneCamera->GetViewMatrix() : m_camera.GetViewMatrix();
    const glm::mat4 view = m_camera.GetViewProjectionMatrix();
    m_camera.SetPerspective(60.0f, 1.0f);
    m_camera.UpdateProjectionMatrix();
    m_camera.SetProjectionMatrix(placement * m_camera.GetProjectionMatrix());
    m_pose = sceneToWorld;
    m_pose[3] = glm::vec4(m_camera.GetTarget(), 1.0f);
    const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
    DrawGeometry(m_camera, glm::inverse(view) * mirror * view);
}
