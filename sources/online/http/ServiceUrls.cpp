#include "online/http/ServiceUrls.h"

#include "configsettings/ConfigManager.h"
#include "jsontext/JsonText.h"
#include "online/http/detail/UrlParts.h"

#include <json/reader.h>
#include <json/value.h>

#include <optional>

namespace WebUtils
{
Ve::Status CheckServiceUrl(const std::string& url, bool requireHttps)
{
    const std::optional<UrlParts> parts = ParseUrlParts(url);
    if (!parts || parts->host.empty())
        return Ve::Status::Error("is not an absolute URL");
    if (parts->scheme == "https")
        return Ve::Status::Ok();
    if (parts->scheme != "http")
        return Ve::Status::Error("uses neither https nor http");
    if (requireHttps)
        return Ve::Status::Error("must use https");
    if (!IsLoopbackHost(parts->host))
        return Ve::Status::Error("uses plain http to a host other than this machine");
    return Ve::Status::Ok();
}

Ve::Result<std::string> GetServiceBaseUrl(const std::string& service, bool requireHttps)
{
    const std::string text = ConfigManager::GetStringVariable("serviceBaseUrls");
    Json::Value table;
    std::string errors;
    if (!JsonText::Parse(text, table, errors) || !table.isObject())
        return Ve::Result<std::string>::Error(
            "The setting serviceBaseUrls is not a JSON object of service names and URLs");
    const Json::Value& entry = table[service];
    if (!entry.isString() || entry.asString().empty())
        return Ve::Result<std::string>::Error(
            "The setting serviceBaseUrls has no URL for the service \"" + service + "\"");
    std::string url = entry.asString();
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    const Ve::Status allowed = CheckServiceUrl(url, requireHttps);
    if (!allowed)
        return Ve::Result<std::string>::Error("The URL of the service \"" + service + "\" " +
                                              allowed.Reason());
    return url;
}
} // namespace WebUtils
