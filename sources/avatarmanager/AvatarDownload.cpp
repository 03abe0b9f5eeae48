#include "avatarmanager/AvatarDownload.h"

#include "online/http/Service.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Written by the service's worker, read by the waiting thread: the body and the outcome are
// stored before the done flag.
struct Transfer
{
    std::string body;
    int code = 0;
    bool succeeded = false;
    std::atomic<bool> done{false};
};
} // namespace

namespace Avatar
{
Ve::Result<std::string> FetchAvatar(WebUtils::Service& service, const std::string& url,
                                    const DownloadLimits& limits)
{
    auto transfer = std::make_shared<Transfer>();
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(url + kDownloadQuery);
    request.SetMaxBodySize(limits.maxBytes);
    request.SetOnFinished(
        [transfer](WebUtils::UrlResponsePtr response)
        {
            if (response)
            {
                transfer->code = response->GetResponseCode();
                transfer->succeeded = response->IsSuccessful();
                if (transfer->succeeded)
                    ResponseBodyToString(response, transfer->body);
            }
            transfer->done.store(true);
        });
    WebUtils::UrlResponsePtr response = service.AddRequest(request);
    const auto deadline = std::chrono::steady_clock::now() + limits.timeLimit;
    while (!transfer->done.load())
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            service.Cancel(request);
            return Ve::Status::Error("the avatar did not arrive within " +
                                     std::to_string(limits.timeLimit.count() / 1000) + " s");
        }
        // A dropped request (the service stopping) never runs its callback.
        if (response && response->WasDropped())
            return Ve::Status::Error("the avatar request was dropped");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!transfer->succeeded)
        return Ve::Status::Error("the avatar download failed");
    if (transfer->code < 200 || transfer->code > 299)
        return Ve::Status::Error("the avatar service answered " + std::to_string(transfer->code));
    if (transfer->body.size() > limits.maxBytes)
        return Ve::Status::Error("the avatar is larger than its limit");
    return std::move(transfer->body);
}

bool RetrySchedule::MayTry(const std::string& key, Clock::time_point now) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(key);
    return found == m_entries.end() || now >= found->second.next;
}

void RetrySchedule::Failed(const std::string& key, Clock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Entry& entry = m_entries[key];
    entry.failures = std::min(entry.failures + 1, 16);
    std::chrono::seconds wait = kFirstWait;
    for (int k = 1; k < entry.failures && wait < kLongestWait; ++k)
        wait *= 2;
    entry.next = now + std::min(wait, std::chrono::seconds(kLongestWait));
}

void RetrySchedule::Succeeded(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(key);
}

std::chrono::seconds RetrySchedule::Wait(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::chrono::seconds(0);
    std::chrono::seconds wait = kFirstWait;
    for (int k = 1; k < found->second.failures && wait < kLongestWait; ++k)
        wait *= 2;
    return std::min(wait, std::chrono::seconds(kLongestWait));
}
} // namespace Avatar
