#include "online/http/detail/UrlParts.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cctype>

namespace WebUtils
{
namespace
{
// One part of a parsed URL; empty when the URL has none.
std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr)
        return {};
    std::string value(text);
    curl_free(text);
    return value;
}
} // namespace

std::optional<UrlParts> ParseUrlParts(const std::string& text)
{
    CURLU* url = curl_url();
    if (url == nullptr)
        return std::nullopt;
    // Only the scheme that is written counts: a text without one is not taken for http.
    const CURLUcode parsed =
        curl_url_set(url, CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    std::optional<UrlParts> parts;
    if (parsed == CURLUE_OK)
    {
        UrlParts found;
        found.scheme = UrlPart(url, CURLUPART_SCHEME, 0);
        std::transform(found.scheme.begin(), found.scheme.end(), found.scheme.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        found.host = UrlPart(url, CURLUPART_HOST, 0);
        if (found.host.size() >= 2 && found.host.front() == '[' && found.host.back() == ']')
            found.host = found.host.substr(1, found.host.size() - 2);
        const std::string port = UrlPart(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        found.port = port.empty() ? 0 : std::strtol(port.c_str(), nullptr, 10);
        parts = std::move(found);
    }
    curl_url_cleanup(url);
    return parts;
}

bool IsLoopbackHost(const std::string& host)
{
    if (strcasecmp(host.c_str(), "localhost") == 0)
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}
} // namespace WebUtils
