#include "online/http/Service.h"
#include "HttpTestUtil.h"
#include "TestHttpServer.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace HttpTest;
using namespace std::chrono_literals;
using WebUtils::ConnectionSettings;
using WebUtils::Service;
using WebUtils::UrlRequest;
using WebUtils::UrlResponse;
using WebUtils::UrlResponsePtr;

namespace
{
ConnectionSettings ServiceSettings()
{
    ConnectionSettings settings;
    settings.m_timeout = 10;
    settings.m_connectTimeout = 2;
    return settings;
}

// A GET of the URL, calling `onFinished` back at its end when given.
UrlRequest Get(const std::string& url, UrlRequest::FinishedCallback onFinished = {})
{
    UrlRequest request;
    request.SetMethod(UrlRequest::GET);
    request.SetUrl(url);
    if (onFinished)
        request.SetOnFinished(std::move(onFinished));
    return request;
}

// The path of the i-th of several requests, "<stem><i>".
// GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a path
// that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
std::string NumberedPath(const char* stem, int i)
{
    return stem + std::to_string(i);
}
#pragma GCC diagnostic pop

std::string ResponseText(const UrlResponsePtr& response)
{
    std::string text;
    ResponseBodyToString(response, text);
    return text;
}

// Counts completions and the threads they ran on.
class Completions
{
public:
    UrlRequest::FinishedCallback Callback()
    {
        return [this](UrlResponsePtr response)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_responses.push_back(std::move(response));
            m_threads.insert(std::this_thread::get_id());
        };
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_responses.size();
    }
    std::vector<UrlResponsePtr> Responses()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_responses;
    }
    std::set<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<UrlResponsePtr> m_responses;
    std::set<std::thread::id> m_threads;
};

// A handler that holds "/hold" requests until released (or the server stops),
// tracks how many requests it serves at once and echoes the target otherwise.
class Holder
{
public:
    void operator()(const ReceivedRequest& request, Exchange& exchange)
    {
        const int now = ++m_active;
        int seen = m_maxActive.load();
        while (now > seen && !m_maxActive.compare_exchange_weak(seen, now))
        {
        }
        if (request.target.rfind("/hold", 0) == 0)
        {
            ++m_holding;
            exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab");
            while (!m_released.load() && exchange.Sleep(5ms))
            {
            }
            exchange.Send("cd");
            --m_holding;
        }
        else
        {
            if (request.target.rfind("/slow", 0) == 0)
                exchange.Sleep(30ms);
            exchange.Respond(200, request.target);
        }
        --m_active;
    }

    std::atomic<int> m_active{0};
    std::atomic<int> m_maxActive{0};
    std::atomic<int> m_holding{0};
    std::atomic<bool> m_released{false};
};
} // namespace

TEST(Service, ConcurrentRequestsAllCompleteOnTheWorkers)
{
    Holder holder;
    TestHttpServer server(std::ref(holder));
    Completions done;
    std::vector<UrlResponsePtr> responses;
    {
        Service service;
        service.Init(3, ServiceSettings());
        EXPECT_TRUE(service.Finished());
        for (int i = 0; i < 24; ++i)
        {
            UrlRequest request = Get(server.Url(NumberedPath("/slow/", i)), done.Callback());
            responses.push_back(service.AddRequest(request));
        }
        ASSERT_TRUE(WaitUntil([&] { return service.Finished(); }));
        // Finished means every completion callback has returned.
        EXPECT_EQ(done.Count(), responses.size());
    }
    for (size_t i = 0; i < responses.size(); ++i)
    {
        EXPECT_TRUE(responses[i]->IsSuccessful()) << i;
        EXPECT_EQ(ResponseText(responses[i]), NumberedPath("/slow/", int(i)));
    }
    EXPECT_EQ(holder.m_maxActive.load(), 3);
    const std::set<std::thread::id> threads = done.Threads();
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_LE(threads.size(), 3u);
}

TEST(Service, OneWorkerStartsRequestsInArrivalOrder)
{
    TestHttpServer server([](const ReceivedRequest& request, Exchange& exchange)
                          { exchange.Respond(200, request.target); });
    Service service;
    service.Init(1, ServiceSettings());
    std::vector<UrlResponsePtr> responses;
    for (int i = 0; i < 10; ++i)
        responses.push_back(service.AddRequest(Get(server.Url(NumberedPath("/", i)))));
    ASSERT_TRUE(WaitUntil([&] { return service.Finished(); }));
    const std::vector<ReceivedRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(seen[i].target, NumberedPath("/", i));
}

TEST(Service, CancelRemovesQueuedRequestsSilentlyAndStopsRunningOnes)
{
    Holder holder;
    TestHttpServer server(std::ref(holder));
    Service service;
    service.Init(1, ServiceSettings());

    Completions runningDone;
    UrlRequest running = Get(server.Url("/hold"), runningDone.Callback());
    UrlResponsePtr runningResponse = service.AddRequest(running);
    ASSERT_TRUE(WaitUntil([&] { return holder.m_holding.load() == 1; }));

    Completions queuedDone;
    UrlRequest queued = Get(server.Url("/queued"), queuedDone.Callback());
    UrlResponsePtr queuedResponse = service.AddRequest(queued);
    EXPECT_FALSE(service.Finished());

    service.Cancel(queued);
    service.Cancel(running);
    ASSERT_TRUE(WaitUntil([&] { return service.Finished(); }, 5s));

    EXPECT_EQ(queuedDone.Count(), 0u);
    EXPECT_EQ(queuedResponse->GetState(), UrlResponse::PENDING);
    ASSERT_EQ(runningDone.Count(), 1u);
    EXPECT_EQ(runningDone.Responses()[0], runningResponse);
    EXPECT_TRUE(runningResponse->HasFailed());
    EXPECT_EQ(running.GetState(), UrlRequest::FAILED);
    for (const ReceivedRequest& request : server.Requests())
        EXPECT_NE(request.target, "/queued");
}

TEST(Service, CancelAllEmptiesTheQueueAndStopsEveryTransfer)
{
    Holder holder;
    TestHttpServer server(std::ref(holder));
    Service service;
    service.Init(2, ServiceSettings());
    Completions done;
    std::vector<UrlResponsePtr> responses;
    for (int i = 0; i < 6; ++i)
    {
        UrlRequest request = Get(server.Url(NumberedPath("/hold/", i)), done.Callback());
        responses.push_back(service.AddRequest(request));
    }
    ASSERT_TRUE(WaitUntil([&] { return holder.m_holding.load() == 2; }));
    service.CancelAll();
    ASSERT_TRUE(WaitUntil([&] { return service.Finished(); }, 5s));
    EXPECT_EQ(done.Count(), 2u);
    EXPECT_TRUE(responses[0]->HasFailed());
    EXPECT_TRUE(responses[1]->HasFailed());
    for (size_t i = 2; i < responses.size(); ++i)
        EXPECT_EQ(responses[i]->GetState(), UrlResponse::PENDING) << i;
}

TEST(Service, ARecordQueuedTwiceRunsOnceAndStillCallsBack)
{
    TestHttpServer server([](const ReceivedRequest& request, Exchange& exchange)
                          { exchange.Respond(200, request.target); });
    VeTest::LogCapture log;
    Service service;
    service.Init(1, ServiceSettings());
    Completions done;
    UrlRequest request = Get(server.Url("/twice"), done.Callback());
    UrlResponsePtr first = service.AddRequest(request);
    UrlResponsePtr second = service.AddRequest(request);
    ASSERT_TRUE(WaitUntil([&] { return service.Finished(); }));
    EXPECT_EQ(done.Count(), 2u);
    EXPECT_TRUE(first->IsSuccessful());
    EXPECT_TRUE(second->HasFailed());
    EXPECT_TRUE(log.Contains("W: Request is not initialized properly"));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST(Service, TheSameRecordOnTwoWorkersRunsOnce)
{
    Holder holder;
    TestHttpServer server(std::ref(holder));
    VeTest::LogCapture log;
    Service service;
    service.Init(2, ServiceSettings());
    Completions done;
    UrlRequest request = Get(server.Url("/hold"), done.Callback());
    UrlResponsePtr first = service.AddRequest(request);
    ASSERT_TRUE(WaitUntil([&] { return holder.m_holding.load() == 1; }));
    UrlResponsePtr second = service.AddRequest(request);
    ASSERT_TRUE(WaitUntil([&] { return done.Count() == 1; }));
    EXPECT_TRUE(second->HasFailed());
    // The refusal leaves the run in progress alone.
    EXPECT_EQ(request.GetState(), UrlRequest::RUNNING);
    holder.m_released = true;
    ASSERT_TRUE(WaitUntil([&] { return service.Finished(); }));
    EXPECT_TRUE(first->IsSuccessful());
    EXPECT_EQ(ResponseText(first), "abcd");
    EXPECT_EQ(request.GetState(), UrlRequest::FINISHED);
}

TEST(Service, TokenTravelsInItsHeaderAndNeverReachesTheLog)
{
    const std::string token = "tok-7f3e9a-SECRET";
    TestHttpServer server(
        [](const ReceivedRequest&, Exchange& exchange) {
            exchange.Respond(401, "denied", {{"WWW-Authenticate", "Token"}});
        });
    VeTest::LogCapture log;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    {
        Service service;
        service.Init(1, ServiceSettings());
        service.SetToken(token);
        UrlRequest request = service.NewRequest();
        EXPECT_EQ(request.GetHeaders(), std::vector<std::string>{"token-authorization: " + token});
        request.SetMethod(UrlRequest::POST);
        request.SetUrl(server.Url("/secure?session=" + token));
        request.AddHeader("Authorization", "Bearer " + token);
        request.SetData("{}");
        UrlResponsePtr response = service.AddRequest(request);
        ASSERT_TRUE(WaitUntil([&] { return service.Finished(); }));
        EXPECT_TRUE(response->HasFailed());
        EXPECT_EQ(response->GetResponseCode(), 401);
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("token-authorization"), token);
    EXPECT_TRUE(log.Contains("W: Server returned error: [401]"));
    EXPECT_EQ(log.Text().find(token), std::string::npos) << log.Text();
    EXPECT_EQ(errors.find(token), std::string::npos) << errors;
    EXPECT_EQ(output.find(token), std::string::npos) << output;
}

TEST(Service, LargeDownloadsToMemoryAndToFile)
{
    const std::string payload = PatternBytes(12 * 1024 * 1024 + 3);
    TestHttpServer server([&](const ReceivedRequest&, Exchange& exchange)
                          { exchange.Respond(200, payload); });
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "big.bin";
    UrlResponsePtr inMemory;
    UrlResponsePtr onDisk;
    {
        Service service;
        service.Init(2, ServiceSettings());
        inMemory = service.AddRequest(Get(server.Url("/a")));
        onDisk = service.AddRequest(
            Get(server.Url("/b")),
            Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_WRITE), path));
        // A target without a valid file falls back to memory.
        UrlResponsePtr fallback = service.AddRequest(Get(server.Url("/c")), Qe::FileHandle());
        ASSERT_TRUE(WaitUntil([&] { return service.Finished(); }));
        EXPECT_TRUE(ResponseText(fallback) == payload);
    }
    ASSERT_TRUE(inMemory->IsSuccessful());
    EXPECT_TRUE(ResponseText(inMemory) == payload);
    ASSERT_TRUE(onDisk->IsSuccessful());
    EXPECT_EQ(onDisk->GetBodyFile().GetPath(), path);
    onDisk.reset();
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == payload) << written.size();
}

TEST(Service, PayloadIsReleasedOnceTheRequestIsHandled)
{
    TestHttpServer server([](const ReceivedRequest&, Exchange& exchange)
                          { exchange.Respond(200, "ok"); });
    Service service;
    service.Init(1, ServiceSettings());
    auto payload = std::make_shared<Service::CustomPayload>();
    std::weak_ptr<Service::CustomPayload> watch = payload;
    service.AddRequest(Get(server.Url("/p")), Qe::FileHandle(), std::move(payload));
    ASSERT_TRUE(WaitUntil([&] { return service.Finished(); }));
    EXPECT_TRUE(watch.expired());
}

TEST(Service, ShutdownCancelsRunningTransfersAndDropsTheQueue)
{
    Holder holder;
    TestHttpServer server(std::ref(holder));
    Completions done;
    UrlResponsePtr running;
    UrlResponsePtr queued;
    const auto start = std::chrono::steady_clock::now();
    {
        Service service;
        service.Init(1, ServiceSettings());
        UrlRequest hold = Get(server.Url("/hold"), done.Callback());
        running = service.AddRequest(hold);
        UrlRequest later = Get(server.Url("/later"), done.Callback());
        queued = service.AddRequest(later);
        ASSERT_TRUE(WaitUntil([&] { return holder.m_holding.load() == 1; }));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(done.Count(), 1u);
    EXPECT_TRUE(running->HasFailed());
    EXPECT_EQ(queued->GetState(), UrlResponse::PENDING);
}

TEST(Service, TheProcessWideInstanceStartsOnce)
{
    TestHttpServer server([](const ReceivedRequest&, Exchange& exchange)
                          { exchange.Respond(200, "hello"); });
    VeTest::LogCapture log;
    Service& service = Service::GetInstance();
    EXPECT_EQ(&service, &Service::GetInstance());
    service.Init(3, ConnectionSettings());
    service.Init(2, ConnectionSettings());
    EXPECT_TRUE(log.Contains("W: The HTTP service is already running"));

    std::atomic<bool> called{false};
    UrlRequest request = Get(server.Url("/"));
    request.SetOnFinished([&](UrlResponsePtr) { called = true; });
    UrlResponsePtr response = service.AddRequest(request);
    ASSERT_TRUE(WaitUntil([&] { return called.load(); }));
    EXPECT_EQ(ResponseText(response), "hello");
}
