#pragma once
#include "common/VeApi.h"
#include "online/http/ConnectionSettings.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace WebUtils
{
struct TransferState;

// A libcurl easy handle and the request attached to it. Each request gets a fresh
// handle; a share that lives as long as the connection keeps libcurl's connections,
// TLS sessions and DNS answers, so that its requests reuse them. Attach, then run
// (blocking) on one thread; cancel from any other. Peer and host certificates are
// always verified. Only http and https are spoken; redirects (when the settings
// follow them) only to http and https, never from https to http, and without the
// headers that carry credentials or signatures once the host or port changes.
class VE_API UrlConnection
{
public:
    enum State
    {
        ERROR = 0, // never ran, or the last run failed, was cancelled or refused
        IDLE = 1,
        RUNNING = 2,
    };
    // The libcurl failures told apart; any other failure leaves the last error.
    enum ErrorType
    {
        SUCCESS = 0,
        UNSUPPORTED_PROTOCOL = 1,
        URL_MALFORMAT = 2,
        TOO_MANY_REDIRECTS = 3,
        COULDNT_RESOLVE_HOST = 4,
        COULDNT_CONNECT = 5,
        TIMEOUT = 6, // the connect limit only
        SSL_CONNECT_ERROR = 7,
        CONNECTION_CANCELLED = 8, // cancelled, inactive for too long, or the size was asked for
    };

    explicit UrlConnection(const ConnectionSettings& settings);
    ~UrlConnection();
    UrlConnection(const UrlConnection&) = delete;
    UrlConnection& operator=(const UrlConnection&) = delete;

    // Prepares the request on the handle: request and response enter state 2
    // and the connection RUNNING. On refusal request and response end in state 0.
    bool AttachRequest(UrlRequest request, const UrlResponsePtr& response);
    // Performs the attached request, records its outcome and detaches it.
    void RunRequest();
    // Tells a running transfer to stop at its next callback; false when none runs.
    bool CancelRequest();

    State GetState() const { return m_state.load(); }
    ErrorType GetLastError() const { return m_lastError.load(); }
    UrlResponsePtr GetResponse() const;
    uint64_t GetReceivedDataSize() const;
    int GetProgress() const;
    bool HasUrlRequestAttached(const UrlRequest& request) const;

    // CancelRequest only when this request is the attached one, in one step, so
    // that a request attached meanwhile is never hit instead.
    bool CancelRequestIfAttached(const UrlRequest& request);

private:
    // A fresh easy handle on the connection's share, in place of the last one.
    void NewHandle();
    // The options every hop of the attached request's transfer runs with.
    void SetTransferOptions();
    // Performs the transfer and follows its redirects; libcurl's result.
    int PerformFollowing(UrlRequest& request);
    void Detach();
    bool CancelLocked();

    std::atomic<State> m_state{ERROR};
    UrlRequest m_request;
    UrlResponsePtr m_response;
    mutable std::mutex m_mutex;
    std::unique_ptr<TransferState> m_transfer;
    ConnectionSettings m_settings;
    std::atomic<ErrorType> m_lastError{SUCCESS};
    // The easy handle of the request attached last, and the share every handle uses.
    void* m_handle = nullptr;
    void* m_share;
};

using UrlConnectionPtr = std::shared_ptr<UrlConnection>;
} // namespace WebUtils
