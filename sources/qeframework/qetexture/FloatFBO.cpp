#include "qeframework/qetexture/FloatFBO.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"

namespace Qe
{
namespace
{
bool Generated(uint32_t name)
{
    return name != 0 && name != ~0u;
}
} // namespace

FloatFBO::~FloatFBO()
{
    auto& gl = OpenGL::Get();
    if (Generated(m_framebuffer))
    {
        if (gl.IsFramebuffer(m_framebuffer))
        {
            gl.DeleteFramebuffers(1, &m_framebuffer);
        }
        m_framebuffer = 0;
    }
    if (Generated(m_texture) && gl.IsTexture(m_texture))
    {
        gl.DeleteTextures(1, &m_texture);
        m_texture = ~0u;
    }
}

int FloatFBO::Init(int width, int height)
{
    auto& gl = OpenGL::Get();
    if (gl.IsFramebuffer(m_framebuffer))
    {
        gl.DeleteFramebuffers(1, &m_framebuffer);
        m_framebuffer = 0;
    }
    if (gl.IsTexture(m_texture))
    {
        gl.DeleteTextures(1, &m_texture);
        m_texture = ~0u;
    }

    m_width = width;
    m_height = height;
    gl.GenFramebuffers(1, &m_framebuffer);
    gl.GenTextures(1, &m_texture);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, m_texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);

    gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_texture, 0);
    gl.BindTexture(GL_TEXTURE_2D, 0);

    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        VE_LOG_ERROR("FAILED to init float point buffer");
        return 1;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return 0;
}

void FloatFBO::Resize(int width, int height)
{
    if (width == m_width && height == m_height)
    {
        return;
    }
    const SavedBinding saved = FinishAndSave();
    Init(width, height);
    Restore(saved);
}

void FloatFBO::BindTexture(int unit)
{
    auto& gl = OpenGL::Get();
    gl.ActiveTexture(GL_TEXTURE0 + unit);
    gl.BindTexture(GL_TEXTURE_2D, m_texture);
}
} // namespace Qe
