#include "foundation/voxels/readers/bossdb/detail/BossDBHttp.h"

#include "foundation/voxels/readers/bossdb/detail/BossDBJson.h"
#include "logging/Print.h"
#include "online/http/Service.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlUtils.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace BossDBDetail
{
namespace
{
// Shared by the waiting caller and the completion handler: a caller that gave up
// waiting leaves it to a handler that may still come.
struct Completion
{
    std::mutex mutex;
    std::condition_variable ended;
    bool pending = true;
    WebUtils::UrlResponsePtr response;
};
} // namespace

HttpAnswer HttpGet(const std::string& url, const std::string& accept,
                   const BossDBSettings& settings)
{
    auto completion = std::make_shared<Completion>();
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(url);
    request.AddHeader("Authorization", "Token " + settings.accessToken);
    if (!accept.empty())
        request.AddHeader("Accept", accept);
    request.SetOnFinished(
        [completion](WebUtils::UrlResponsePtr response)
        {
            std::lock_guard<std::mutex> lock(completion->mutex);
            completion->response = std::move(response);
            completion->pending = false;
            completion->ended.notify_all();
        });

    WebUtils::Service& service = WebUtils::Service::GetInstance();
    const auto deadline = std::chrono::steady_clock::now() + settings.requestTimeLimit;
    WebUtils::UrlResponsePtr queued = service.AddRequest(request);

    HttpAnswer answer;
    {
        std::unique_lock<std::mutex> lock(completion->mutex);
        if (completion->ended.wait_until(lock, deadline, [&] { return !completion->pending; }))
        {
            answer.response = completion->response ? completion->response : queued;
            answer.outcome =
                answer.response->IsSuccessful() ? HttpAnswer::SUCCEEDED : HttpAnswer::FAILED;
            return answer;
        }
    }
    // Queued or still running: stop it. A handler that comes later finds nobody
    // waiting and only fills the shared completion.
    service.Cancel(request);
    answer.outcome = HttpAnswer::TIMED_OUT;
    VE_LOG_WARNING("BossDB request timed out after %.1f s",
                   static_cast<double>(settings.requestTimeLimit.count()) / 1000.0);
    return answer;
}

Json::Value BodyJson(const HttpAnswer& answer)
{
    if (!answer.response)
        return Json::Value();
    try
    {
        return answer.response->GetJson();
    }
    catch (const std::exception&)
    {
        return Json::Value();
    }
}

std::string FailureText(const HttpAnswer& answer)
{
    const std::string message = AsString(Member(BodyJson(answer), "message"));
    return message.empty() ? std::string("Not connected to a network or bad request") : message;
}

std::string PathComponent(const std::string& name)
{
    if (!name.empty() && name.find_first_not_of('.') == std::string::npos)
    {
        std::string dots;
        for (size_t i = 0; i < name.size(); ++i)
            dots += "%2E";
        return dots;
    }
    std::string encoded;
    UrlEncode(name, encoded);
    return encoded;
}
} // namespace BossDBDetail
