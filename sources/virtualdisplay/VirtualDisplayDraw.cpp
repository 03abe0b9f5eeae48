#include "configsettings/ConfigManager.h"
#include "interactiveobject/InteractiveObject.h"
#include "primativemeshrenderer/PrimativeMeshRenderer.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qescene/Camera.h"
#include "qeframework/qescene/ScreenQuad.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qetexture/FBO.h"
#include "qeframework/qevr/RenderStatistics.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VirtualDisplayServices.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace
{
const glm::vec4 kMarkerColor(0.235f, 0.235f, 0.235f, 0.275f);
const glm::vec4 kSelectedMarkerColor(0.3f, 0.61f, 0.74f, 0.4f);
// Where the marker of each radial section sits in the radial frame: Up, Down, Left, Right,
// UpLeft, UpRight, DownLeft, DownRight.
const glm::vec3 kSectionDirections[8] = {
    {0.0f, 0.0f, -1.0f},   {0.0f, 0.0f, 1.0f},   {-1.0f, 0.0f, 0.0f},  {1.0f, 0.0f, 0.0f},
    {-0.55f, 0.0f, -1.0f}, {0.55f, 0.0f, -1.0f}, {-0.55f, 0.0f, 1.0f}, {0.55f, 0.0f, 1.0f}};

float MenuBrightness()
{
    return ConfigManager::GetFloatVariable("menuBrightness");
}

void SetColor(const Qe::Shader& program, const glm::vec4& color)
{
    if (program.u_color.location != -1)
        OpenGL::Get().Uniform4fv(program.u_color.location, 1, glm::value_ptr(color));
}

// The radial scale-in: 0 at the timer's start, 1 from 200 ms on.
float RadialScale(int64_t elapsed)
{
    return float(std::clamp<int64_t>(elapsed, 0, 200)) * 0.005f;
}
} // namespace

void VirtualDisplay::DrawQuad(int32_t view, const glm::mat4& viewProjection, const glm::mat4& model,
                              const glm::vec2& size, float angle)
{
    Qe::FBO* target = GetFrameBuffer(view);
    if (!target || !m_panelProgram)
        return;
    auto& gl = OpenGL::Get();
    const Qe::Shader& program = *m_panelProgram;
    const glm::mat4 wvp = viewProjection * model;
    if (program.u_WVP.location != -1)
        gl.UniformMatrix4fv(program.u_WVP.location, 1, GL_FALSE, glm::value_ptr(wvp));
    target->BindColorTexture(0);
    if (m_sizeLocation != -1)
        gl.Uniform2f(m_sizeLocation, size.x, size.y);
    if (m_angleLocation != -1)
        gl.Uniform1f(m_angleLocation, angle);
    const int32_t uv = program.a_uv.location;
    if (uv != -1)
    {
        gl.EnableVertexAttribArray(GLuint(uv));
        gl.VertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 8, nullptr);
        if (gl.VertexAttribDivisor)
            gl.VertexAttribDivisor(GLuint(uv), 0);
    }
    gl.DrawElements(GL_TRIANGLES, m_indexCount, GL_UNSIGNED_INT, nullptr);
    Qe::RenderStatistics::Get().AddDrawCall();
    Qe::RenderStatistics::Get().AddTriangles(m_indexCount / 3);
    if (uv != -1)
        gl.DisableVertexAttribArray(GLuint(uv));
}

void VirtualDisplay::Draw(Qe::Camera* camera, bool menuOpen, bool noStencil)
{
    if (!camera || !m_panelProgram || !m_vertexBuffer)
        return;
    auto& gl = OpenGL::Get();
    Qe::VRWorldTransform* world = m_core ? m_core->GetVRWorldTransform() : nullptr;
    if (m_primary && m_secondary && world)
        m_wristBase = world->TransformPose(m_primary->GetOrientation(), m_primary->GetPosition());
    if (m_handle)
        m_panelFrame = m_handle->GetModelMatrix() * m_handleOffsetInverse;

    Qe::Shader& program = *m_panelProgram;
    program.Use();
    gl.Disable(GL_CULL_FACE);
    gl.Enable(GL_BLEND);
    gl.BlendEquation(GL_FUNC_ADD);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl.BindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indexBuffer);

    // The radial menus turn with their controller but not with its position.
    glm::mat4 rotation[2];
    for (int32_t i = 0; i < 2; ++i)
    {
        rotation[i] = m_radial[i].transform;
        rotation[i][3] = glm::vec4(0.0f);
        rotation[i] = rotation[i] * glm::rotate(glm::mat4(1.0f), glm::radians(90.0f),
                                                glm::vec3(1.0f, 0.0f, 0.0f));
    }

    const int64_t now = Now();
    m_fadeElapsed = now - m_fadeStart;
    const float fade =
        m_fadeElapsed > 500 || m_fadeElapsed < 0 ? 1.0f : 0.002f * float(m_fadeElapsed);

    if (m_curvedLocation != -1)
        gl.Uniform1i(m_curvedLocation, 0);
    if (!noStencil)
    {
        gl.StencilFunc(GL_ALWAYS, 1, 0xFF);
        gl.StencilMask(0xFF);
    }
    float b = MenuBrightness();
    SetColor(program, glm::vec4(b, b, b, 1.0f));

    const glm::mat4 viewProjection =
        camera->GetProjectionMatrix() * camera->GetViewProjectionMatrix();
    const float r = m_size.x;
    const float a = m_angleScale;
    auto setTextureUnit = [&]
    {
        if (program.u_texture.location != -1)
            gl.Uniform1i(program.u_texture.location, 0);
    };

    setTextureUnit();
    if (!m_hidden[kPrompt] && !m_promptResizing)
        DrawQuad(kPrompt, viewProjection, m_promptBase * m_promptOffset,
                 glm::vec2(r, m_promptHeight), 0.65f * a);
    if (!m_hidden[kViewerPodium])
        DrawQuad(kViewerPodium, viewProjection, m_panelFrame * m_placement[kViewerPodium],
                 glm::vec2(r, 0.15f), 0.8f * a);
    const bool anySideLocked = m_locked[kRightToolbar] || m_locked[kLeftToolbar] ||
                               m_locked[kRightToolMenu] || m_locked[kLeftToolMenu];
    if (!m_hidden[kToolList] && (menuOpen || anySideLocked))
        DrawQuad(kToolList, viewProjection, m_panelFrame * m_toolList, glm::vec2(r, 0.4f),
                 0.52f * a);

    if (!noStencil)
    {
        gl.StencilMask(0x00);
        gl.StencilFunc(GL_NOTEQUAL, 1, 0xFF);
    }
    b = MenuBrightness();
    SetColor(program, glm::vec4(b, b, b, fade));
    setTextureUnit();
    if (menuOpen && !m_hidden[kMainView])
        DrawQuad(kMainView, viewProjection, m_panelFrame, glm::vec2(r, m_size.y), a);
    if (menuOpen && !m_hidden[kNavigationBar])
        DrawQuad(kNavigationBar, viewProjection, m_panelFrame * m_placement[kNavigationBar],
                 glm::vec2(r, 0.12f), 0.612f * a);
    if (menuOpen || m_locked[kRightToolMenu] || m_locked[kRightToolbar])
    {
        if (!m_hidden[kRightToolMenu])
            DrawQuad(kRightToolMenu, viewProjection, m_panelFrame * m_placement[kRightToolMenu],
                     glm::vec2(r, 0.4f), 0.4f * a);
        if (!m_hidden[kRightToolbar])
            DrawQuad(kRightToolbar, viewProjection, m_panelFrame * m_placement[kRightToolbar],
                     glm::vec2(r, 0.08f), 0.4f * a);
    }
    if (menuOpen || m_locked[kLeftToolMenu] || m_locked[kLeftToolbar])
    {
        if (!m_hidden[kLeftToolMenu])
            DrawQuad(kLeftToolMenu, viewProjection, m_panelFrame * m_placement[kLeftToolMenu],
                     glm::vec2(r, 0.4f), 0.4f * a);
        if (!m_hidden[kLeftToolbar])
            DrawQuad(kLeftToolbar, viewProjection, m_panelFrame * m_placement[kLeftToolbar],
                     glm::vec2(r, 0.08f), 0.4f * a);
    }
    if (!m_hidden[kWristMenu] && m_primary && m_secondary)
    {
        b = MenuBrightness();
        SetColor(program, glm::vec4(b, b, b, 1.0f));
        DrawQuad(kWristMenu, viewProjection, m_wristBase * m_wristOffset, m_wristSize,
                 m_wristAngle);
    }

    if (m_curvedLocation != -1)
        gl.Uniform1i(m_curvedLocation, 1);
    if (!m_hidden[kSecondaryRadial] && m_secondary)
        DrawRadial(false, viewProjection, rotation[0]);
    if (!m_hidden[kPrimaryRadial] && m_primary)
        DrawRadial(true, viewProjection, rotation[1]);
    if (!m_hidden[kSecondaryMarkers] && m_secondary)
        DrawMarkers(false, rotation[0]);
    if (!m_hidden[kPrimaryMarkers] && m_primary)
        DrawMarkers(true, rotation[1]);

    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.Enable(GL_CULL_FACE);
    gl.Disable(GL_BLEND);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthMask(GL_TRUE);
    if (!noStencil)
    {
        gl.StencilMask(0xFF);
        gl.StencilFunc(GL_ALWAYS, 1, 0xFF);
    }
}

void VirtualDisplay::DrawRadial(bool primary, const glm::mat4& viewProjection, glm::mat4& rotation)
{
    RadialState& radial = m_radial[primary ? 1 : 0];
    radial.timerElapsed = Now() - radial.timerStart;
    const float s = RadialScale(radial.timerElapsed);
    rotation = rotation * glm::scale(glm::mat4(1.0f), glm::vec3(s));
    SetColor(*m_panelProgram, glm::vec4(1.0f));
    const glm::mat4 model =
        radial.transform * glm::scale(glm::mat4(1.0f), glm::vec3(0.65f * s)) * m_radialOffset;
    DrawQuad(primary ? kPrimaryRadial : kSecondaryRadial, viewProjection, model,
             glm::vec2(0.8f, 0.08f), 0.1f);

    PrimativeMeshRenderer* spheres = m_core ? m_core->GetInstancedMeshRenderer() : nullptr;
    if (!spheres)
        return;
    for (int32_t i = 0; i < 8; ++i)
    {
        if (!(radial.activeSections & (1 << i)))
            continue;
        const bool selected = i == radial.selected;
        const float k = selected ? 1.1f : 1.0f;
        const glm::vec4 position =
            rotation * glm::vec4(0.1f * kSectionDirections[i], 0.0f) + radial.transform[3];
        glm::mat4 instance(k * rotation[0], k * rotation[1], k * rotation[2], position);
        instance[3].w = 1.0f;
        spheres->AddInstance(instance, selected ? kSelectedMarkerColor : kMarkerColor);
    }
}

void VirtualDisplay::DrawMarkers(bool primary, glm::mat4& rotation)
{
    RadialState& radial = m_radial[primary ? 1 : 0];
    radial.timerElapsed = Now() - radial.timerStart;
    const float s = RadialScale(radial.timerElapsed);
    rotation = rotation * glm::scale(glm::mat4(1.0f), glm::vec3(s));
    PrimativeMeshRenderer* spheres = m_core ? m_core->GetInstancedMeshRenderer() : nullptr;
    if (!spheres)
        return;
    const int32_t chosen = radial.selected;
    for (int32_t i = 0; i < 8; ++i)
    {
        if (!(radial.activeSections & (1 << i)))
            continue;
        // The Up and Down markers also stand for the diagonal sections beside them.
        const bool selected = i == chosen || (i == 0 && (chosen == 4 || chosen == 5)) ||
                              (i == 1 && (chosen == 6 || chosen == 7));
        const float k = selected ? (primary ? 1.25f : 1.1f) : 1.0f;
        const glm::vec4 position =
            rotation * glm::vec4(0.1f * kSectionDirections[i], 0.0f) + radial.transform[3];
        glm::mat4 instance(k * rotation[0], k * rotation[1], k * rotation[2], position);
        instance[3].w = 1.0f;
        spheres->AddInstance(instance, selected ? kSelectedMarkerColor : kMarkerColor);
    }
}

void VirtualDisplay::DrawCursor(int32_t view)
{
    Qe::FBO* target = GetFrameBuffer(view);
    if (!target || !m_spriteProgram || !m_quad)
        return;
    int width = 0, height = 0;
    target->GetSize(width, height);
    if (width <= 0 || height <= 0)
        return;
    auto& gl = OpenGL::Get();
    for (int32_t hand = 0; hand < 2; ++hand)
    {
        if (m_cursorHidden[Slot(view, hand)])
            continue;
        Qe::Shader& program = *m_spriteProgram;
        program.Use();
        if (m_laserPointer)
            m_laserPointer->Bind(0);
        const glm::vec2 at = m_cursor[Slot(view, hand)];
        const glm::mat3 local(glm::vec3(20.0f / float(width), 0.0f, 0.0f),
                              glm::vec3(0.0f, 20.0f / float(height), 0.0f), glm::vec3(at, 1.0f));
        if (program.u_local2dTransform.location != -1)
            gl.UniformMatrix3fv(program.u_local2dTransform.location, 1, GL_FALSE,
                                glm::value_ptr(local));
        const glm::mat4 identity(1.0f);
        if (program.u_WVP.location != -1)
            gl.UniformMatrix4fv(program.u_WVP.location, 1, GL_FALSE, glm::value_ptr(identity));
        SetColor(program, glm::vec4(1.0f));
        if (program.u_texture.location != -1)
            gl.Uniform1i(program.u_texture.location, 0);
        if (program.u_focus.location != -1)
            gl.Uniform1f(program.u_focus.location, 0.0f);
        m_quad->Draw(&program);
    }
}
