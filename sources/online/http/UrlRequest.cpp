#include "online/http/UrlRequest.h"

#include "logging/Print.h"
#include "online/http/detail/LogRedaction.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>

namespace WebUtils
{
struct UrlRequest::Record
{
    ~Record() { curl_slist_free_all(headers); }

    std::string url;
    std::string data;
    int method = NONE;
    std::atomic<int> state{READY};
    curl_slist* headers = nullptr;
    // Set while libcurl may read url, data or headers in place. Unlike the state,
    // which a cancel resets at once, it lasts until the transfer has returned.
    bool inTransfer = false;
    mutable std::mutex mutex;
    FinishedCallback onFinished;
    ProgressCallback onProgress;
    SizeKnownCallback onSizeKnown;

    bool Locked() const { return state.load() == RUNNING || inTransfer; }
};

namespace
{
// The warning of a refused setter, naming the request by its URL fit for the log.
void WarnRunning(const char* what, const std::string& url)
{
    VE_LOG_WARNING("Cannot modify %s of a running request [%s]", what,
                   RedactUrlForLog(url).c_str());
}
} // namespace

UrlRequest::UrlRequest() : m_record(std::make_shared<Record>()) {}

void UrlRequest::SetUrl(const std::string& url)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (m_record->Locked())
    {
        VE_LOG_WARNING("Cannot modify url of a running request");
        return;
    }
    m_record->url = url;
    m_record->state.store(READY);
}

void UrlRequest::SetMethod(int method)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (m_record->Locked())
        return WarnRunning("method", m_record->url);
    m_record->method = method;
}

void UrlRequest::SetData(const std::string& data)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (m_record->Locked())
        return WarnRunning("data", m_record->url);
    m_record->data = data;
}

void UrlRequest::AddData(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (m_record->Locked())
        return WarnRunning("data", m_record->url);
    if (!m_record->data.empty())
        m_record->data.push_back('&');
    m_record->data.append(name).append("=").append(value);
}

void UrlRequest::ClearData()
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (m_record->Locked())
        return WarnRunning("data", m_record->url);
    m_record->data.clear();
}

void UrlRequest::AddHeader(const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (m_record->Locked())
        return WarnRunning("headers", m_record->url);
    const std::string line = name + ": " + value;
    curl_slist* extended = curl_slist_append(m_record->headers, line.c_str());
    if (extended != nullptr)
        m_record->headers = extended;
}

void UrlRequest::ClearHeaders()
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (m_record->Locked())
        return WarnRunning("headers", m_record->url);
    curl_slist_free_all(m_record->headers);
    m_record->headers = nullptr;
}

void UrlRequest::SetOnFinished(FinishedCallback callback)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    m_record->onFinished = std::move(callback);
}

void UrlRequest::SetOnProgress(ProgressCallback callback)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    m_record->onProgress = std::move(callback);
}

void UrlRequest::SetOnSizeKnown(SizeKnownCallback callback)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    m_record->onSizeKnown = std::move(callback);
}

namespace
{
bool ApplyLocked(UrlRequest::Method method, const std::string& url, const std::string& data,
                 curl_slist* headers, CURL* handle)
{
    const std::string target =
        (method == UrlRequest::GET && !data.empty()) ? url + "?" + data : url;
    curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    switch (method)
    {
    case UrlRequest::POST:
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, data.c_str());
        break;
    case UrlRequest::DELETE:
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    case UrlRequest::PATCH:
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "PATCH");
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, data.c_str());
        break;
    case UrlRequest::GET:
    default:
        // Also for no method: the handle may still hold the body pointer of an
        // earlier POST whose request is gone, so it must not keep that method.
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        break;
    }
    // An empty list clears the one of an earlier request, which may be freed by now.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    return true;
}

bool Refuse()
{
    VE_LOG_WARNING("Request is not initialized properly");
    return false;
}
} // namespace

bool UrlRequest::Apply(void* easyHandle)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (m_record->state.load() != READY || m_record->inTransfer)
        return Refuse();
    return ApplyLocked(static_cast<Method>(m_record->method), m_record->url, m_record->data,
                       m_record->headers, easyHandle);
}

bool UrlRequest::BeginTransfer(void* easyHandle)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (m_record->state.load() != READY || m_record->inTransfer)
        return Refuse();
    ApplyLocked(static_cast<Method>(m_record->method), m_record->url, m_record->data,
                m_record->headers, easyHandle);
    m_record->inTransfer = true;
    m_record->state.store(RUNNING);
    return true;
}

void UrlRequest::EndTransfer()
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    m_record->inTransfer = false;
}

void UrlRequest::FailUnlessRunning()
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (!m_record->Locked())
        m_record->state.store(FAILED);
}

std::string UrlRequest::GetUrl() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->url;
}

int UrlRequest::GetMethod() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->method;
}

std::string UrlRequest::GetData() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->data;
}

std::vector<std::string> UrlRequest::GetHeaders() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    std::vector<std::string> lines;
    for (const curl_slist* item = m_record->headers; item != nullptr; item = item->next)
        lines.emplace_back(item->data);
    return lines;
}

int UrlRequest::GetState() const
{
    return m_record->state.load();
}

void UrlRequest::SetState(int state)
{
    m_record->state.store(state);
}

UrlRequest::FinishedCallback UrlRequest::GetOnFinished() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->onFinished;
}

UrlRequest::ProgressCallback UrlRequest::GetOnProgress() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->onProgress;
}

UrlRequest::SizeKnownCallback UrlRequest::GetOnSizeKnown() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->onSizeKnown;
}
} // namespace WebUtils
