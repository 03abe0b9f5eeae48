#pragma once
// The loopback server's next answer fetched through the engine's HTTP service: its
// status and body, for the targets whose parsers read what a service answered.
#include "LoopbackServer.h"
#include "online/http/Service.h"
#include "online/http/UrlResponse.h"

#include <string>

namespace Fuzz
{
inline bool FetchAnswer(const uint8_t* data, size_t size, int& status, std::string& body)
{
    ServiceAnswers().SetAnswersFromParts(data, size, 1);
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(ServiceAnswers().Url() + "/answer");
    request.SetMaxBodySize(1u << 20);
    const WebUtils::UrlResponsePtr response =
        WebUtils::Service::GetInstance().AddRequestAndWait(request, std::chrono::milliseconds(1));
    if (!response)
        return false;
    status = response->GetResponseCode();
    ResponseBodyToString(response, body);
    return true;
}
} // namespace Fuzz
