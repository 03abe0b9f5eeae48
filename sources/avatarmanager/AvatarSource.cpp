#include "avatarmanager/AvatarSource.h"

#include "avatarmanager/AvatarCacheName.h"
#include "configsettings/ConfigManager.h"
#include "online/http/ServiceUrls.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <memory>

namespace
{
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last + 1 - first);
}

struct UrlDeleter
{
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Scheme and host as libcurl reads them; empty strings when it cannot.
std::pair<std::string, std::string> SchemeAndHost(const std::string& url)
{
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    char* scheme = nullptr;
    char* host = nullptr;
    std::pair<std::string, std::string> parts;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK)
        parts.first = Lower(scheme);
    if (curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK)
        parts.second = Lower(host);
    curl_free(scheme);
    curl_free(host);
    if (parts.second.size() > 2 && parts.second.front() == '[' && parts.second.back() == ']')
        parts.second = parts.second.substr(1, parts.second.size() - 2);
    return parts;
}
} // namespace

namespace Avatar
{
std::vector<std::string> AllowedHosts()
{
    std::vector<std::string> hosts;
    const std::string list = ConfigManager::GetStringVariable("avatarHostAllowList");
    size_t begin = 0;
    while (begin <= list.size())
    {
        size_t end = list.find(',', begin);
        if (end == std::string::npos)
            end = list.size();
        const std::string host = Lower(Trimmed(list.substr(begin, end - begin)));
        if (!host.empty())
            hosts.push_back(host);
        begin = end + 1;
    }
    const Ve::Result<std::string> service = WebUtils::GetServiceBaseUrl("avatars");
    if (service.IsOk())
    {
        const std::string host = SchemeAndHost(service.Value()).second;
        if (!host.empty())
            hosts.push_back(host);
    }
    return hosts;
}

Ve::Status CheckAvatarUrl(const std::string& url, const std::vector<std::string>& hosts)
{
    if (url.size() > kMaxUrlBytes)
        return Ve::Status::Error("the avatar URL is longer than " + std::to_string(kMaxUrlBytes) +
                                 " bytes");
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
            return Ve::Status::Error("the avatar URL holds a blank or control character");
    const auto [scheme, host] = SchemeAndHost(url);
    if (scheme != "http" && scheme != "https")
        return Ve::Status::Error("the avatar URL is not an http or https URL");
    if (host.empty() || std::find(hosts.begin(), hosts.end(), host) == hosts.end())
        return Ve::Status::Error("the avatar host \"" + host + "\" is not an allowed host");
    if (!SafeCacheName(url, 0))
        return Ve::Status::Error("the avatar URL gives no plain cache file name");
    return Ve::Status::Ok();
}
} // namespace Avatar
