#include "online/http/UrlConnection.h"

#include "logging/Print.h"
#include "online/http/detail/LogRedaction.h"
#include "online/http/detail/TransferState.h"
#include "online/http/detail/UrlParts.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qetime/GetMilliseconds.h"

#include <curl/curl.h>

#include <cmath>
#include <cstring>
#include <strings.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace WebUtils
{
TransferState::~TransferState()
{
    if (bodyFd >= 0)
        ::close(bodyFd);
}

namespace
{
// libcurl's redirect limit of later versions: enough for any real chain, and a
// server that redirects to itself cannot keep a worker for ever.
constexpr long kMaxRedirects = 30;
// The pieces large bodies are received and file bodies sent in.
constexpr long kTransferPieceBytes = 256 * 1024;

bool IsBlank(char c)
{
    return static_cast<signed char>(c) <= 32;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    TransferState& transfer = *static_cast<TransferState*>(user);
    const size_t length = size * count;
    transfer.lastActivityMs = GetMilliseconds();
    transfer.windowBytes += length;
    if (transfer.cancel.load())
        return 0;
    // The body of a redirect that is followed is not the answer.
    if (transfer.redirecting)
        return length;
    if (transfer.maxBodySize != 0 && transfer.received.load() + length > transfer.maxBodySize)
    {
        transfer.tooLarge = true;
        return 0;
    }
    if (!transfer.body.Valid())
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
    transfer.windowBytes += length;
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
    {
        transfer.headerLines.clear();
        const size_t space = line.find(' ');
        transfer.lineStatus = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
        transfer.redirecting = false;
    }
    else if (transfer.followRedirects && strncasecmp(line.c_str(), "Location:", 9) == 0)
    {
        const int status = transfer.lineStatus;
        transfer.redirecting =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }
    transfer.headerLines.push_back(std::move(line));
    return length;
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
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
    if (transfer.onUploadProgress)
        transfer.onUploadProgress(int64_t(uploadTotal), int64_t(uploaded));
    if (downloadTotal != 0 && transfer.onSizeKnown)
    {
        // The caller wanted the size only.
        transfer.onSizeKnown(static_cast<double>(downloadTotal));
        return 1;
    }
    const int64_t now = GetMilliseconds();
    if (uploaded > transfer.uploaded)
    {
        transfer.windowBytes += static_cast<uint64_t>(uploaded - transfer.uploaded);
        transfer.uploaded = uploaded;
        transfer.lastActivityMs = now;
    }
    if (transfer.limitMs != 0 &&
        now - transfer.lastActivityMs > static_cast<int64_t>(transfer.limitMs))
        return 1;
    // A byte now and then is activity, but no transfer: each period must move its share.
    const int64_t period = now - transfer.windowStartMs;
    if (transfer.ratePeriodMs != 0 && transfer.minimumRate != 0 &&
        period >= static_cast<int64_t>(transfer.ratePeriodMs))
    {
        if (transfer.windowBytes * 1000 < transfer.minimumRate * static_cast<uint64_t>(period))
        {
            VE_LOG_WARNING("A transfer moved %llu bytes in %lld ms, less than %llu a second: "
                           "stopped",
                           static_cast<unsigned long long>(transfer.windowBytes),
                           static_cast<long long>(period),
                           static_cast<unsigned long long>(transfer.minimumRate));
            return 1;
        }
        transfer.windowStartMs = now;
        transfer.windowBytes = 0;
    }
    return 0;
}

// The request body from its file, as libcurl asks for it.
size_t OnReadBody(char* buffer, size_t size, size_t count, void* user)
{
    TransferState& transfer = *static_cast<TransferState*>(user);
    if (transfer.cancel.load())
        return CURL_READFUNC_ABORT;
    for (;;)
    {
        const ssize_t got = ::read(transfer.bodyFd, buffer, size * count);
        if (got >= 0)
            return static_cast<size_t>(got);
        if (errno != EINTR)
            return CURL_READFUNC_ABORT;
    }
}

// libcurl rewinds the body when it must send it again (an authentication round, a
// connection that closed before the answer).
int OnSeekBody(void* user, curl_off_t offset, int origin)
{
    TransferState& transfer = *static_cast<TransferState*>(user);
    return ::lseek(transfer.bodyFd, static_cast<off_t>(offset), origin) < 0 ? CURL_SEEKFUNC_FAIL
                                                                            : CURL_SEEKFUNC_OK;
}

// The next hop of a redirect, or the reason it is refused: http and https only, and
// never from https down to http.
bool CheckRedirect(const UrlParts& from, const std::optional<UrlParts>& to, std::string& reason)
{
    if (!to || (to->scheme != "http" && to->scheme != "https"))
    {
        reason = "only http and https are followed";
        return false;
    }
    if (from.scheme == "https" && to->scheme == "http")
    {
        reason = "https is never followed to http";
        return false;
    }
    return true;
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
    TransferState& transfer = *m_transfer;
    transfer.Reset(GetMilliseconds());

    // The body file is opened before the request is marked running, so that one that
    // cannot be read refuses the request like any other that cannot start.
    const std::filesystem::path bodyFile = request.GetBodyFile();
    bool bodyReadable = true;
    if (!bodyFile.empty())
    {
        transfer.bodyFd = ::open(bodyFile.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status
        {
        };
        if (transfer.bodyFd < 0 || ::fstat(transfer.bodyFd, &status) != 0 ||
            !S_ISREG(status.st_mode))
        {
            VE_LOG_WARNING("Cannot read the request body file: %s", std::strerror(errno));
            bodyReadable = false;
        }
        else
        {
            transfer.bodyFileSize = static_cast<int64_t>(status.st_size);
        }
    }

    NewHandle();
    request.AddHeader("User-Agent", m_settings.m_userAgent);
    if (m_handle == nullptr || !response || !bodyReadable ||
        !request.BeginTransfer(m_handle, transfer.bodyFileSize))
    {
        VE_LOG_WARNING("failed to run request");
        m_state.store(ERROR);
        request.FailUnlessRunning();
        if (response)
            response->SetState(UrlResponse::FAILED);
        Detach();
        return false;
    }

    transfer.body = response->GetBodyFile();
    transfer.limitMs = static_cast<uint64_t>(m_settings.m_timeout) * 1000;
    transfer.minimumRate = m_settings.m_minimumRate;
    transfer.ratePeriodMs = static_cast<uint64_t>(m_settings.m_minimumRateSeconds) * 1000;
    transfer.onProgress = request.GetOnProgress();
    transfer.onUploadProgress = request.GetOnUploadProgress();
    transfer.onSizeKnown = request.GetOnSizeKnown();
    transfer.maxBodySize = request.GetMaxBodySize();
    transfer.followRedirects = m_settings.m_doRedirect;
    SetTransferOptions();

    response->SetState(UrlResponse::RUNNING);
    m_state.store(RUNNING);
    return true;
}

void UrlConnection::NewHandle()
{
    // Never a handle that ran a request before: libcurl 7.88 keeps a pointer to the
    // last header of a handle's previous answer after freeing it, and appends a
    // continuation line that opens the next answer's headers to that header.
    if (m_handle != nullptr)
        curl_easy_cleanup(m_handle);
    m_handle = curl_easy_init();
    if (m_handle != nullptr && m_share != nullptr)
        curl_easy_setopt(m_handle, CURLOPT_SHARE, m_share);
}

void UrlConnection::SetTransferOptions()
{
    TransferState& transfer = *m_transfer;
    CURL* handle = m_handle;
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    // Redirects are followed here, hop by hop (RunRequest), so that each target is
    // checked and credentials never go to a host the caller did not name.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    if (transfer.bodyFd >= 0)
    {
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, &OnReadBody);
        curl_easy_setopt(handle, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(handle, CURLOPT_SEEKFUNCTION, &OnSeekBody);
        curl_easy_setopt(handle, CURLOPT_SEEKDATA, &transfer);
        // A file body is read and sent in larger pieces than libcurl's 64 KiB.
        curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, kTransferPieceBytes);
    }
    const CURLcode verifyPeer = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    VEASSERT(verifyPeer == CURLE_OK, "Curl peer verification failed.");
    const CURLcode verifyHost = curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    VEASSERT(verifyHost == CURLE_OK, "Curl host verification failed.");
    // An authority of the settings (a test's) is trusted in place of the system's.
    if (!m_settings.m_caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, m_settings.m_caFile.c_str());
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING,
                     m_settings.m_enableCompression ? "" : static_cast<const char*>(nullptr));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(m_settings.m_connectTimeout));
    // Large bodies arrive in fewer, larger pieces (libcurl's default is 16 KiB); a caller
    // that asks for the size alone keeps the small pieces, so that the transfer stops
    // before much of the body has come.
    if (!transfer.onSizeKnown)
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kTransferPieceBytes);
}

int UrlConnection::PerformFollowing(UrlRequest& request)
{
    TransferState& transfer = *m_transfer;
    // Where the first hop goes; its query does not change scheme, host or port.
    std::string url = request.GetUrl();
    int method = request.GetMethod();
    bool credentialsDropped = false;
    for (long hop = 0;; ++hop)
    {
        const CURLcode code = curl_easy_perform(m_handle);
        if (code != CURLE_OK || !transfer.redirecting || transfer.cancel.load())
            return code;
        char* location = nullptr;
        curl_easy_getinfo(m_handle, CURLINFO_REDIRECT_URL, &location);
        if (location == nullptr)
            return code;
        if (hop >= kMaxRedirects)
            return CURLE_TOO_MANY_REDIRECTS;
        const std::string next = location;
        const std::optional<UrlParts> from = ParseUrlParts(url);
        const std::optional<UrlParts> to = ParseUrlParts(next);
        std::string reason;
        if (!from || !CheckRedirect(*from, to, reason))
        {
            VE_LOG_WARNING("Redirect refused: %s", reason.c_str());
            return CURLE_UNSUPPORTED_PROTOCOL;
        }
        if (to->host != from->host || to->port != from->port)
            credentialsDropped = true;

        long status = 0;
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
        // As browsers do: 303 asks for the target with GET, and so do 301 and 302
        // after a POST; 307 and 308 repeat the request as it was.
        if ((status == 303 && method != UrlRequest::HEAD) ||
            ((status == 301 || status == 302) && method == UrlRequest::POST))
            method = UrlRequest::GET;
        const bool sendsBody =
            method == UrlRequest::POST || method == UrlRequest::PUT || method == UrlRequest::PATCH;
        // A body holds what the credentials do (a password form, a signed upload): it goes
        // to no host the caller did not name.
        if (sendsBody && credentialsDropped)
        {
            VE_LOG_WARNING("Redirect refused: a request body is never sent on to another host");
            return CURLE_UNSUPPORTED_PROTOCOL;
        }
        if (transfer.bodyFd >= 0 && sendsBody && ::lseek(transfer.bodyFd, 0, SEEK_SET) < 0)
            return CURLE_READ_ERROR;

        url = next;
        NewHandle();
        if (m_handle == nullptr)
            return CURLE_OUT_OF_MEMORY;
        SetTransferOptions();
        request.ApplyHop(m_handle, url, method, sendsBody ? transfer.bodyFileSize : -1,
                         credentialsDropped);
        transfer.redirecting = false;
        transfer.lineStatus = 0;
    }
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
    const CURLcode code = static_cast<CURLcode>(PerformFollowing(request));
    // libcurl no longer reads the request's URL, body or headers.
    request.EndTransfer();

    if (code != CURLE_OK)
    {
        request.SetState(UrlRequest::FAILED);
        response->SetState(UrlResponse::FAILED);
        if (transfer->tooLarge)
            VE_LOG_WARNING("The answer is larger than the %llu bytes accepted",
                           static_cast<unsigned long long>(transfer->maxBodySize));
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
    curl_off_t length = -1;
    if (curl_easy_getinfo(m_handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        response->SetContentLength(static_cast<int64_t>(length));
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
