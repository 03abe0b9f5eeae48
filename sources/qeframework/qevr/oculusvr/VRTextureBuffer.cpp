#include "qeframework/qevr/oculusvr/VRTextureBuffer.h"

#include "logging/Print.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qegl/OpenGL.h"

namespace Qe::VR
{
using namespace Platform;

VRTextureBuffer::VRTextureBuffer(std::shared_ptr<OculusRuntime> runtime, OculusSession session,
                                 OculusSizei size)
    : m_runtime(std::move(runtime)), m_session(session), m_size(size)
{
    VEASSERT(m_session, "m_session");
    if (!m_session || size.w <= 0 || size.h <= 0)
    {
        return;
    }
    OculusTextureSwapChainDesc desc;
    desc.type = OculusTextureType::Texture2D;
    desc.format = OculusTextureFormat::R8G8B8A8_UNORM_SRGB;
    desc.arraySize = 1;
    desc.width = size.w;
    desc.height = size.h;
    desc.mipLevels = 1;
    desc.sampleCount = 1;
    desc.staticImage = false;
    if (OculusFailed(m_runtime->ovr_CreateTextureSwapChainGL(m_session, desc, m_swapChain)) ||
        !m_swapChain)
    {
        m_swapChain = nullptr;
        return;
    }
    int32_t length = 0;
    if (OculusFailed(m_runtime->ovr_GetTextureSwapChainLength(m_session, m_swapChain, length)) ||
        length <= 0 || length > kMaxImages)
    {
        VE_LOG_ERROR("The Oculus runtime made a swap chain of %d images", length);
        Release();
        return;
    }

    auto& gl = OpenGL::Get();
    for (int32_t i = 0; i < length; ++i)
    {
        uint32_t image = 0;
        if (OculusFailed(
                m_runtime->ovr_GetTextureSwapChainBufferGL(m_session, m_swapChain, i, image)) ||
            image == 0)
        {
            VE_LOG_ERROR("The Oculus runtime gave no texture for swap-chain image %d", i);
            Release();
            return;
        }
        gl.BindTexture(GL_TEXTURE_2D, image);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        const GLenum error = gl.GetError();
        if (error != GL_NO_ERROR)
        {
            Print(LogLevel::Info, "GL Error: %d\n", int(error));
        }

        uint32_t depth = 0;
        gl.GenTextures(1, &depth);
        gl.BindTexture(GL_TEXTURE_2D, depth);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, size.w, size.h, 0, GL_DEPTH_STENCIL,
                      GL_UNSIGNED_INT_24_8, nullptr);
        m_depthTextures.push_back(depth);

        uint32_t framebuffer = 0;
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, image, 0);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth,
                                0);
        m_framebuffers.push_back(framebuffer);
    }
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

VRTextureBuffer::~VRTextureBuffer()
{
    Release();
}

void VRTextureBuffer::Release()
{
    if (m_swapChain)
    {
        m_runtime->ovr_DestroyTextureSwapChain(m_session, m_swapChain);
        m_swapChain = nullptr;
    }
    auto& gl = OpenGL::Get();
    if (!m_framebuffers.empty())
    {
        gl.DeleteFramebuffers(GLsizei(m_framebuffers.size()), m_framebuffers.data());
        m_framebuffers.clear();
    }
    if (!m_depthTextures.empty())
    {
        gl.DeleteTextures(GLsizei(m_depthTextures.size()), m_depthTextures.data());
        m_depthTextures.clear();
    }
}

int32_t VRTextureBuffer::CurrentIndex() const
{
    int32_t index = 0;
    if (OculusFailed(
            m_runtime->ovr_GetTextureSwapChainCurrentIndex(m_session, m_swapChain, index)) ||
        index < 0 || index >= int32_t(m_framebuffers.size()))
    {
        return 0;
    }
    return index;
}

uint32_t VRTextureBuffer::GetDepthTexture() const
{
    return HasImages() ? m_depthTextures[size_t(CurrentIndex())] : 0;
}

void VRTextureBuffer::SetAndClearRenderSurface()
{
    if (!HasImages())
    {
        return;
    }
    auto& gl = OpenGL::Get();
    gl.BindFramebuffer(GL_FRAMEBUFFER, m_framebuffers[size_t(CurrentIndex())]);
    gl.Viewport(0, 0, m_size.w, m_size.h);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void VRTextureBuffer::Commit()
{
    if (HasImages())
    {
        m_runtime->ovr_CommitTextureSwapChain(m_session, m_swapChain);
    }
}
} // namespace Qe::VR
