#include "online/http/UrlConnection.h"
#include "HttpTestUtil.h"
#include "TestHttpServer.h"
#include "online/http/detail/CurlInstance.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <json/value.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace HttpTest;
using namespace std::chrono_literals;
using WebUtils::ConnectionSettings;
using WebUtils::UrlConnection;
using WebUtils::UrlRequest;
using WebUtils::UrlResponse;
using WebUtils::UrlResponsePtr;

namespace
{
// Short limits so that every failing case ends within seconds.
ConnectionSettings FastSettings()
{
    ConnectionSettings settings;
    settings.m_timeout = 5;
    settings.m_connectTimeout = 2;
    return settings;
}

UrlResponsePtr EmptyMemoryResponse()
{
    return std::make_shared<UrlResponse>(
        Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), std::filesystem::path()));
}

UrlRequest Request(int method, const std::string& url, const std::string& data = "")
{
    UrlRequest request;
    request.SetMethod(method);
    request.SetUrl(url);
    if (!data.empty())
        request.SetData(data);
    return request;
}

std::string Body(const UrlResponsePtr& response)
{
    std::string text;
    ResponseBodyToString(response, text);
    return text;
}

class Connection : public ::testing::Test
{
protected:
    // Attaches and runs on this thread; the response, also when the attach was refused.
    UrlResponsePtr Run(UrlConnection& connection, const UrlRequest& request,
                       UrlResponsePtr response = EmptyMemoryResponse())
    {
        if (connection.AttachRequest(request, response))
            connection.RunRequest();
        return response;
    }

    CurlInstance m_curl;
    VeTest::LogCapture m_log;
};

// Replies 200 with the request line's target as the body.
void EchoTarget(const ReceivedRequest& request, Exchange& exchange)
{
    exchange.Respond(200, request.target, {{"Content-Type", "text/plain"}});
}
} // namespace

TEST_F(Connection, NewConnectionReportsErrorStateAndNothingAttached)
{
    UrlConnection connection(FastSettings());
    EXPECT_EQ(connection.GetState(), UrlConnection::ERROR);
    EXPECT_EQ(connection.GetLastError(), UrlConnection::SUCCESS);
    EXPECT_EQ(connection.GetProgress(), 0);
    EXPECT_EQ(connection.GetReceivedDataSize(), 0u);
    EXPECT_EQ(connection.GetResponse(), nullptr);
    EXPECT_FALSE(connection.CancelRequest());
    EXPECT_FALSE(connection.HasUrlRequestAttached(UrlRequest()));
}

TEST_F(Connection, GetAppendsTheDataAsQueryAndSendsHeaders)
{
    TestHttpServer server(EchoTarget);
    UrlConnection connection(FastSettings());

    UrlRequest withData = Request(UrlRequest::GET, server.Url("/path"), "a=1&b=2");
    withData.AddHeader("X-Custom", "yes");
    UrlResponsePtr response = Run(connection, withData);
    EXPECT_TRUE(response->IsSuccessful());
    EXPECT_EQ(response->GetResponseCode(), 200);
    EXPECT_EQ(Body(response), "/path?a=1&b=2");
    EXPECT_EQ(withData.GetState(), UrlRequest::FINISHED);
    EXPECT_EQ(connection.GetState(), UrlConnection::IDLE);
    EXPECT_EQ(connection.GetResponse(), nullptr);
    ASSERT_NE(response->GetHeader("Content-Type"), nullptr);
    EXPECT_STREQ(response->GetHeader("Content-Type"), "text/plain");

    UrlResponsePtr plain = Run(connection, Request(UrlRequest::GET, server.Url("/path")));
    EXPECT_EQ(Body(plain), "/path");

    const std::vector<ReceivedRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].Header("X-Custom"), "yes");
    EXPECT_EQ(seen[0].Header("User-Agent"), "Veltrin");
    EXPECT_FALSE(seen[1].HasHeader("X-Custom"));
    // One handle, one kept-alive connection.
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(Connection, MethodsAndBodies)
{
    TestHttpServer server([](const ReceivedRequest& request, Exchange& exchange)
                          { exchange.Respond(200, request.method + " " + request.body); });
    UrlConnection connection(FastSettings());
    const std::string large = PatternBytes(3 * 1024 * 1024 + 5);
    const struct
    {
        int method;
        std::string data;
        std::string expected;
    } cases[] = {
        {UrlRequest::POST, "k=v&x=y", "POST k=v&x=y"},
        {UrlRequest::PATCH, "{\"p\":1}", "PATCH {\"p\":1}"},
        {UrlRequest::DELETE, "ignored=1", "DELETE "},
        {UrlRequest::POST, "", "POST "},
        {UrlRequest::POST, large, "POST " + large},
        // No method after a POST on the same handle: a plain GET, not a POST of
        // the earlier request's body.
        {UrlRequest::NONE, "", "GET "},
        {UrlRequest::GET, "q=1", "GET "},
    };
    for (const auto& c : cases)
    {
        UrlResponsePtr response = Run(connection, Request(c.method, server.Url("/m"), c.data));
        EXPECT_TRUE(response->IsSuccessful()) << c.method;
        EXPECT_TRUE(Body(response) == c.expected) << c.method << " " << c.data.size();
    }
    const std::vector<ReceivedRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), std::size(cases));
    EXPECT_EQ(seen[0].Header("Content-Length"), "7");
    EXPECT_EQ(seen[2].target, "/m");
    EXPECT_FALSE(seen[2].HasHeader("Content-Length") && seen[2].Header("Content-Length") != "0");
    EXPECT_EQ(seen[6].target, "/m?q=1");
}

TEST_F(Connection, ARunRequestNeedsItsUrlAgainAndGainsAUserAgentPerAttach)
{
    TestHttpServer server(EchoTarget);
    UrlConnection connection(FastSettings());
    UrlRequest request = Request(UrlRequest::GET, server.Url("/again"));
    ASSERT_TRUE(Run(connection, request)->IsSuccessful());

    m_log.Clear();
    UrlResponsePtr refused = Run(connection, request);
    EXPECT_TRUE(refused->HasFailed());
    EXPECT_EQ(request.GetState(), UrlRequest::FAILED);
    EXPECT_EQ(connection.GetState(), UrlConnection::ERROR);
    EXPECT_TRUE(m_log.Contains("W: Request is not initialized properly\n"));
    EXPECT_TRUE(m_log.Contains("W: failed to run request\n"));
    EXPECT_EQ(server.Requests().size(), 1u);

    request.SetUrl(server.Url("/again"));
    EXPECT_EQ(request.GetState(), UrlRequest::READY);
    ASSERT_TRUE(Run(connection, request)->IsSuccessful());
    int agents = 0;
    for (const std::string& line : request.GetHeaders())
        agents += line == "User-Agent: Veltrin";
    EXPECT_EQ(agents, 3);
}

TEST_F(Connection, ErrorStatusKeepsStatusHeadersAndBodyAndLogsNoCredentials)
{
    TestHttpServer server(
        [](const ReceivedRequest&, Exchange& exchange)
        {
            exchange.Respond(404, "{\"error\":\"missing\"}",
                             {{"Content-Type", "application/json"},
                              {"Set-Cookie", "sid=SECRET-COOKIE"},
                              {"X-Auth-Token", "SECRET-HEADER"},
                              {"Location", "/elsewhere?access_token=SECRET-LOCATION"}});
        });
    UrlConnection connection(FastSettings());
    UrlRequest request = Request(UrlRequest::GET, server.Url("/thing?api_key=SECRET-QUERY"));
    request.AddHeader("Authorization", "Token SECRET-REQUEST");
    UrlResponsePtr response = Run(connection, request);

    EXPECT_TRUE(response->HasFailed());
    EXPECT_EQ(request.GetState(), UrlRequest::FAILED);
    EXPECT_EQ(response->GetResponseCode(), 404);
    EXPECT_EQ(connection.GetState(), UrlConnection::IDLE);
    EXPECT_EQ(connection.GetLastError(), UrlConnection::SUCCESS);
    const Json::Value json = response->GetJson();
    EXPECT_EQ(json["error"].asString(), "missing");
    ASSERT_NE(response->GetHeader("Set-Cookie"), nullptr);
    EXPECT_STREQ(response->GetHeader("Set-Cookie"), "sid=SECRET-COOKIE");

    const std::string text = m_log.Text();
    EXPECT_NE(text.find("W: Server returned error: [404]\nFile:"), std::string::npos);
    EXPECT_NE(text.find("I: HTTP/1.1 404 Not Found\n"), std::string::npos);
    EXPECT_NE(text.find("I: Content-Type: application/json\n"), std::string::npos);
    EXPECT_NE(text.find("I: Set-Cookie: ***\n"), std::string::npos);
    EXPECT_NE(text.find("I: Location: /elsewhere?access_token=***\n"), std::string::npos);
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
}

TEST_F(Connection, ServerErrorFailsTheRequest)
{
    TestHttpServer server([](const ReceivedRequest&, Exchange& exchange)
                          { exchange.Respond(500, "boom"); });
    UrlConnection connection(FastSettings());
    UrlResponsePtr response = Run(connection, Request(UrlRequest::POST, server.Url("/"), "x"));
    EXPECT_TRUE(response->HasFailed());
    EXPECT_EQ(response->GetResponseCode(), 500);
    EXPECT_EQ(Body(response), "boom");
    EXPECT_TRUE(m_log.Contains("W: Server returned error: [500]"));
}

TEST_F(Connection, ResponseHeadersAreParsedFromTheLines)
{
    TestHttpServer server(
        [](const ReceivedRequest&, Exchange& exchange)
        {
            exchange.Send("HTTP/1.1 200 OK\r\n"
                          "X-Empty:\r\n"
                          "X-Blank:    \r\n"
                          "X-Rep: 1\r\n"
                          "X-Rep: 2\r\n"
                          "X-Colons: :: value\r\n"
                          "X-Spaced  :  padded  \r\n"
                          "content-type: application/json\r\n"
                          "Content-Length: 2\r\n\r\n{}");
        });
    UrlConnection connection(FastSettings());
    UrlResponsePtr response = Run(connection, Request(UrlRequest::GET, server.Url("/h")));
    ASSERT_TRUE(response->IsSuccessful()) << m_log.Text();
    const std::map<std::string, std::string> headers = response->GetHeaders();
    EXPECT_EQ(headers.count("X-Empty"), 0u);
    EXPECT_EQ(headers.count("X-Blank"), 0u);
    EXPECT_EQ(headers.at("X-Rep"), "2");
    EXPECT_EQ(headers.at("X-Colons"), "value");
    EXPECT_EQ(headers.at("X-Spaced"), "padded");
    // The status line has no colon and is not a header.
    EXPECT_EQ(headers.size(), 5u);
    EXPECT_TRUE(response->GetJson().isObject());
}

// libcurl 7.88 kept a pointer to the last header of a handle's previous answer after
// freeing it, and appended to it a continuation line that opened the next answer's
// headers (a read of freed memory, found by fuzzing). Each request has a handle of its
// own; connections are still reused.
TEST_F(Connection, AnAnswerOpeningWithAContinuationLineFailsAlone)
{
    TestHttpServer server(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.target == "/folded")
                exchange.Send("HTTP/1.1 200 OK\r\n X-Folded: onto nothing\r\n"
                              "Content-Length: 2\r\n\r\n{}");
            else
                exchange.Respond(200, "{}", {{"X-Before", "1"}});
        });
    UrlConnection connection(FastSettings());
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(
            Run(connection, Request(UrlRequest::GET, server.Url("/plain")))->IsSuccessful());
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(Run(connection, Request(UrlRequest::GET, server.Url("/folded")))->HasFailed());
    const UrlResponsePtr after = Run(connection, Request(UrlRequest::GET, server.Url("/plain")));
    EXPECT_TRUE(after->IsSuccessful()) << m_log.Text();
    EXPECT_EQ(Body(after), "{}");
}

TEST_F(Connection, RedirectsAreFollowedOrReportedAndLoopsEnd)
{
    TestHttpServer server(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.target == "/old")
                exchange.Respond(302, "moved", {{"Location", "/new"}, {"X-From", "old"}});
            else if (request.target == "/loop")
                exchange.Respond(302, "", {{"Location", "/loop"}});
            else
                exchange.Respond(200, "here", {{"X-From", "new"}});
        });

    UrlConnection following(FastSettings());
    UrlResponsePtr followed = Run(following, Request(UrlRequest::GET, server.Url("/old")));
    EXPECT_TRUE(followed->IsSuccessful());
    EXPECT_EQ(followed->GetResponseCode(), 200);
    EXPECT_EQ(Body(followed), "here");
    EXPECT_STREQ(followed->GetHeader("X-From"), "new");
    EXPECT_EQ(followed->GetHeader("Location"), nullptr);

    ConnectionSettings noRedirect = FastSettings();
    noRedirect.m_doRedirect = false;
    UrlConnection staying(noRedirect);
    UrlResponsePtr moved = Run(staying, Request(UrlRequest::GET, server.Url("/old")));
    EXPECT_TRUE(moved->IsSuccessful());
    EXPECT_EQ(moved->GetResponseCode(), 302);
    EXPECT_STREQ(moved->GetHeader("Location"), "/new");
    EXPECT_EQ(Body(moved), "moved");

    UrlResponsePtr loop = Run(following, Request(UrlRequest::GET, server.Url("/loop")));
    EXPECT_TRUE(loop->HasFailed());
    EXPECT_EQ(following.GetLastError(), UrlConnection::TOO_MANY_REDIRECTS);
    EXPECT_EQ(following.GetState(), UrlConnection::ERROR);
}

TEST_F(Connection, TransportFailuresMapToErrorTypes)
{
    const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) + "/";
    const struct
    {
        std::string url;
        UrlConnection::ErrorType error;
        int code;
    } cases[] = {
        {closed, UrlConnection::COULDNT_CONNECT, 7},
        {"nosuchscheme://127.0.0.1/", UrlConnection::UNSUPPORTED_PROTOCOL, 1},
        {"http://127.0.0.1:99999/", UrlConnection::URL_MALFORMAT, 3},
    };
    for (const auto& c : cases)
    {
        UrlConnection connection(FastSettings());
        m_log.Clear();
        UrlRequest request = Request(UrlRequest::GET, c.url);
        UrlResponsePtr response = Run(connection, request);
        EXPECT_TRUE(response->HasFailed()) << c.url;
        EXPECT_EQ(request.GetState(), UrlRequest::FAILED);
        EXPECT_EQ(response->GetResponseCode(), 0);
        EXPECT_EQ(connection.GetState(), UrlConnection::ERROR);
        EXPECT_EQ(connection.GetLastError(), c.error) << c.url;
        EXPECT_TRUE(
            m_log.Contains("W: Request ended with error : [" + std::to_string(c.code) + "] "))
            << m_log.Text();
    }
}

TEST_F(Connection, BrokenRepliesFailAndLeaveTheLastErrorAlone)
{
    TestHttpServer server(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.target == "/garbage")
                exchange.Send("this is not http at all\r\n\r\n");
            else if (request.target == "/cut")
            {
                exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
                exchange.Send(std::string(1000, 'x'));
            }
            else if (request.target == "/silent")
            {
                // Closes without a byte.
            }
            exchange.Close();
        });
    for (const char* path : {"/garbage", "/cut", "/silent"})
    {
        UrlConnection connection(FastSettings());
        UrlResponsePtr response = Run(connection, Request(UrlRequest::GET, server.Url(path)));
        EXPECT_TRUE(response->HasFailed()) << path;
        EXPECT_EQ(connection.GetState(), UrlConnection::ERROR) << path;
        EXPECT_NE(connection.GetLastError(), UrlConnection::CONNECTION_CANCELLED) << path;
    }
    EXPECT_TRUE(m_log.Contains("Request ended with error : [18]")) << m_log.Text();
}

TEST_F(Connection, SilenceLongerThanTheLimitAbortsAsCancelled)
{
    TestHttpServer server(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.target == "/stall-body")
                exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
            exchange.Sleep(30s);
        });
    ConnectionSettings settings = FastSettings();
    settings.m_timeout = 1;
    for (const char* path : {"/stall-head", "/stall-body"})
    {
        UrlConnection connection(settings);
        const auto start = std::chrono::steady_clock::now();
        UrlResponsePtr response = Run(connection, Request(UrlRequest::GET, server.Url(path)));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_TRUE(response->HasFailed()) << path;
        EXPECT_EQ(connection.GetLastError(), UrlConnection::CONNECTION_CANCELLED) << path;
        EXPECT_GE(took, 1s) << path;
        EXPECT_LT(took, 15s) << path;
    }
}

TEST_F(Connection, ASlowButSteadyReplyIsNotInactive)
{
    TestHttpServer server(
        [](const ReceivedRequest&, Exchange& exchange)
        {
            exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
            for (int i = 0; i < 8; ++i)
            {
                if (!exchange.Sleep(300ms))
                    return;
                exchange.Send("x");
            }
        });
    ConnectionSettings settings = FastSettings();
    settings.m_timeout = 1;
    UrlConnection connection(settings);
    UrlResponsePtr response = Run(connection, Request(UrlRequest::GET, server.Url("/drip")));
    EXPECT_TRUE(response->IsSuccessful());
    EXPECT_EQ(Body(response), "xxxxxxxx");
}

// A server that keeps the connection alive with a byte now and then is stopped once a
// period has passed without the least rate, as a silent one is; a reply at the rate is not.
TEST_F(Connection, AReplyDrippedBelowTheLeastRateIsStopped)
{
    TestHttpServer server(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            const bool steady = request.target == "/steady";
            const int bytes = steady ? 200 : 100;
            exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes) +
                          "\r\n\r\n");
            for (int i = 0; i < bytes; ++i)
            {
                if (!exchange.Sleep(steady ? 5ms : 300ms))
                    return;
                exchange.Send("x");
            }
        });
    ConnectionSettings settings = FastSettings();
    settings.m_timeout = 2;
    settings.m_minimumRate = 20;
    settings.m_minimumRateSeconds = 1;
    UrlConnection dripped(settings);
    const auto start = std::chrono::steady_clock::now();
    UrlResponsePtr response = Run(dripped, Request(UrlRequest::GET, server.Url("/drip")));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(response->HasFailed());
    EXPECT_EQ(dripped.GetLastError(), UrlConnection::CONNECTION_CANCELLED);
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 5s);
    EXPECT_TRUE(m_log.Contains("less than 20 a second")) << m_log.Text();

    UrlConnection steady(settings);
    UrlResponsePtr whole = Run(steady, Request(UrlRequest::GET, server.Url("/steady")));
    EXPECT_TRUE(whole->IsSuccessful()) << m_log.Text();
    EXPECT_EQ(Body(whole), std::string(200, 'x'));
}

TEST_F(Connection, AnUploadInProgressIsNotInactive)
{
    // A small receive buffer and a paced reader make the first part of the
    // upload take a few times the limit, during which the server sends nothing
    // back; the rest (more than the kernel buffers hold) is read at full speed.
    TestHttpServer server([](const ReceivedRequest& request, Exchange& exchange)
                          { exchange.Respond(200, std::to_string(request.body.size())); },
                          64 * 1024);
    const size_t fastTail = 8 * 1024 * 1024;
    server.SetBodyReadPause(10ms, fastTail);
    ConnectionSettings settings = FastSettings();
    settings.m_timeout = 1;
    UrlConnection connection(settings);
    const std::string body = PatternBytes(fastTail + 4 * 1024 * 1024);
    const auto start = std::chrono::steady_clock::now();
    UrlResponsePtr response =
        Run(connection, Request(UrlRequest::POST, server.Url("/upload"), body));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(response->IsSuccessful()) << m_log.Text();
    EXPECT_EQ(Body(response), std::to_string(body.size()));
    // Otherwise the test proves nothing.
    EXPECT_GT(took, 1500ms);
}

TEST_F(Connection, CancelStopsARunningTransfer)
{
    TestHttpServer server(
        [](const ReceivedRequest&, Exchange& exchange)
        {
            exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc");
            exchange.Sleep(30s);
        });
    ConnectionSettings settings = FastSettings();
    settings.m_timeout = 20;
    UrlConnection connection(settings);
    UrlRequest request = Request(UrlRequest::GET, server.Url("/long"));
    UrlResponsePtr response = EmptyMemoryResponse();
    ASSERT_TRUE(connection.AttachRequest(request, response));
    EXPECT_TRUE(connection.HasUrlRequestAttached(request));
    EXPECT_EQ(connection.GetResponse(), response);
    EXPECT_EQ(request.GetState(), UrlRequest::RUNNING);
    EXPECT_EQ(response->GetState(), UrlResponse::RUNNING);

    std::thread runner([&] { connection.RunRequest(); });
    ASSERT_TRUE(WaitUntil([&] { return connection.GetReceivedDataSize() == 3; }));
    EXPECT_EQ(connection.GetProgress(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(connection.CancelRequest());
    EXPECT_EQ(request.GetState(), UrlRequest::FAILED);
    runner.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    EXPECT_TRUE(response->HasFailed());
    EXPECT_EQ(connection.GetLastError(), UrlConnection::CONNECTION_CANCELLED);
    EXPECT_EQ(connection.GetState(), UrlConnection::ERROR);
    EXPECT_FALSE(connection.HasUrlRequestAttached(request));
    EXPECT_FALSE(connection.CancelRequest());

    // Once the transfer has returned the request can be prepared again.
    request.SetUrl(server.Url("/long2"));
    EXPECT_EQ(request.GetUrl(), server.Url("/long2"));
}

TEST_F(Connection, AttachingTwiceIsRefused)
{
    TestHttpServer server(EchoTarget);
    UrlConnection connection(FastSettings());
    UrlRequest first = Request(UrlRequest::GET, server.Url("/1"));
    UrlResponsePtr firstResponse = EmptyMemoryResponse();
    ASSERT_TRUE(connection.AttachRequest(first, firstResponse));

    UrlRequest second = Request(UrlRequest::GET, server.Url("/2"));
    UrlResponsePtr secondResponse = EmptyMemoryResponse();
    EXPECT_FALSE(connection.AttachRequest(second, secondResponse));
    EXPECT_TRUE(m_log.Contains("W: Cannot run request, as connection still running\n"));
    EXPECT_EQ(second.GetState(), UrlRequest::FAILED);
    EXPECT_TRUE(secondResponse->HasFailed());
    // The same record on a second connection while the first holds it: refused,
    // and the first run's state is not disturbed.
    UrlConnection other(FastSettings());
    UrlResponsePtr sameRecord = EmptyMemoryResponse();
    EXPECT_FALSE(other.AttachRequest(first, sameRecord));
    EXPECT_TRUE(sameRecord->HasFailed());
    EXPECT_EQ(first.GetState(), UrlRequest::RUNNING);

    connection.RunRequest();
    EXPECT_TRUE(firstResponse->IsSuccessful());
    EXPECT_EQ(Body(firstResponse), "/1");
}

TEST_F(Connection, ProgressAndSizeCallbacks)
{
    const std::string payload = PatternBytes(2 * 1024 * 1024);
    TestHttpServer server([&](const ReceivedRequest&, Exchange& exchange)
                          { exchange.Respond(200, payload); });
    UrlConnection connection(FastSettings());

    std::vector<int> percents;
    UrlRequest progress = Request(UrlRequest::GET, server.Url("/big"));
    progress.SetOnProgress([&](int percent) { percents.push_back(percent); });
    UrlResponsePtr full = Run(connection, progress);
    ASSERT_TRUE(full->IsSuccessful());
    EXPECT_TRUE(Body(full) == payload);
    ASSERT_FALSE(percents.empty());
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));

    std::vector<double> sizes;
    UrlRequest sizeOnly = Request(UrlRequest::GET, server.Url("/big"));
    sizeOnly.SetOnSizeKnown([&](double size) { sizes.push_back(size); });
    UrlResponsePtr headOnly = Run(connection, sizeOnly);
    EXPECT_EQ(sizes, std::vector<double>{static_cast<double>(payload.size())});
    EXPECT_TRUE(headOnly->HasFailed());
    EXPECT_EQ(connection.GetLastError(), UrlConnection::CONNECTION_CANCELLED);
    const char* data = nullptr;
    size_t size = 0;
    headOnly->GetBody(data, size);
    EXPECT_LT(size, payload.size());
}

TEST_F(Connection, LargeBodyToFileAndUnwritableTargets)
{
    const std::string payload = PatternBytes(6 * 1024 * 1024 + 17);
    TestHttpServer server([&](const ReceivedRequest&, Exchange& exchange)
                          { exchange.Respond(200, payload); });
    UrlConnection connection(FastSettings());
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "download.bin";
    {
        Qe::FileHandle file(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_WRITE), path);
        UrlResponsePtr response = Run(connection, Request(UrlRequest::GET, server.Url("/file")),
                                      std::make_shared<UrlResponse>(file));
        ASSERT_TRUE(response->IsSuccessful());
    }
    std::ifstream in(path, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    EXPECT_TRUE(written == payload) << written.size();

    // No file to write into: the transfer stops rather than dropping the bytes.
    UrlResponsePtr nowhere = Run(connection, Request(UrlRequest::GET, server.Url("/file")),
                                 std::make_shared<UrlResponse>(Qe::FileHandle()));
    EXPECT_TRUE(nowhere->HasFailed());
    EXPECT_TRUE(m_log.Contains("Request ended with error : [23]"));
}

TEST_F(Connection, CompressionIsOfferedAndDecoded)
{
    const std::string plain = std::string(20000, 'z') + "end";
    std::string gz(compressBound(plain.size()) + 64, '\0');
    z_stream stream{};
    ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(gz.data());
    stream.avail_out = static_cast<uInt>(gz.size());
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    gz.resize(stream.total_out);
    deflateEnd(&stream);

    TestHttpServer server(
        [&](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.Header("Accept-Encoding").find("gzip") != std::string::npos)
                exchange.Respond(200, gz, {{"Content-Encoding", "gzip"}});
            else
                exchange.Respond(200, plain);
        });
    UrlConnection compressing(FastSettings());
    UrlResponsePtr decoded = Run(compressing, Request(UrlRequest::GET, server.Url("/z")));
    EXPECT_EQ(Body(decoded), plain);

    ConnectionSettings settings = FastSettings();
    settings.m_enableCompression = false;
    UrlConnection raw(settings);
    EXPECT_EQ(Body(Run(raw, Request(UrlRequest::GET, server.Url("/z")))), plain);

    const std::vector<ReceivedRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].HasHeader("Accept-Encoding"));
    EXPECT_FALSE(seen[1].HasHeader("Accept-Encoding"));
}

TEST_F(Connection, TlsToAPlainServerFails)
{
    TestHttpServer server(EchoTarget);
    UrlConnection connection(FastSettings());
    const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
    UrlResponsePtr response = Run(connection, Request(UrlRequest::GET, url));
    EXPECT_TRUE(response->HasFailed());
    EXPECT_EQ(connection.GetLastError(), UrlConnection::SSL_CONNECT_ERROR);
}

TEST_F(Connection, TheConnectLimitGivesTimeout)
{
    // A listener whose backlog is full: the kernel drops further handshakes, so
    // connecting hangs until the connect limit.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i)
    {
        const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        fillers.push_back(filler);
    }
    std::this_thread::sleep_for(100ms);

    ConnectionSettings settings = FastSettings();
    settings.m_connectTimeout = 1;
    settings.m_timeout = 10;
    UrlConnection connection(settings);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
    const auto start = std::chrono::steady_clock::now();
    UrlResponsePtr response = Run(connection, Request(UrlRequest::GET, url));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(response->HasFailed());
    EXPECT_EQ(connection.GetLastError(), UrlConnection::TIMEOUT);
    EXPECT_LT(took, 8s);

    for (int filler : fillers)
        close(filler);
    close(listener);
}

namespace
{
// openssl s_server on 127.0.0.1 with a self-signed certificate, bounded by
// timeout(1) and stopped with the object.
class SelfSignedTlsServer
{
public:
    explicit SelfSignedTlsServer(const VeTest::TempDir& dir)
    {
        const std::string key = (dir / "key.pem").string();
        const std::string cert = (dir / "cert.pem").string();
        const std::string make =
            "timeout 60 openssl req -x509 -newkey rsa:2048 -nodes -days 1 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0)
            return;
        m_port = ClosedLoopbackPort();
        const std::string accept = "127.0.0.1:" + std::to_string(m_port);
        m_pid = SpawnQuietly({"timeout", "60", "openssl", "s_server", "-quiet", "-accept", accept,
                              "-cert", cert, "-key", key, "-www"});
    }

    ~SelfSignedTlsServer()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // Waits until it accepts connections.
    bool Ready() const
    {
        if (m_pid <= 0)
            return false;
        return WaitUntil(
            [this]
            {
                const int probe = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(static_cast<uint16_t>(m_port));
                const bool connected =
                    connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
                close(probe);
                return connected;
            },
            10s);
    }

    int Port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};
} // namespace

TEST_F(Connection, CertificatesAreVerified)
{
    VeTest::TempDir dir;
    SelfSignedTlsServer server(dir);
    if (!server.Ready())
        GTEST_SKIP() << "openssl s_server could not be started";
    // The handshake, not the clock, is under test: a busy machine may take seconds.
    ConnectionSettings settings = FastSettings();
    settings.m_timeout = 60;
    settings.m_connectTimeout = 30;
    UrlConnection connection(settings);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
    UrlResponsePtr response = Run(connection, Request(UrlRequest::GET, url));
    EXPECT_TRUE(response->HasFailed());
    EXPECT_EQ(response->GetResponseCode(), 0);
    // CURLE_PEER_FAILED_VERIFICATION: refused for the certificate, not for the handshake.
    EXPECT_TRUE(m_log.Contains("W: Request ended with error : [60]")) << m_log.Text();
}
