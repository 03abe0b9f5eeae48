#include "platform/OpenVRRuntime.h"

#include "platform/InstallableSeam.h"

namespace Platform
{
namespace
{
// No OpenVR runtime exists for this platform: nothing starts, and the reason says why.
class UnavailableOpenVRRuntime final : public OpenVRRuntime
{
public:
    uint32_t VR_InitInternal2(OpenVRInitError& error, OpenVRApplicationType /*type*/,
                              const char* /*startupInfo*/) override
    {
        error = kOpenVRInitInstallationNotFound;
        return 0;
    }
    bool VR_IsInterfaceVersionValid(const char* /*version*/) override { return false; }
    OpenVRSystem* GetSystemInterface(const char* /*version*/, OpenVRInitError& error) override
    {
        error = kOpenVRInitInstallationNotFound;
        return nullptr;
    }
    OpenVRCompositor* GetCompositorInterface(const char* /*version*/,
                                             OpenVRInitError& error) override
    {
        error = kOpenVRInitInstallationNotFound;
        return nullptr;
    }
    uint32_t VR_GetInitToken() override { return 0; }
    void VR_ShutdownInternal() override {}
    std::string VR_GetVRInitErrorAsEnglishDescription(OpenVRInitError /*error*/) override
    {
        return "the OpenVR runtime is not available on this system";
    }
};

InstallableSeam<OpenVRRuntime>& OpenVRRuntimeSeam()
{
    static InstallableSeam<OpenVRRuntime> seam(std::make_shared<UnavailableOpenVRRuntime>());
    return seam;
}
} // namespace

std::shared_ptr<OpenVRRuntime> GetOpenVRRuntime()
{
    return OpenVRRuntimeSeam().Get();
}

std::shared_ptr<OpenVRRuntime> SetOpenVRRuntime(std::shared_ptr<OpenVRRuntime> runtime)
{
    return OpenVRRuntimeSeam().Install(std::move(runtime));
}
} // namespace Platform
