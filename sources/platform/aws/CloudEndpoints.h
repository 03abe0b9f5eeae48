#pragma once
#include "common/Result.h"
#include "common/VeApi.h"

#include <string>

namespace CloudApi
{
// Where one of the services is reached: its base URL (no "/" at the end), its region,
// and for storage whether the bucket goes into the path (an endpoint of the settings)
// or into the host name (the vendor's own endpoint).
struct VE_API Endpoint
{
    std::string baseUrl;
    std::string region;
    bool bucketInPath = false;
};

// The endpoint of "ec2", "ssm" or "s3" from the settings: "cloudMachinesRegion" (the
// machines and remote commands), "cloudStorageRegion", the bucket "cloudStorageBucket",
// and "cloudEndpoints", a JSON object of service name to base URL that replaces the
// vendor's endpoint (https; plain http only to a loopback host).
VE_API Ve::Result<Endpoint> GetEndpoint(const std::string& service);
// The user-data bucket of the settings.
VE_API std::string GetStorageBucket();
} // namespace CloudApi
