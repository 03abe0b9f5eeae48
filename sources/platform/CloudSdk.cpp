#include "platform/CloudSdk.h"

#include "platform/InstallableSeam.h"

namespace Platform
{
namespace
{
// The engine speaks to the cloud through its own narrow layer over the HTTP
// service (sources/platform/aws), which needs no start of its own.
class NarrowCloudLayer final : public CloudSdk
{
public:
    bool InitAPI(const CloudSdkOptions&) override { return true; }
    void ShutdownAPI(const CloudSdkOptions&) override {}
};

InstallableSeam<CloudSdk>& CloudSdkSeam()
{
    static InstallableSeam<CloudSdk> seam(std::make_shared<NarrowCloudLayer>());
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
