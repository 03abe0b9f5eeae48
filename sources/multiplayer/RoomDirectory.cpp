#include "multiplayer/detail/RoomDirectory.h"

#include "logging/Print.h"
#include "online/http/Service.h"
#include "online/http/ServiceUrls.h"
#include "online/http/UrlUtils.h"
#include "statesync/StateProcessorRegister.h"

#include <json/value.h>
#include <json/writer.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace RoomDirectory
{
namespace
{
// The entry of the settings' service table that names the directory.
constexpr const char* kServiceName = "roomDirectory";
// The wait wakes at the answer; the step only bounds how late a dropped request is seen.
constexpr std::chrono::milliseconds kPollStep{10};

// Shared with the completion callback, which may still run after its caller gave up.
struct PendingCall
{
    std::mutex mutex;
    std::condition_variable finished;
    WebUtils::UrlResponsePtr answer;
    std::atomic<bool> done{false};
};
} // namespace

std::optional<std::string> BaseUrl()
{
    Ve::Result<std::string> base = WebUtils::GetServiceBaseUrl(kServiceName);
    if (!base)
    {
        VE_LOG_WARNING("The room directory is not asked: %s", base.Reason().c_str());
        return std::nullopt;
    }
    return base.Value();
}

std::optional<std::string> EndpointUrl(const std::string& endpoint,
                                       std::initializer_list<std::string> segments)
{
    std::optional<std::string> url = BaseUrl();
    if (!url)
        return std::nullopt;
    *url = JoinURLPath(*url, "serverApp", endpoint);
    for (const std::string& segment : segments)
    {
        std::string encoded;
        UrlEncode(segment, encoded);
        url->append(encoded);
        url->push_back('/');
    }
    return url;
}

WebUtils::UrlResponsePtr Call(WebUtils::UrlRequest request)
{
    WebUtils::Service& service = WebUtils::Service::GetInstance();
    if (service.GetWorkerCount() == 0)
    {
        VE_LOG_WARNING("The room directory is not asked: the HTTP service is not running");
        return nullptr;
    }
    auto pending = std::make_shared<PendingCall>();
    request.SetMaxBodySize(kMaxAnswerBytes);
    request.SetOnFinished(
        [pending](WebUtils::UrlResponsePtr response)
        {
            {
                std::lock_guard<std::mutex> lock(pending->mutex);
                if (response && response->GetResponseCode() == 200)
                    pending->answer = response;
                pending->done.store(true, std::memory_order_release);
            }
            pending->finished.notify_all();
        });
    const WebUtils::UrlResponsePtr response = service.AddRequest(request);
    const auto deadline = std::chrono::steady_clock::now() + kCallLimit;
    while (!pending->done.load(std::memory_order_acquire))
    {
        if (!response || response->WasDropped())
            return nullptr;
        if (std::chrono::steady_clock::now() >= deadline)
        {
            service.Cancel(request);
            VE_LOG_WARNING("The room directory did not answer within %d seconds",
                           static_cast<int>(kCallLimit.count()));
            return nullptr;
        }
        // Woken by the answer: sleeping a whole step added its length to every call.
        std::unique_lock<std::mutex> lock(pending->mutex);
        pending->finished.wait_for(lock, kPollStep,
                                   [&] { return pending->done.load(std::memory_order_acquire); });
    }
    std::lock_guard<std::mutex> lock(pending->mutex);
    return pending->answer;
}

std::string StatusReportBody(int userCount)
{
    Json::Value body(Json::objectValue);
    body["Processor hash"] = StateProcessorRegister::GetProcessorHash();
    body["User count"] = userCount;
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, body) + "\n";
}

void SendStatusReport(int userCount)
{
    const std::optional<std::string> url = EndpointUrl("acceptServerStatus");
    if (!url || WebUtils::Service::GetInstance().GetWorkerCount() == 0)
        return;
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::POST);
    request.SetUrl(*url);
    request.SetData(StatusReportBody(userCount));
    request.SetMaxBodySize(kMaxAnswerBytes);
    WebUtils::Service::GetInstance().AddRequest(request);
}
} // namespace RoomDirectory
