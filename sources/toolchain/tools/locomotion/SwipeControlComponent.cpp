#include "toolchain/tools/locomotion/SwipeControlComponent.h"

#include "qeframework/qevr/IVR.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/locomotion/SwipeMovers.h"

namespace
{
bool HasThumbstick(int32_t deviceType)
{
    return deviceType == Qe::VR::OculusHeadset || deviceType == Qe::VR::WindowsMixedRealityReverb;
}
} // namespace

SwipeControlComponent::SwipeControlComponent(Tool* tool)
    : SwipeControl(tool), m_thumbstickMover(std::make_shared<ThumbstickMover>(tool)),
      m_touchpadMover(std::make_shared<TouchpadMover>(tool))
{
}

SwipeControlComponent::~SwipeControlComponent() = default;

bool SwipeControlComponent::OnButtonPress(Qe::VR::IControllerPtr device,
                                          Qe::VR::IControllerPtr other, int32_t button)
{
    return m_current && m_current->OnButtonPress(std::move(device), std::move(other), button);
}

bool SwipeControlComponent::OnButtonUnpress(Qe::VR::IControllerPtr device,
                                            Qe::VR::IControllerPtr other, int32_t button)
{
    return m_current && m_current->OnButtonUnpress(std::move(device), std::move(other), button);
}

bool SwipeControlComponent::OnButtonTouch(Qe::VR::IControllerPtr device,
                                          Qe::VR::IControllerPtr other, int32_t button)
{
    return m_current && m_current->OnButtonTouch(std::move(device), std::move(other), button);
}

bool SwipeControlComponent::OnButtonUntouch(Qe::VR::IControllerPtr device,
                                            Qe::VR::IControllerPtr other, int32_t button)
{
    return m_current && m_current->OnButtonUntouch(std::move(device), std::move(other), button);
}

void SwipeControlComponent::Update(float seconds)
{
    ToolchainHost* host = m_tool->GetHost();
    if (!host->ShouldUseVirtualDisplay())
        return;
    Qe::VR::IVR* vr = host->GetVR();
    const int32_t type = vr ? vr->GetDeviceType() : int32_t(Qe::VR::NoHeadset);
    if (type != m_controllerType)
    {
        m_controllerType = type;
        m_current = HasThumbstick(type) ? std::shared_ptr<SwipeMover>(m_thumbstickMover)
                                        : std::shared_ptr<SwipeMover>(m_touchpadMover);
    }
    m_current->Update(seconds);
}

bool SwipeControlComponent::UsesThumbstick() const
{
    return m_current && m_current->UsesThumbstick();
}

void SwipeControlComponent::CancelMovement()
{
    if (m_current)
        m_current->CancelMovement();
}
