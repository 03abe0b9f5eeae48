#pragma once
#include "common/VeApi.h"
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace WebUtils
{
class UrlResponse;
using UrlResponsePtr = std::shared_ptr<UrlResponse>;
class UrlConnection;

// A handle on one request record. Copies share the record: two handles denote
// the same request exactly when they share it. A default-constructed handle
// makes a new record.
//
// The setters lock the record and are refused with a warning while the request
// runs (state 2): the transfer reads the URL, body and headers in place. A request
// that has run must be given its URL again (SetUrl) before it can run again.
//
//   WebUtils::UrlRequest request;
//   request.SetMethod(WebUtils::UrlRequest::POST);
//   request.SetUrl(JoinURLPath(base, "rooms"));
//   request.AddHeader("Content-Type", "application/json");
//   request.SetData(body);
//   request.SetOnFinished([](WebUtils::UrlResponsePtr response) { ... });
//   WebUtils::Service::GetInstance().AddRequest(request);
class VE_API UrlRequest
{
public:
    enum Method
    {
        NONE = 0,
        GET = 1,
        POST = 2,
        DELETE = 3,
        PATCH = 4,
        PUT = 5,
        HEAD = 6, // the status and headers only: no body is asked for or received
    };
    enum State
    {
        FAILED = 0, // libcurl failure, status 400 or more, cancelled or refused
        READY = 1,
        RUNNING = 2,
        FINISHED = 3, // an HTTP status below 400
    };

    // Called on a worker thread: once per run, also when the run failed.
    using FinishedCallback = std::function<void(UrlResponsePtr)>;
    // Download progress in percent.
    using ProgressCallback = std::function<void(int)>;
    // libcurl's upload counts at each of its progress calls: the bytes to send (0 while
    // unknown) and those sent so far.
    using UploadProgressCallback = std::function<void(int64_t total, int64_t sent)>;
    // Total size of the reply body in bytes. Once it is known the transfer is
    // stopped: a caller that sets this asks for the size, not for the body.
    using SizeKnownCallback = std::function<void(double)>;

    UrlRequest();

    bool operator==(const UrlRequest& other) const { return m_record == other.m_record; }
    bool operator!=(const UrlRequest& other) const { return m_record != other.m_record; }

    // Also makes the request ready (state 1) again.
    void SetUrl(const std::string& url);
    void SetMethod(int method);
    // The query text of a GET (appended after "?"), the body of a POST or PATCH.
    void SetData(const std::string& data);
    // Appends "name=value", after "&" when there is data already; nothing is escaped.
    void AddData(const std::string& name, const std::string& value);
    void ClearData();
    // The body of a POST, PUT or PATCH is then read from this file (any size) while
    // it is sent, in place of the data; an empty path goes back to the data. A
    // file that cannot be opened when the request starts fails it.
    void SetBodyFile(const std::filesystem::path& path);
    // The largest reply body accepted, in bytes; a longer one fails the transfer
    // with a warning. 0 (the default) accepts any size.
    void SetMaxBodySize(uint64_t bytes);
    // Signs the request with Signature Version 4 of the cloud vendor (libcurl's
    // signing) for that region and service with the key id and secret: the signature
    // covers the method, the path and query as they stand in the URL (the caller puts
    // the query in canonical form: sorted and percent-encoded), the host, the x-amz-*
    // headers and the body's hash the caller sends as "x-amz-content-sha256". The
    // secret is never logged and never sent on to another host after a redirect.
    // An empty key id removes the signing.
    void SetAwsSignature(const std::string& region, const std::string& service,
                         const std::string& keyId, const std::string& secret);
    // Appends the line "name: value" to the request's header list.
    void AddHeader(const std::string& name, const std::string& value);
    void ClearHeaders();

    // The callbacks may be replaced at any time; a running transfer keeps the
    // progress and size callbacks it started with.
    void SetOnFinished(FinishedCallback callback);
    void SetOnProgress(ProgressCallback callback);
    void SetOnUploadProgress(UploadProgressCallback callback);
    void SetOnSizeKnown(SizeKnownCallback callback);

    // Puts URL, method, body and headers on a libcurl easy handle; false, with a
    // warning, unless the request is ready (state 1).
    bool Apply(void* easyHandle);

    std::string GetUrl() const;
    int GetMethod() const;
    std::string GetData() const;
    std::vector<std::string> GetHeaders() const;
    std::filesystem::path GetBodyFile() const;
    uint64_t GetMaxBodySize() const;
    int GetState() const;
    void SetState(int state);
    FinishedCallback GetOnFinished() const;

private:
    friend class UrlConnection;
    struct Record;

    // Apply, and on success mark the record as in transfer (state 2) under the
    // same lock, so that nothing can change what libcurl reads in place.
    // bodyFileSize: the size of the open body file, or -1 for a body from the data.
    bool BeginTransfer(void* easyHandle, int64_t bodyFileSize);
    // Puts the running request on a fresh handle for the next hop of a redirect:
    // another URL and method, and without the headers that carry credentials
    // when dropCredentials is set.
    void ApplyHop(void* easyHandle, const std::string& url, int method, int64_t bodyFileSize,
                  bool dropCredentials);
    // Lifts the protection of BeginTransfer once libcurl no longer reads the record.
    void EndTransfer();
    // Marks a run that never started as failed, unless another connection is
    // running this same record.
    void FailUnlessRunning();
    ProgressCallback GetOnProgress() const;
    UploadProgressCallback GetOnUploadProgress() const;
    SizeKnownCallback GetOnSizeKnown() const;

    std::shared_ptr<Record> m_record;
};
} // namespace WebUtils
