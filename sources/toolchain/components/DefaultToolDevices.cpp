#include "toolchain/components/DefaultToolDevices.h"

Qe::VR::IControllerPtr DefaultToolDevices::GetSecondaryController() const
{
    return m_secondaryController ? m_secondaryController : m_otherController;
}

Qe::VR::IControllerPtr DefaultToolDevices::GetPrimaryController() const
{
    return m_primaryController ? m_primaryController : m_mainController;
}

void DefaultToolDevices::SetControllers(const Qe::VR::IControllerList& devices,
                                        Qe::VR::IControllerPtr secondary,
                                        Qe::VR::IControllerPtr primary)
{
    if (&devices != &m_controllers)
        m_controllers = devices;
    m_secondaryController = secondary;
    m_primaryController = primary;
    if (IsMainPrimary())
    {
        m_mainController = std::move(primary);
        m_otherController = std::move(secondary);
    }
    else
    {
        m_mainController = std::move(secondary);
        m_otherController = std::move(primary);
    }
    for (const Qe::VR::IControllerPtr& device : m_controllers)
    {
        if (!device || device->GetDeviceClass() != Qe::VR::IController::HandController)
            continue;
        if (!m_mainController && device != m_otherController)
            m_mainController = device;
        else if (!m_otherController && device != m_mainController)
            m_otherController = device;
    }
}
