#include "platform/aws/CloudEndpoints.h"

#include "configsettings/ConfigManager.h"
#include "jsontext/JsonText.h"
#include "online/http/ServiceUrls.h"

#include <json/reader.h>
#include <json/value.h>

#include <memory>

namespace CloudApi
{
namespace
{
// The override of the settings' endpoint table for the service, or "".
Ve::Result<std::string> EndpointOverride(const std::string& service)
{
    const std::string text = ConfigManager::GetStringVariable("cloudEndpoints");
    if (text.empty())
        return std::string();
    Json::Value table;
    std::string errors;
    if (!JsonText::Parse(text, table, errors) || !table.isObject())
        return Ve::Result<std::string>::Error(
            "The setting \"cloudEndpoints\" is no JSON object of service names to URLs");
    const Json::Value& entry = table[service];
    if (entry.isNull())
        return std::string();
    if (!entry.isString())
        return Ve::Result<std::string>::Error("The cloud endpoint of \"" + service +
                                              "\" is no text");
    std::string url = entry.asString();
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    if (Ve::Status checked = WebUtils::CheckServiceUrl(url); !checked)
        return Ve::Result<std::string>::Error("The cloud endpoint of \"" + service + "\" " +
                                              checked.Reason());
    return url;
}
} // namespace

std::string GetStorageBucket()
{
    return ConfigManager::GetStringVariable("cloudStorageBucket");
}

Ve::Result<Endpoint> GetEndpoint(const std::string& service)
{
    if (service != "ec2" && service != "ssm" && service != "s3")
        return Ve::Result<Endpoint>::Error("No cloud service is called \"" + service + "\"");
    Endpoint endpoint;
    endpoint.region = ConfigManager::GetStringVariable(service == "s3" ? "cloudStorageRegion"
                                                                       : "cloudMachinesRegion");
    if (endpoint.region.empty() ||
        endpoint.region.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") !=
            std::string::npos)
        return Ve::Result<Endpoint>::Error("The cloud region \"" + endpoint.region +
                                           "\" of the settings is not a region name");
    Ve::Result<std::string> custom = EndpointOverride(service);
    if (!custom)
        return custom.GetStatus();
    if (!custom.Value().empty())
    {
        endpoint.baseUrl = custom.Value();
        endpoint.bucketInPath = true;
        return endpoint;
    }
    if (service == "s3")
    {
        const std::string bucket = GetStorageBucket();
        if (bucket.empty() ||
            bucket.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") != std::string::npos)
            return Ve::Result<Endpoint>::Error("The storage bucket \"" + bucket +
                                               "\" cannot go into a host name");
        endpoint.baseUrl = "https://" + bucket + ".s3." + endpoint.region + ".amazonaws.com";
        return endpoint;
    }
    endpoint.baseUrl = "https://" + service + "." + endpoint.region + ".amazonaws.com";
    return endpoint;
}
} // namespace CloudApi
