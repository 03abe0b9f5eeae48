#pragma once
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qeshader/Shader.h"
#include "qeframework/qetextengine/TextEngine.h"

#include <glm/glm.hpp>

// The GL and text-engine state a label render changes, taken when made and put back when
// destroyed, so that the frame around the render draws and measures as before: culling,
// blending with its equation and factors, the viewport, the clear colour, the framebuffer
// bindings, the texture of unit 0 and the active unit, the program, and the text engine's
// target size and resolution.
class LabelRenderState
{
public:
    LabelRenderState()
    {
        auto& gl = OpenGL::Get();
        m_cull = gl.IsEnabled(GL_CULL_FACE);
        m_blend = gl.IsEnabled(GL_BLEND);
        gl.GetIntegerv(GL_BLEND_EQUATION_RGB, &m_equationRgb);
        gl.GetIntegerv(GL_BLEND_EQUATION_ALPHA, &m_equationAlpha);
        gl.GetIntegerv(GL_BLEND_SRC_RGB, &m_srcRgb);
        gl.GetIntegerv(GL_BLEND_DST_RGB, &m_dstRgb);
        gl.GetIntegerv(GL_BLEND_SRC_ALPHA, &m_srcAlpha);
        gl.GetIntegerv(GL_BLEND_DST_ALPHA, &m_dstAlpha);
        gl.GetIntegerv(GL_VIEWPORT, m_viewport);
        gl.GetFloatv(GL_COLOR_CLEAR_VALUE, m_clear);
        gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_drawFramebuffer);
        gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_readFramebuffer);
        gl.GetIntegerv(GL_ACTIVE_TEXTURE, &m_activeTexture);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &m_texture0);
        gl.ActiveTexture(GLenum(m_activeTexture));
        gl.GetIntegerv(GL_CURRENT_PROGRAM, &m_program);
        TextEngine& engine = TextEngine::Instance();
        m_dpi = engine.GetDPI();
        m_textViewport = engine.GetViewportSize();
    }
    ~LabelRenderState()
    {
        auto& gl = OpenGL::Get();
        m_cull ? gl.Enable(GL_CULL_FACE) : gl.Disable(GL_CULL_FACE);
        m_blend ? gl.Enable(GL_BLEND) : gl.Disable(GL_BLEND);
        gl.BlendEquationSeparate(GLenum(m_equationRgb), GLenum(m_equationAlpha));
        gl.BlendFuncSeparate(GLenum(m_srcRgb), GLenum(m_dstRgb), GLenum(m_srcAlpha),
                             GLenum(m_dstAlpha));
        gl.Viewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        gl.ClearColor(m_clear[0], m_clear[1], m_clear[2], m_clear[3]);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(m_drawFramebuffer));
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(m_readFramebuffer));
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, GLuint(m_texture0));
        gl.ActiveTexture(GLenum(m_activeTexture));
        gl.UseProgram(GLuint(m_program));
        // The shader's record of the current program no longer holds: the next Use binds.
        Qe::Shader::ResetCurrentProgram();
        TextEngine& engine = TextEngine::Instance();
        engine.SetDPI(m_dpi.x, m_dpi.y);
        engine.SetViewportSize(m_textViewport);
    }
    LabelRenderState(const LabelRenderState&) = delete;
    LabelRenderState& operator=(const LabelRenderState&) = delete;

private:
    GLboolean m_cull = GL_FALSE;
    GLboolean m_blend = GL_FALSE;
    GLint m_equationRgb = GL_FUNC_ADD;
    GLint m_equationAlpha = GL_FUNC_ADD;
    GLint m_srcRgb = GL_ONE;
    GLint m_dstRgb = GL_ZERO;
    GLint m_srcAlpha = GL_ONE;
    GLint m_dstAlpha = GL_ZERO;
    GLint m_viewport[4] = {0, 0, 0, 0};
    GLfloat m_clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLint m_drawFramebuffer = 0;
    GLint m_readFramebuffer = 0;
    GLint m_activeTexture = GL_TEXTURE0;
    GLint m_texture0 = 0;
    GLint m_program = 0;
    glm::ivec2 m_dpi{72, 72};
    glm::ivec2 m_textViewport{0, 0};
};
