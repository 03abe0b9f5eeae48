#pragma once
#include "qeframework/qevr/IControllerListener.h"

#include <memory>

class Core;
class UsageReporter;
namespace Qe
{
class Camera;
}

// Stand-in: the hand-held tools of both hands, shared by the menus, the screen
// saver and the learning modules. Has no tools: controller events reach it and change
// nothing.
class Toolchain : public std::enable_shared_from_this<Toolchain>, public Qe::VR::IControllerListener
{
public:
    void OnButtonPress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t) override {}
    void OnButtonUnpress(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t) override {}
    void OnButtonTouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t) override {}
    void OnButtonUntouch(Qe::VR::IControllerPtr, Qe::VR::IControllerPtr, int32_t) override {}
    void OnControllersChanged(const Qe::VR::IControllerList& devices, Qe::VR::IControllerPtr,
                              Qe::VR::IControllerPtr) override
    {
        m_deviceCount = int(devices.size());
    }
    int GetDeviceCount() const { return m_deviceCount; }

    explicit Toolchain(Core* /*core*/) {}
    // Builds the tools through the tool factory.
    void Init() {}
    void SetUsageReporter(UsageReporter* reporter) { m_usageReporter = reporter; }
    UsageReporter* GetUsageReporter() const { return m_usageReporter; }
    void PreUpdate() {}
    void Update(float /*dt*/) {}
    void DrawTools(const Qe::Camera* /*camera*/) {}
    void DrawScene(const Qe::Camera* /*camera*/) {}

private:
    int m_deviceCount = 0;
    UsageReporter* m_usageReporter = nullptr;
};
