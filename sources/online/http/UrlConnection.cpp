#include "online/http/UrlConnection.h"

#include "logging/Print.h"
#include "online/http/detail/LogRedaction.h"
#include "online/http/detail/TransferState.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qetime/GetMilliseconds.h"

#include <curl/curl.h>

#include <cmath>
#include <cstring>

namespace WebUtils
{
namespace
{
// libcurl's redirect limit of later versions: enough for any real chain, and a
// server that redirects to itself cannot keep a worker for ever.
constexpr long kMaxRedirects = 30;

bool IsBlank(char c)
{
    return static_cast<signed char>(c) <= 32;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    TransferState& transfer = *static_cast<TransferState*>(user);
    const size_t length = size * count;
    transfer.lastActivityMs = GetMilliseconds();
    if (transfer.cancel.load() || !transfer.body.Valid())
        return 0;
    if (!transfer.body.Write(data, length))
        return 0;
    transfer.received.fetch_add(length);
    return length;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    TransferState& transfer = *static_cast<TransferState*>(user);
    const size_t length = size * count;
    transfer.lastActivityMs = GetMilliseconds();
    if (data == nullptr || length == 0 || transfer.cancel.load())
        return 0;
    size_t begin = 0;
    size_t end = length;
    while (begin < end && IsBlank(data[begin]))
        ++begin;
    while (end > begin && IsBlank(data[end - 1]))
        --end;
    std::string line(data + begin, end - begin);
    // A new status line: a redirect or an interim reply ended, its headers are not ours.
    if (line.compare(0, 4, "HTTP") == 0)
        transfer.headerLines.clear();
    transfer.headerLines.push_back(std::move(line));
    return length;
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t,
               curl_off_t uploaded)
{
    TransferState& transfer = *static_cast<TransferState*>(user);
    if (transfer.cancel.load())
        return 1;
    const int percent = downloadTotal == 0
                            ? 0
                            : static_cast<int>(std::lround(static_cast<double>(downloaded) * 100.0 /
                                                           static_cast<double>(downloadTotal)));
    transfer.progress.store(percent);
    if (transfer.onProgress)
        transfer.onProgress(percent);
    if (downloadTotal != 0 && transfer.onSizeKnown)
    {
        // The caller wanted the size only.
        transfer.onSizeKnown(static_cast<double>(downloadTotal));
        return 1;
    }
    const int64_t now = GetMilliseconds();
    if (uploaded > transfer.uploaded)
    {
        transfer.uploaded = uploaded;
        transfer.lastActivityMs = now;
    }
    if (transfer.limitMs != 0 &&
        now - transfer.lastActivityMs > static_cast<int64_t>(transfer.limitMs))
        return 1;
    return 0;
}

// "Name: value" into the response; lines without a name or a value are skipped.
void AddResponseHeader(UrlResponse& response, const std::string& line)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos)
        return;
    size_t nameEnd = colon;
    while (nameEnd > 0 && (line[nameEnd - 1] == ':' || IsBlank(line[nameEnd - 1])))
        --nameEnd;
    if (nameEnd == 0)
        return;
    size_t valueBegin = colon + 1;
    while (valueBegin < line.size() && (line[valueBegin] == ':' || IsBlank(line[valueBegin])))
        ++valueBegin;
    if (valueBegin >= line.size())
        return;
    response.SetHeader(line.substr(0, nameEnd), line.c_str() + valueBegin);
}

bool MapError(CURLcode code, UrlConnection::ErrorType& error)
{
    switch (code)
    {
    case CURLE_UNSUPPORTED_PROTOCOL:
        error = UrlConnection::UNSUPPORTED_PROTOCOL;
        return true;
    case CURLE_URL_MALFORMAT:
        error = UrlConnection::URL_MALFORMAT;
        return true;
    case CURLE_TOO_MANY_REDIRECTS:
        error = UrlConnection::TOO_MANY_REDIRECTS;
        return true;
    case CURLE_COULDNT_RESOLVE_HOST:
        error = UrlConnection::COULDNT_RESOLVE_HOST;
        return true;
    case CURLE_COULDNT_CONNECT:
        error = UrlConnection::COULDNT_CONNECT;
        return true;
    case CURLE_OPERATION_TIMEDOUT:
        error = UrlConnection::TIMEOUT;
        return true;
    case CURLE_SSL_CONNECT_ERROR:
        error = UrlConnection::SSL_CONNECT_ERROR;
        return true;
    case CURLE_ABORTED_BY_CALLBACK:
        error = UrlConnection::CONNECTION_CANCELLED;
        return true;
    default:
        return false;
    }
}
} // namespace

UrlConnection::UrlConnection(const ConnectionSettings& settings)
    : m_settings(settings), m_share(curl_share_init())
{
    // libcurl's verbose trace stays off: it prints every request header, tokens
    // and authorisation headers included, to standard error.
    if (m_share != nullptr)
    {
        // One handle at a time uses the share, so it needs no lock functions.
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(m_share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
}

UrlConnection::~UrlConnection()
{
    if (m_handle != nullptr)
        curl_easy_cleanup(m_handle);
    if (m_share != nullptr)
        curl_share_cleanup(m_share);
}

bool UrlConnection::AttachRequest(UrlRequest request, const UrlResponsePtr& response)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state.load() == RUNNING || m_transfer)
    {
        VE_LOG_WARNING("Cannot run request, as connection still running");
        if (response)
            response->SetState(UrlResponse::FAILED);
        request.FailUnlessRunning();
        return false;
    }

    m_request = request;
    m_response = response;
    m_transfer = std::make_unique<TransferState>(request);

    // Never a handle that ran a request before: libcurl 7.88 keeps a pointer to the
    // last header of a handle's previous answer after freeing it, and appends a
    // continuation line that opens the next answer's headers to that header.
    if (m_handle != nullptr)
        curl_easy_cleanup(m_handle);
    m_handle = curl_easy_init();
    if (m_handle != nullptr && m_share != nullptr)
        curl_easy_setopt(m_handle, CURLOPT_SHARE, m_share);

    request.AddHeader("User-Agent", m_settings.m_userAgent);
    if (m_handle == nullptr || !response || !request.BeginTransfer(m_handle))
    {
        VE_LOG_WARNING("failed to run request");
        m_state.store(ERROR);
        request.FailUnlessRunning();
        if (response)
            response->SetState(UrlResponse::FAILED);
        Detach();
        return false;
    }

    TransferState& transfer = *m_transfer;
    transfer.Reset(GetMilliseconds());
    transfer.body = response->GetBodyFile();
    transfer.limitMs = static_cast<uint64_t>(m_settings.m_timeout) * 1000;
    transfer.onProgress = request.GetOnProgress();
    transfer.onSizeKnown = request.GetOnSizeKnown();

    CURL* handle = m_handle;
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, m_settings.m_doRedirect ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    const CURLcode verifyPeer = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    VEASSERT(verifyPeer == CURLE_OK, "Curl peer verification failed.");
    const CURLcode verifyHost = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    VEASSERT(verifyHost == CURLE_OK, "Curl host verification failed.");
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING,
                     m_settings.m_enableCompression ? "" : static_cast<const char*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(m_settings.m_connectTimeout));

    response->SetState(UrlResponse::RUNNING);
    m_state.store(RUNNING);
    return true;
}

void UrlConnection::RunRequest()
{
    TransferState* transfer = nullptr;
    UrlRequest request;
    UrlResponsePtr response;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_transfer)
            return;
        transfer = m_transfer.get();
        request = m_request;
        response = m_response;
    }

    // No lock held here: CancelRequest must be able to act during the transfer.
    const CURLcode code = curl_easy_perform(m_handle);
    // libcurl no longer reads the request's URL, body or headers.
    request.EndTransfer();

    if (code != CURLE_OK)
    {
        request.SetState(UrlRequest::FAILED);
        response->SetState(UrlResponse::FAILED);
        VE_LOG_WARNING("Request ended with error : [%d] %s", static_cast<int>(code),
                       curl_easy_strerror(code));
        ErrorType error;
        if (MapError(code, error))
            m_lastError.store(error);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state.store(ERROR);
        Detach();
        return;
    }

    long status = 0;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    response->SetResponseCode(static_cast<int>(status));
    for (const std::string& line : transfer->headerLines)
        AddResponseHeader(*response, line);
    if (status < 400)
    {
        request.SetState(UrlRequest::FINISHED);
        response->SetState(UrlResponse::SUCCEEDED);
    }
    else
    {
        request.SetState(UrlRequest::FAILED);
        response->SetState(UrlResponse::FAILED);
        VE_LOG_WARNING("Server returned error: [%ld]", status);
        for (const std::string& line : transfer->headerLines)
            Print(LogLevel::Info, "%s", RedactHeaderForLog(line).c_str());
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.store(IDLE);
    Detach();
}

bool UrlConnection::CancelRequest()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return CancelLocked();
}

bool UrlConnection::CancelRequestIfAttached(const UrlRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_request == request && CancelLocked();
}

bool UrlConnection::CancelLocked()
{
    if (m_state.load() != RUNNING || !m_transfer)
        return false;
    m_transfer->cancel.store(true);
    m_request.SetState(UrlRequest::FAILED);
    m_state.store(ERROR);
    return true;
}

UrlResponsePtr UrlConnection::GetResponse() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_response;
}

uint64_t UrlConnection::GetReceivedDataSize() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transfer ? m_transfer->received.load() : 0;
}

int UrlConnection::GetProgress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_transfer ? m_transfer->progress.load() : 0;
}

bool UrlConnection::HasUrlRequestAttached(const UrlRequest& request) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_request == request;
}

void UrlConnection::Detach()
{
    m_request = UrlRequest();
    m_response.reset();
    m_transfer.reset();
}
} // namespace WebUtils
