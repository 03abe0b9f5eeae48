#include "qeframework/qetexture/FBO.h"

#include "logging/Print.h"
#include "qeframework/qegl/OpenGL.h"

#include <algorithm>

namespace Qe
{
namespace
{
// Samples of the multisampled form, unless the driver offers fewer.
constexpr GLint kSamples = 16;

// Every attachment of a multisampled framebuffer must have the same sample count, so
// the count is the least that each kind of attachment allows.
GLint SampleCount(bool depthTexture)
{
    auto& gl = OpenGL::Get();
    GLint colour = 0;
    GLint depth = 0;
    GLint renderbuffer = 0;
    gl.GetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &colour);
    gl.GetIntegerv(depthTexture ? GL_MAX_DEPTH_TEXTURE_SAMPLES : GL_MAX_SAMPLES,
                   depthTexture ? &depth : &renderbuffer);
    const GLint limit = depthTexture ? std::min(colour, depth) : std::min(colour, renderbuffer);
    return std::max(1, std::min(kSamples, limit));
}

// The multisampled form reports an incomplete-multisample status as unknown.
void LogIncomplete(GLenum status, bool multisampleKnown)
{
    if (status == GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT)
    {
        Print(LogLevel::Error, "INCOMPLETE_ATTACHMENT");
    }
    else if (status == GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT)
    {
        Print(LogLevel::Error, "MISSING_ATTACHMENT");
    }
    else if (status == GL_FRAMEBUFFER_UNSUPPORTED)
    {
        Print(LogLevel::Error, "UNSUPPORTED");
    }
    else if (status == GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE && multisampleKnown)
    {
        Print(LogLevel::Error, "INCOMPLETE_MULTISAMPLE");
    }
    else
    {
        Print(LogLevel::Error, "UKNOWN");
    }
    VE_PRINT_LOCATION();
}

void SetSampling(GLint filter)
{
    auto& gl = OpenGL::Get();
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
}
} // namespace

FBO::~FBO()
{
    // Names that were never generated need no GL call, so an unused target can go
    // without a context.
    auto& gl = OpenGL::Get();
    if (m_framebuffer != kNoName && m_framebuffer != 0)
    {
        if (gl.IsFramebuffer(m_framebuffer))
        {
            gl.DeleteFramebuffers(1, &m_framebuffer);
        }
        m_framebuffer = 0;
    }
    if (m_depthRenderbuffer != 0)
    {
        gl.DeleteRenderbuffers(1, &m_depthRenderbuffer);
        m_depthRenderbuffer = 0;
    }
}

void FBO::Store(int width, int height, bool withDepth, bool linear, bool withAlpha, bool sRGB)
{
    m_width = width;
    m_height = height;
    m_withDepth = withDepth;
    m_linear = linear;
    m_withAlpha = withAlpha;
    m_sRGB = sRGB;
}

void FBO::CreateMissing()
{
    if (m_framebuffer == kNoName)
    {
        GLuint name = 0;
        OpenGL::Get().GenFramebuffers(1, &name);
        m_framebuffer = name;
    }
    if (!m_colorTexture)
    {
        m_colorTexture = Texture::Create();
    }
    if (!m_depthTexture && m_withDepth)
    {
        m_depthTexture = Texture::Create();
    }
}

unsigned FBO::ColorInternalFormat() const
{
    if (m_withAlpha)
    {
        return m_sRGB ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    }
    return m_sRGB ? GL_SRGB8 : GL_RGB8;
}

// Both drop helpers expect this framebuffer to be bound.
void FBO::DropDepthTexture()
{
    if (m_depthTexture)
    {
        OpenGL::Get().FramebufferTexture(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        m_depthTexture.reset();
    }
}

void FBO::DropDepthRenderbuffer()
{
    if (m_depthRenderbuffer != 0)
    {
        auto& gl = OpenGL::Get();
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.DeleteRenderbuffers(1, &m_depthRenderbuffer);
        m_depthRenderbuffer = 0;
    }
}

int FBO::Init(int width, int height, bool withDepth, bool linear, bool withAlpha, bool sRGB)
{
    auto& gl = OpenGL::Get();
    Store(width, height, withDepth, linear, withAlpha, sRGB);
    CreateMissing();

    m_colorTexture->Bind(0);
    gl.TexImage2D(GL_TEXTURE_2D, 0, ColorInternalFormat(), width, height, 0,
                  withAlpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    SetSampling(linear ? GL_LINEAR : GL_NEAREST);

    if (withDepth)
    {
        m_depthTexture->Bind(0);
        if (m_depthStencil)
        {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL,
                          GL_UNSIGNED_INT_24_8, nullptr);
        }
        else
        {
            gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, width, height, 0,
                          GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        }
        SetSampling(GL_NEAREST);
    }

    gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    DropDepthRenderbuffer();
    if (!withDepth)
    {
        DropDepthTexture();
    }
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                            m_colorTexture->GetId(), 0);
    if (withDepth)
    {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER,
                                m_depthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                GL_TEXTURE_2D, m_depthTexture->GetId(), 0);
    }

    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        LogIncomplete(status, true);
        return -1;
    }
    m_colorTexture->Unbind();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return 0;
}

int FBO::InitWithDepthRenderbuffer(int width, int height, bool withDepth, bool linear,
                                   bool withAlpha, bool sRGB)
{
    auto& gl = OpenGL::Get();
    Store(width, height, withDepth, linear, withAlpha, sRGB);
    CreateMissing();
    const GLint samples = SampleCount(withDepth);

    m_colorTexture->BindMultisample(0);
    gl.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples, ColorInternalFormat(), width,
                             height, GL_TRUE);
    if (withDepth)
    {
        m_depthTexture->BindMultisample(0);
        gl.TexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, samples,
                                 m_depthStencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT, width,
                                 height, GL_TRUE);
    }

    gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    if (withDepth)
    {
        DropDepthRenderbuffer();
    }
    else
    {
        // Without a depth texture the target still gets depth and stencil, in a
        // renderbuffer of its own that lives as long as the target.
        DropDepthTexture();
        if (m_depthRenderbuffer == 0)
        {
            gl.GenRenderbuffers(1, &m_depthRenderbuffer);
        }
        gl.BindRenderbuffer(GL_RENDERBUFFER, m_depthRenderbuffer);
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, width,
                                          height);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                   m_depthRenderbuffer);
    }
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE,
                            m_colorTexture->GetId(), 0);
    if (withDepth)
    {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER,
                                m_depthStencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                GL_TEXTURE_2D_MULTISAMPLE, m_depthTexture->GetId(), 0);
    }

    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        LogIncomplete(status, false);
        return -1;
    }
    m_colorTexture->UnbindMultisample();
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return 0;
}

FBO::SavedBinding FBO::FinishAndSave()
{
    auto& gl = OpenGL::Get();
    gl.Flush();
    gl.Finish();
    SavedBinding saved;
    gl.GetIntegerv(GL_FRAMEBUFFER_BINDING, &saved.framebuffer);
    gl.GetIntegerv(GL_VIEWPORT, saved.viewport);
    return saved;
}

void FBO::Restore(const SavedBinding& saved)
{
    auto& gl = OpenGL::Get();
    gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved.framebuffer));
    gl.Viewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
}

void FBO::Resize(int width, int height)
{
    if (width == m_width && height == m_height)
    {
        return;
    }
    const SavedBinding saved = FinishAndSave();
    m_width = width;
    m_height = height;
    Init(width, height, m_withDepth, m_linear, m_withAlpha, m_sRGB);
    Restore(saved);
}

void FBO::ResizeWithDepthRenderbuffer(int width, int height)
{
    if (width == m_width && height == m_height)
    {
        return;
    }
    const SavedBinding saved = FinishAndSave();
    m_width = width;
    m_height = height;
    InitWithDepthRenderbuffer(width, height, true, m_linear, m_withAlpha, m_sRGB);
    Restore(saved);
}

void FBO::Rebuild(bool multisampled)
{
    auto& gl = OpenGL::Get();
    SavedBinding saved = FinishAndSave();

    // The replaced framebuffer and its depth renderbuffer are deleted, not left behind
    // each time the eye targets are made anew.
    const GLuint old = m_framebuffer;
    if (old != kNoName && old != 0 && gl.IsFramebuffer(old))
    {
        gl.DeleteFramebuffers(1, &old);
    }
    if (m_depthRenderbuffer != 0)
    {
        gl.DeleteRenderbuffers(1, &m_depthRenderbuffer);
        m_depthRenderbuffer = 0;
    }
    GLuint name = 0;
    gl.GenFramebuffers(1, &name);
    m_framebuffer = name;
    m_colorTexture = Texture::Create();
    m_depthTexture = m_withDepth ? Texture::Create() : nullptr;

    if (multisampled)
    {
        InitWithDepthRenderbuffer(m_width, m_height, m_withDepth, m_linear, m_withAlpha, m_sRGB);
    }
    else
    {
        Init(m_width, m_height, m_withDepth, m_linear, m_withAlpha, m_sRGB);
    }
    // A caller that had the old target bound gets the new one.
    if (static_cast<GLuint>(saved.framebuffer) == old)
    {
        saved.framebuffer = static_cast<int>(m_framebuffer);
    }
    Restore(saved);
}

void FBO::SetColorTexture(const TexturePtr& texture)
{
    auto& gl = OpenGL::Get();
    m_colorTexture = texture;
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                            texture ? texture->GetId() : 0, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void FBO::BindColorTexture(int unit)
{
    if (m_colorTexture)
    {
        m_colorTexture->Bind(unit);
    }
}

void FBO::Bind()
{
    OpenGL::Get().BindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
}

void FBO::BindForRead()
{
    OpenGL::Get().BindFramebuffer(GL_READ_FRAMEBUFFER, m_framebuffer);
}

void FBO::BindForDraw()
{
    OpenGL::Get().BindFramebuffer(GL_DRAW_FRAMEBUFFER, m_framebuffer);
}

void FBO::Unbind()
{
    OpenGL::Get().BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void FBO::GetSize(int& width, int& height) const
{
    width = m_width;
    height = m_height;
}
} // namespace Qe
