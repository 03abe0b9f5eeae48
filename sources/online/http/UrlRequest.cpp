#include "online/http/UrlRequest.h"

#include "logging/Print.h"
#include "online/http/detail/LogRedaction.h"

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <strings.h>
#include <utility>

namespace WebUtils
{
struct UrlRequest::Record
{
    ~Record()
    {
        curl_slist_free_all(headers);
        curl_slist_free_all(hopHeaders);
        curl_slist_free_all(signedHeaders);
    }

    std::string url;
    std::string data;
    int method = NONE;
    std::atomic<int> state{READY};
    curl_slist* headers = nullptr;
    // The headers a redirect to another host is sent with (credentials left out);
    // lives until the transfer has returned.
    curl_slist* hopHeaders = nullptr;
    std::filesystem::path bodyFile;
    uint64_t maxBodySize = 0;
    // "aws:amz:<region>:<service>" and "<key id>:<secret>" of a signed request.
    std::string signingProvider;
    std::string signingUser;
    // The headers of a signed transfer: the User-Agent line goes to libcurl's own
    // option instead, which the signature leaves out as the vendor's signers do.
    // Lives until the transfer has returned.
    curl_slist* signedHeaders = nullptr;
    std::string userAgent;
    // Set while libcurl may read url, data or headers in place. Unlike the state,
    // which a cancel resets at once, it lasts until the transfer has returned.
    bool inTransfer = false;
    mutable std::mutex mutex;
    FinishedCallback onFinished;
    ProgressCallback onProgress;
    UploadProgressCallback onUploadProgress;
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

// Runs change on the record under its lock, or warns when a transfer holds the record.
template <typename Record, typename Change>
void ModifyUnlessRunning(Record& record, const char* what, Change change)
{
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.Locked())
        return WarnRunning(what, record.url);
    change(record);
}

// Sets one field of the record under its lock.
template <typename Record, typename Field> void SetLocked(Record& record, Field& field, Field value)
{
    std::lock_guard<std::mutex> lock(record.mutex);
    field = std::move(value);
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
    ModifyUnlessRunning(*m_record, "method", [&](Record& record) { record.method = method; });
}

void UrlRequest::SetData(const std::string& data)
{
    ModifyUnlessRunning(*m_record, "data", [&](Record& record) { record.data = data; });
}

void UrlRequest::AddData(const std::string& name, const std::string& value)
{
    ModifyUnlessRunning(*m_record, "data",
                        [&](Record& record)
                        {
                            if (!record.data.empty())
                                record.data.push_back('&');
                            record.data.append(name).append("=").append(value);
                        });
}

void UrlRequest::ClearData()
{
    ModifyUnlessRunning(*m_record, "data", [&](Record& record) { record.data.clear(); });
}

void UrlRequest::SetBodyFile(const std::filesystem::path& path)
{
    ModifyUnlessRunning(*m_record, "data", [&](Record& record) { record.bodyFile = path; });
}

void UrlRequest::SetMaxBodySize(uint64_t bytes)
{
    ModifyUnlessRunning(*m_record, "data", [&](Record& record) { record.maxBodySize = bytes; });
}

void UrlRequest::AddHeader(const std::string& name, const std::string& value)
{
    ModifyUnlessRunning(*m_record, "headers",
                        [&](Record& record)
                        {
                            const std::string line = name + ": " + value;
                            curl_slist* extended = curl_slist_append(record.headers, line.c_str());
                            if (extended != nullptr)
                                record.headers = extended;
                        });
}

void UrlRequest::SetAwsSignature(const std::string& region, const std::string& service,
                                 const std::string& keyId, const std::string& secret)
{
    ModifyUnlessRunning(*m_record, "signature",
                        [&](Record& record)
                        {
                            if (keyId.empty())
                            {
                                record.signingProvider.clear();
                                record.signingUser.clear();
                                return;
                            }
                            record.signingProvider = "aws:amz:" + region + ":" + service;
                            record.signingUser = keyId + ":" + secret;
                        });
}

void UrlRequest::ClearHeaders()
{
    ModifyUnlessRunning(*m_record, "headers",
                        [&](Record& record)
                        {
                            curl_slist_free_all(record.headers);
                            record.headers = nullptr;
                        });
}

void UrlRequest::SetOnFinished(FinishedCallback callback)
{
    SetLocked(*m_record, m_record->onFinished, std::move(callback));
}

void UrlRequest::SetOnProgress(ProgressCallback callback)
{
    SetLocked(*m_record, m_record->onProgress, std::move(callback));
}

void UrlRequest::SetOnUploadProgress(UploadProgressCallback callback)
{
    SetLocked(*m_record, m_record->onUploadProgress, std::move(callback));
}

void UrlRequest::SetOnSizeKnown(SizeKnownCallback callback)
{
    SetLocked(*m_record, m_record->onSizeKnown, std::move(callback));
}

namespace
{
// The body of a POST, PUT or PATCH: the data in place, or the body file through the
// read function the connection installs (bodyFileSize from 0 on).
void ApplyBody(CURL* handle, const std::string& data, int64_t bodyFileSize)
{
    if (bodyFileSize >= 0)
    {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(bodyFileSize));
        return;
    }
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, data.c_str());
}

// The URL a request goes to first: a GET's data is its query.
std::string FirstTarget(UrlRequest::Method method, const std::string& url, const std::string& data)
{
    return (method == UrlRequest::GET && !data.empty()) ? url + "?" + data : url;
}

// libcurl signs the request when a provider is given; none clears an earlier one.
void ApplySigning(CURL* handle, const std::string* provider, const std::string* user)
{
    const bool sign = provider != nullptr && !provider->empty();
    curl_easy_setopt(handle, CURLOPT_AWS_SIGV4, sign ? provider->c_str() : nullptr);
    curl_easy_setopt(handle, CURLOPT_USERPWD, sign ? user->c_str() : nullptr);
    if (!sign)
        curl_easy_setopt(handle, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
}

bool ApplyLocked(UrlRequest::Method method, const std::string& target, const std::string& data,
                 curl_slist* headers, CURL* handle, int64_t bodyFileSize)
{
    curl_easy_setopt(handle, CURLOPT_URL, target.c_str());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
    switch (method)
    {
    case UrlRequest::POST:
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        ApplyBody(handle, data, bodyFileSize);
        break;
    case UrlRequest::DELETE:
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    case UrlRequest::PATCH:
    case UrlRequest::PUT:
        if (method == UrlRequest::PUT && bodyFileSize >= 0)
        {
            // A file is sent as an upload of known size, read as it goes.
            curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE,
                             static_cast<curl_off_t>(bodyFileSize));
            break;
        }
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST,
                         method == UrlRequest::PUT ? "PUT" : "PATCH");
        ApplyBody(handle, data, bodyFileSize);
        break;
    case UrlRequest::HEAD:
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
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

// Headers that carry a credential or a request signature: never sent to a host the
// caller did not name.
bool IsCredentialHeader(const char* line)
{
    const std::string_view text(line);
    const std::string_view name = text.substr(0, text.find(':'));
    if (IsCredentialName(name))
        return true;
    return name.size() >= 6 && strncasecmp(name.data(), "x-amz-", 6) == 0;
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
    const Method method = static_cast<Method>(m_record->method);
    ApplySigning(static_cast<CURL*>(easyHandle), &m_record->signingProvider,
                 &m_record->signingUser);
    return ApplyLocked(method, FirstTarget(method, m_record->url, m_record->data), m_record->data,
                       m_record->headers, easyHandle, -1);
}

bool UrlRequest::BeginTransfer(void* easyHandle, int64_t bodyFileSize)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    if (m_record->state.load() != READY || m_record->inTransfer)
        return Refuse();
    const Method method = static_cast<Method>(m_record->method);
    ApplySigning(static_cast<CURL*>(easyHandle), &m_record->signingProvider,
                 &m_record->signingUser);
    curl_slist* headers = m_record->headers;
    if (!m_record->signingProvider.empty())
    {
        curl_slist_free_all(m_record->signedHeaders);
        m_record->signedHeaders = nullptr;
        for (const curl_slist* item = m_record->headers; item != nullptr; item = item->next)
        {
            if (strncasecmp(item->data, "User-Agent:", 11) == 0)
            {
                m_record->userAgent = std::string(item->data + 11);
                m_record->userAgent.erase(0, m_record->userAgent.find_first_not_of(' '));
                continue;
            }
            if (curl_slist* extended = curl_slist_append(m_record->signedHeaders, item->data))
                m_record->signedHeaders = extended;
        }
        // libcurl sends an empty list as none, and the default agent then.
        curl_easy_setopt(static_cast<CURL*>(easyHandle), CURLOPT_USERAGENT,
                         m_record->userAgent.c_str());
        headers = m_record->signedHeaders;
    }
    ApplyLocked(method, FirstTarget(method, m_record->url, m_record->data), m_record->data, headers,
                easyHandle, bodyFileSize);
    m_record->inTransfer = true;
    m_record->state.store(RUNNING);
    return true;
}

void UrlRequest::ApplyHop(void* easyHandle, const std::string& url, int method,
                          int64_t bodyFileSize, bool dropCredentials)
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    curl_slist* headers =
        m_record->signedHeaders != nullptr ? m_record->signedHeaders : m_record->headers;
    if (dropCredentials)
    {
        curl_slist_free_all(m_record->hopHeaders);
        m_record->hopHeaders = nullptr;
        for (const curl_slist* item = m_record->headers; item != nullptr; item = item->next)
        {
            if (IsCredentialHeader(item->data))
                continue;
            if (curl_slist* extended = curl_slist_append(m_record->hopHeaders, item->data))
                m_record->hopHeaders = extended;
        }
        headers = m_record->hopHeaders;
    }
    // A signature names its host: another host gets the request unsigned.
    if (dropCredentials)
        ApplySigning(static_cast<CURL*>(easyHandle), nullptr, nullptr);
    else
        ApplySigning(static_cast<CURL*>(easyHandle), &m_record->signingProvider,
                     &m_record->signingUser);
    // The URL of a hop is whole already: a GET's data went into the first one.
    ApplyLocked(static_cast<Method>(method), url, m_record->data, headers, easyHandle,
                bodyFileSize);
}

void UrlRequest::EndTransfer()
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    m_record->inTransfer = false;
    curl_slist_free_all(m_record->hopHeaders);
    m_record->hopHeaders = nullptr;
    curl_slist_free_all(m_record->signedHeaders);
    m_record->signedHeaders = nullptr;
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

std::filesystem::path UrlRequest::GetBodyFile() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->bodyFile;
}

uint64_t UrlRequest::GetMaxBodySize() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->maxBodySize;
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

UrlRequest::UploadProgressCallback UrlRequest::GetOnUploadProgress() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->onUploadProgress;
}

UrlRequest::SizeKnownCallback UrlRequest::GetOnSizeKnown() const
{
    std::lock_guard<std::mutex> lock(m_record->mutex);
    return m_record->onSizeKnown;
}
} // namespace WebUtils
