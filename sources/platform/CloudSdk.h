#pragma once
#include <memory>

// The cloud vendor's SDK (storage, machines, remote commands), reached only through
// this interface. The SDK is not available on this platform: the engine's own narrow
// layer (sources/platform/aws) speaks the services' protocols, and the default
// implementation, which stands for it, starts at once; SetCloudSdk installs another
// (a binding to a vendor build, or a test double). The application starts it once at initialisation
// and shuts it down last when it is freed.
namespace Platform
{
struct CloudSdkOptions
{
    // The SDK's own logging level: 0 off up to 6 trace; the application asks for 4.
    int logLevel = 0;
};

class CloudSdk
{
public:
    virtual ~CloudSdk() = default;
    // False when the SDK cannot start.
    virtual bool InitAPI(const CloudSdkOptions& options) = 0;
    virtual void ShutdownAPI(const CloudSdkOptions& options) = 0;
};

// The installed SDK, never null.
std::shared_ptr<CloudSdk> GetCloudSdk();
// Installs `sdk` (null: the default again); returns the one installed before.
std::shared_ptr<CloudSdk> SetCloudSdk(std::shared_ptr<CloudSdk> sdk);
} // namespace Platform
