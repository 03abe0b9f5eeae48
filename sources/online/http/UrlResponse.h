#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Json
{
class Value;
}

namespace WebUtils
{
// The outcome of one queued request: its state, the HTTP status, the reply
// headers and the body file. The worker fills it; the caller reads it once the
// state is 3 (succeeded) or 0 (failed), or from the request's completion callback.
// GetJson needs <json/value.h> at the call site.
class VE_API UrlResponse
{
public:
    enum State
    {
        FAILED = 0,
        PENDING = 1,
        RUNNING = 2,
        SUCCEEDED = 3,
    };

    // The body is written into body (a file on disk or in memory).
    explicit UrlResponse(Qe::FileHandle body);

    bool IsSuccessful() const { return m_state.load() == SUCCEEDED; }
    bool HasFailed() const { return m_state.load() == FAILED; }
    int GetState() const { return m_state.load(); }
    void SetState(int state) { m_state.store(state); }

    // The HTTP status; 0 until a reply has arrived.
    int GetResponseCode() const { return m_responseCode.load(); }
    void SetResponseCode(int code) { m_responseCode.store(code); }

    // The value of the header with exactly this (case-sensitive) name, or null.
    // The pointer stays valid until the header is set again.
    const char* GetHeader(const char* name) const;
    // Inserts or overwrites; a repeated header keeps its last value.
    void SetHeader(const std::string& name, const char* value);
    std::map<std::string, std::string> GetHeaders() const;

    // The body's size as the reply declared it (the answer to a HEAD), -1 when unknown.
    int64_t GetContentLength() const { return m_contentLength.load(); }
    void SetContentLength(int64_t bytes) { m_contentLength.store(bytes); }

    // True once the request was taken out of the queue unrun (Cancel, CancelAll, the
    // service stopping): no callback will come, and the state stays pending.
    bool WasDropped() const { return m_dropped.load(); }
    void SetDropped() { m_dropped.store(true); }

    // The body parsed as JSON when the reply's content type is
    // "application/json" or "application/vnd.api+json" (parameters allowed),
    // else a null value. A body that does not parse gives what the parser made of it.
    VE_INTERNAL Json::Value GetJson() const;

    // The body's bytes and their count; data is null for a body written to disk.
    size_t GetBody(const char*& data, size_t& size) const;
    const Qe::FileHandle& GetBodyFile() const { return m_body; }

private:
    Qe::FileHandle m_body;
    std::atomic<int> m_responseCode{0};
    mutable std::mutex m_headersMutex;
    std::map<std::string, std::string> m_headers;
    std::atomic<int> m_state{PENDING};
    std::atomic<int64_t> m_contentLength{-1};
    std::atomic<bool> m_dropped{false};
};

using UrlResponsePtr = std::shared_ptr<UrlResponse>;
} // namespace WebUtils

// The body as a string; empty for a body written to disk.
void ResponseBodyToString(const WebUtils::UrlResponsePtr& response, std::string& out);
