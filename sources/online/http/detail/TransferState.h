#pragma once
#include "online/http/UrlRequest.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace WebUtils
{
// What libcurl's callbacks of one attached request work on; owned by the
// connection from attach to detach. The callbacks run on the worker thread;
// only the cancel flag and the two counters are touched from other threads.
struct TransferState
{
    // The inactivity limit before the settings' one is put in place.
    static constexpr uint64_t kDefaultLimitMs = 600000;

    explicit TransferState(UrlRequest attached) : request(std::move(attached)) {}
    ~TransferState();
    TransferState(const TransferState&) = delete;
    TransferState& operator=(const TransferState&) = delete;

    void Reset(int64_t now)
    {
        headerLines.clear();
        cancel.store(false);
        lastActivityMs = now;
        limitMs = kDefaultLimitMs;
        windowStartMs = now;
        windowBytes = 0;
        body = Qe::FileHandle();
        received.store(0);
        progress.store(0);
        uploaded = 0;
        lineStatus = 0;
        redirecting = false;
        tooLarge = false;
    }

    // Header lines of the latest response (interim and redirect replies dropped).
    std::vector<std::string> headerLines;
    std::atomic<bool> cancel{false};
    int64_t lastActivityMs = 0;
    uint64_t limitMs = kDefaultLimitMs;
    // The bytes moved since the current rate period began, the least average rate (bytes a
    // second) they must reach by its end (0: none) and the period's length.
    int64_t windowStartMs = 0;
    uint64_t windowBytes = 0;
    uint64_t minimumRate = 0;
    uint64_t ratePeriodMs = 0;
    Qe::FileHandle body;
    std::atomic<uint64_t> received{0};
    std::atomic<int> progress{0};
    // Body bytes sent so far: an upload in progress is activity too.
    int64_t uploaded = 0;
    UrlRequest request;
    // The status of the answer being read, and whether it is a redirect that will be
    // followed (its body is not the caller's and is dropped).
    int lineStatus = 0;
    bool followRedirects = false;
    bool redirecting = false;
    // The body of the request read from a file (-1: none) and that file's size.
    int bodyFd = -1;
    int64_t bodyFileSize = -1;
    // The reply body's limit (0: none), and whether it was exceeded.
    uint64_t maxBodySize = 0;
    bool tooLarge = false;
    // Taken from the request when it is attached.
    UrlRequest::ProgressCallback onProgress;
    UrlRequest::UploadProgressCallback onUploadProgress;
    UrlRequest::SizeKnownCallback onSizeKnown;
};
} // namespace WebUtils
