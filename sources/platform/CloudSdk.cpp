#include "platform/CloudSdk.h"

#include "platform/InstallableSeam.h"

namespace Platform
{
namespace
{
class UnavailableCloudSdk final : public CloudSdk
{
public:
    bool InitAPI(const CloudSdkOptions&) override { return false; }
    void ShutdownAPI(const CloudSdkOptions&) override {}
};

InstallableSeam<CloudSdk>& CloudSdkSeam()
{
    static InstallableSeam<CloudSdk> seam(std::make_shared<UnavailableCloudSdk>());
    return seam;
}
} // namespace

std::shared_ptr<CloudSdk> GetCloudSdk()
{
    return CloudSdkSeam().Get();
}

std::shared_ptr<CloudSdk> SetCloudSdk(std::shared_ptr<CloudSdk> sdk)
{
    return CloudSdkSeam().Install(std::move(sdk));
}
} // namespace Platform
