#include "qeframework/qevr/vivevr/detail/OpenVRContext.h"

namespace Qe::VR::Detail
{
using namespace Platform;

OpenVRContext::OpenVRContext(std::shared_ptr<OpenVRRuntime> runtime) : m_runtime(std::move(runtime))
{
}

OpenVRInitError OpenVRContext::Initialise()
{
    OpenVRInitError error = kOpenVRInitNone;
    m_token = m_runtime->VR_InitInternal2(error, OpenVRApplicationType::Scene, nullptr);
    m_system = nullptr;
    m_compositor = nullptr;
    if (error != kOpenVRInitNone)
    {
        return error;
    }
    if (!m_runtime->VR_IsInterfaceVersionValid(kOpenVRSystemVersion))
    {
        m_runtime->VR_ShutdownInternal();
        return kOpenVRInitInterfaceNotFound;
    }
    m_initialised = true;
    m_system = m_runtime->GetSystemInterface(kOpenVRSystemVersion, error);
    if (!m_system)
    {
        Shutdown();
        return error != kOpenVRInitNone ? error : kOpenVRInitInterfaceNotFound;
    }
    return kOpenVRInitNone;
}

void OpenVRContext::Shutdown()
{
    if (m_initialised)
    {
        m_runtime->VR_ShutdownInternal();
    }
    m_initialised = false;
    m_system = nullptr;
    m_compositor = nullptr;
}

void OpenVRContext::Refresh()
{
    const uint32_t token = m_runtime->VR_GetInitToken();
    if (token != m_token)
    {
        m_token = token;
        m_system = nullptr;
        m_compositor = nullptr;
    }
}

OpenVRSystem* OpenVRContext::System()
{
    if (!m_initialised)
    {
        return nullptr;
    }
    Refresh();
    if (!m_system)
    {
        OpenVRInitError error = kOpenVRInitNone;
        m_system = m_runtime->GetSystemInterface(kOpenVRSystemVersion, error);
    }
    return m_system;
}

OpenVRCompositor* OpenVRContext::Compositor()
{
    if (!m_initialised)
    {
        return nullptr;
    }
    Refresh();
    if (!m_compositor)
    {
        OpenVRInitError error = kOpenVRInitNone;
        m_compositor = m_runtime->GetCompositorInterface(kOpenVRCompositorVersion, error);
    }
    return m_compositor;
}
} // namespace Qe::VR::Detail
