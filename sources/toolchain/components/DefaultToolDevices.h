#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolchainComponent.h"

// Which hand controllers a tool's components can reach: the primary and secondary ones the
// back end reports, and a main and an other controller filled from its device list when it
// reports fewer by hand than it tracks. The tool chain refreshes it on every change.
class VE_API DefaultToolDevices : public ToolchainComponent
{
public:
    explicit DefaultToolDevices(Tool* tool) : ToolchainComponent(tool) {}
    static int GetTypeIndex() { return TypeIndexOf<DefaultToolDevices>(); }

    bool IsHidden() override { return false; }
    bool IsDisabled() override { return false; }

    // The reported controller, else the one taken from the list.
    virtual Qe::VR::IControllerPtr GetSecondaryController() const;
    virtual Qe::VR::IControllerPtr GetPrimaryController() const;
    virtual Qe::VR::IControllerPtr GetMainController() const { return m_mainController; }
    virtual Qe::VR::IControllerPtr GetOtherController() const { return m_otherController; }
    virtual void SetControllers(const Qe::VR::IControllerList& devices,
                                Qe::VR::IControllerPtr secondary, Qe::VR::IControllerPtr primary);
    virtual bool HasOtherController() const { return m_otherController != nullptr; }
    // The main controller is the primary-hand one.
    virtual bool IsMainPrimary() const { return true; }

private:
    Qe::VR::IControllerPtr m_secondaryController;
    Qe::VR::IControllerPtr m_primaryController;
    Qe::VR::IControllerPtr m_mainController;
    Qe::VR::IControllerPtr m_otherController;
    Qe::VR::IControllerList m_controllers;
};
