#include "qeframework/qevr/desktopvr/DesktopVRBase.h"

#include "configsettings/ConfigManager.h"
#include "qeframework/qegl/OpenGL.h"
#include "qeframework/qevr/desktopvr/DesktopController.h"

#include <memory>

namespace Qe::VR
{
namespace
{
bool MsaaSetting()
{
    return ConfigManager::GetBoolVariable("MSAA");
}
} // namespace

DesktopVRBase::DesktopVRBase()
{
    m_framebuffer.SetSRGB(true);
    m_framebuffer.SetDepthStencil(true);
}

DesktopVRBase::~DesktopVRBase() = default;

bool DesktopVRBase::Init(int32_t windowWidth, int32_t windowHeight)
{
    m_sizes.m_framebufferWidth = windowWidth;
    m_sizes.m_framebufferHeight = windowHeight;
    m_sizes.m_windowWidth = windowWidth;
    m_sizes.m_windowHeight = windowHeight;
    m_controllersCreated = false;
    m_multisampled = MsaaSetting();
    return true;
}

bool DesktopVRBase::HasFramebuffer() const
{
    return m_framebuffer.GetColorTexture() != nullptr;
}

bool DesktopVRBase::Create(int32_t width, int32_t height)
{
    if (m_multisampled)
    {
        return m_framebuffer.InitWithDepthRenderbuffer(width, height, true, true, true, true) == 0;
    }
    return m_framebuffer.Init(width, height, true, true, true, true) == 0;
}

bool DesktopVRBase::CreateRenderTargets()
{
    const int32_t width = m_sizes.m_framebufferWidth;
    const int32_t height = m_sizes.m_framebufferHeight;
    if (width <= 0 || height <= 0)
    {
        // The window has no size yet; the first real size creates the target.
        return false;
    }
    const bool msaa = MsaaSetting();
    if (HasFramebuffer())
    {
        // A texture keeps the kind it was made as, so a change of kind needs new ones.
        if (msaa != m_multisampled)
        {
            m_framebuffer.Rebuild(msaa);
            m_multisampled = msaa;
        }
        SetScreenBufferSizes(m_sizes);
        return true;
    }
    m_multisampled = msaa;
    return Create(width, height);
}

uint32_t DesktopVRBase::GetEyeDepthTexture(int32_t /*eye*/)
{
    if (!m_framebuffer.GetDepthTexture())
    {
        CreateRenderTargets();
    }
    const TexturePtr& depth = m_framebuffer.GetDepthTexture();
    return depth ? depth->GetId() : 0;
}

void DesktopVRBase::SetScreenBufferSizes(const ScreenBufferSizes& sizes)
{
    m_sizes = sizes;
    const int32_t width = sizes.m_framebufferWidth;
    const int32_t height = sizes.m_framebufferHeight;
    if (width <= 0 || height <= 0)
    {
        return;
    }
    if (!HasFramebuffer())
    {
        Create(width, height);
    }
    else if (m_multisampled)
    {
        m_framebuffer.ResizeWithDepthRenderbuffer(width, height);
    }
    else
    {
        m_framebuffer.Resize(width, height);
    }
}

void DesktopVRBase::RefreshMultisampling()
{
    const bool msaa = MsaaSetting();
    if (msaa == m_multisampled)
    {
        return;
    }
    if (HasFramebuffer())
    {
        m_framebuffer.Rebuild(msaa);
    }
    m_multisampled = msaa;
}

bool DesktopVRBase::IsMultisampled()
{
    return MsaaSetting();
}

void DesktopVRBase::BindRenderTarget()
{
    if (HasFramebuffer())
    {
        m_framebuffer.Bind();
    }
}

void DesktopVRBase::PollEvents(IControllerListener* listener)
{
    if (m_controllersCreated || !listener)
    {
        return;
    }
    m_controllersCreated = true;
    auto right = std::make_shared<DesktopController>("right_controller", 1);
    auto left = std::make_shared<DesktopController>("left_controller", 0);
    listener->OnControllersChanged(m_devices, right, left);
}

void DesktopVRBase::GetFramebufferSize(int32_t& width, int32_t& height) const
{
    width = 0;
    height = 0;
    if (HasFramebuffer())
    {
        m_framebuffer.GetSize(width, height);
    }
}

void DesktopVRBase::BlitToWindow(int32_t scale)
{
    if (!HasFramebuffer())
    {
        return;
    }
    int32_t width = 0;
    int32_t height = 0;
    GetFramebufferSize(width, height);
    auto& gl = OpenGL::Get();
    m_framebuffer.BindForRead();
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.BlitFramebuffer(0, 0, width * scale, height * scale, 0, 0, width * scale, height * scale,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}
} // namespace Qe::VR
