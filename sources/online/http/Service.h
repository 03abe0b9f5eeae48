#pragma once
#include "common/VeApi.h"
#include "online/http/ConnectionSettings.h"
#include "online/http/UrlConnection.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"
#include "online/http/detail/CurlInstance.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace WebUtils
{
// The engine's HTTP client: a fixed pool of workers, each with its own
// connection, performs queued requests in arrival order. AddRequest returns at
// once with the response, which the caller polls or reads in the request's
// completion callback; every callback runs on a worker thread.
//
// Lock order: queue, then connection, then request. No lock is held while a
// transfer runs or a completion callback is called.
class VE_API Service
{
public:
    // An object of the caller's that travels with a queued request and is
    // released once the request has been handled; the service never reads it.
    class CustomPayload
    {
    public:
        virtual ~CustomPayload() = default;
    };
    using CustomPayloadPtr = std::shared_ptr<CustomPayload>;

    // One queue entry.
    struct ResponceRequestBond
    {
        UrlRequest request;
        UrlResponsePtr response;
        CustomPayloadPtr payload;
    };

    // The process-wide service, created on first use; the application calls
    // Init on it once at start-up.
    static Service& GetInstance();

    // A service of its own (tools and tests); the application uses GetInstance.
    Service();
    // Drops the queue without callbacks, cancels the running transfers and joins
    // the workers, each of which still completes its current request.
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Starts count workers, each with a connection made from settings. Once per
    // service: a second call is refused with a warning.
    void Init(int count, const ConnectionSettings& settings = ConnectionSettings());

    // Queues the request; the body goes into target when it holds a valid file,
    // else into a new in-memory file. Never waits for the network.
    UrlResponsePtr AddRequest(UrlRequest request, Qe::FileHandle target = Qe::FileHandle(),
                              CustomPayloadPtr payload = CustomPayloadPtr());
    // Queues the request and waits, polling every step, until its completion callback
    // has run; then the response. Null, with a warning, when the request cannot
    // finish: no workers, dropped from the queue (cancelled, the service stopping),
    // or no completion within GetWaitLimit (the request is then cancelled). Never
    // call it from a completion callback. The limit counts from the last moment the
    // transfer was seen running: a long transfer that keeps moving is bounded by the
    // connection's inactivity limit and least rate instead. The body goes into target as
    // for AddRequest.
    UrlResponsePtr
    AddRequestAndWait(UrlRequest request,
                      std::chrono::milliseconds step = std::chrono::milliseconds(100),
                      Qe::FileHandle target = Qe::FileHandle());
    // As AddRequestAndWait, calling `whileWaiting` on the waiting thread at every step and
    // once more at the end: what a transfer's callbacks gathered on the worker is shown
    // from the thread that owns the display.
    UrlResponsePtr AddRequestAndWatch(UrlRequest request, std::chrono::milliseconds step,
                                      const std::function<void()>& whileWaiting,
                                      Qe::FileHandle target = Qe::FileHandle());
    // Removes the request from the queue (no callback; its response stays
    // pending) and stops it on the connection running it.
    void Cancel(UrlRequest& request);
    // Empties the queue (no callbacks) and stops every running transfer.
    void CancelAll();
    // How long a caller waits for a queued request's completion at most: the
    // connect and inactivity limits of the settings plus a margin for the queue.
    std::chrono::milliseconds GetWaitLimit();
    // True once the service is being destroyed: queued requests will not run.
    bool IsStopping() const;
    // The workers Init started; 0 before Init, when queued requests never run.
    int GetWorkerCount();
    // True when nothing is queued and every taken request has been completed,
    // its completion callback included.
    bool Finished();

    // A new request carrying the header "token-authorization" with the stored token.
    UrlRequest NewRequest();
    void SetToken(const std::string& token);

    // Flushes the body file, then calls the request's completion callback.
    void OnRequestFinished(const ResponceRequestBond& bond);

private:
    static constexpr uint64_t kWaitMarginSeconds = 10;

    void WorkerLoop(size_t index);
    // Empties the queue, marking each removed response as dropped.
    void DropQueue();

    CurlInstance m_curl;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_workers;
    std::vector<UrlConnectionPtr> m_connections;
    std::deque<ResponceRequestBond> m_queue;
    std::mutex m_queueMutex;
    std::condition_variable m_wakeUp;
    int m_count = 0;
    ConnectionSettings m_settings;
    // Per worker, under the queue mutex: from taking an entry until its callback returned.
    std::vector<char> m_busy;
    std::mutex m_tokenMutex;
    std::string m_token;
};
} // namespace WebUtils
