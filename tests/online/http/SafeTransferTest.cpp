// What the client never does (other schemes, credentials to other hosts, https down
// to http) and the transfers it gained: file bodies of any size, HEAD, body limits,
// a test authority, and the table of service URLs.
#include "HttpTestUtil.h"
#include "HttpsPeer.h"
#include "TestHttpServer.h"
#include "online/http/Service.h"
#include "online/http/ServiceUrls.h"
#include "online/http/UrlConnection.h"
#include "online/http/detail/CurlInstance.h"
#include "qeframework/qecrypto/SHA256.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

using namespace HttpTest;
using namespace std::chrono_literals;
using WebUtils::ConnectionSettings;
using WebUtils::UrlConnection;
using WebUtils::UrlRequest;
using WebUtils::UrlResponse;
using WebUtils::UrlResponsePtr;

namespace
{
class SafeTransfer : public ::testing::Test
{
protected:
    static ConnectionSettings Settings()
    {
        ConnectionSettings settings;
        settings.m_timeout = 20;
        settings.m_connectTimeout = 10;
        return settings;
    }

    UrlResponsePtr Run(UrlConnection& connection, const UrlRequest& request)
    {
        auto response = std::make_shared<UrlResponse>(
            Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), std::filesystem::path()));
        if (connection.AttachRequest(request, response))
            connection.RunRequest();
        return response;
    }

    static UrlRequest Get(const std::string& url)
    {
        UrlRequest request;
        request.SetMethod(UrlRequest::GET);
        request.SetUrl(url);
        return request;
    }

    static std::string Body(const UrlResponsePtr& response)
    {
        std::string text;
        ResponseBodyToString(response, text);
        return text;
    }

    CurlInstance m_curl;
    VeTest::LogCapture m_log;
};

const char* const kSecretHeaders[] = {"token-authorization", "veg-client-secret", "Authorization"};

UrlRequest WithSecrets(UrlRequest request)
{
    request.AddHeader("token-authorization", "tok-123");
    request.AddHeader("veg-client-secret", "456");
    request.AddHeader("Authorization", "Bearer abc");
    request.AddHeader("X-Plain", "kept");
    return request;
}
} // namespace

TEST_F(SafeTransfer, OtherSchemesAreRefusedAndReadNothing)
{
    UrlConnection connection(Settings());
    for (const char* url :
         {"file:///etc/hostname", "gopher://127.0.0.1:1/x", "dict://127.0.0.1:1/"})
    {
        SCOPED_TRACE(url);
        UrlResponsePtr response = Run(connection, Get(url));
        EXPECT_TRUE(response->HasFailed());
        EXPECT_EQ(connection.GetLastError(), UrlConnection::UNSUPPORTED_PROTOCOL);
        EXPECT_EQ(Body(response), "");
    }
    EXPECT_TRUE(m_log.Contains("W: Request ended with error : [1]")) << m_log.Text();
}

TEST_F(SafeTransfer, CredentialsStayWithTheHostTheyWereMeantFor)
{
    TestHttpServer other([](const ReceivedRequest&, Exchange& exchange)
                         { exchange.Respond(200, "other"); },
                         0, "127.0.0.2");
    TestHttpServer first(
        [&](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.target == "/away")
                exchange.Respond(302, "", {{"Location", other.Url("/landing")}});
            else if (request.target == "/near")
                exchange.Respond(307, "", {{"Location", "/landing"}});
            else
                exchange.Respond(200, "same");
        });

    UrlConnection connection(Settings());
    UrlResponsePtr away = Run(connection, WithSecrets(Get(first.Url("/away"))));
    EXPECT_TRUE(away->IsSuccessful());
    EXPECT_EQ(Body(away), "other");
    UrlResponsePtr near = Run(connection, WithSecrets(Get(first.Url("/near"))));
    EXPECT_EQ(Body(near), "same");

    const std::vector<ReceivedRequest> atOther = other.Requests();
    ASSERT_EQ(atOther.size(), 1u);
    for (const char* name : kSecretHeaders)
        EXPECT_FALSE(atOther[0].HasHeader(name)) << name;
    EXPECT_EQ(atOther[0].Header("X-Plain"), "kept");

    const std::vector<ReceivedRequest> atFirst = first.Requests();
    ASSERT_EQ(atFirst.size(), 3u);
    EXPECT_EQ(atFirst[2].target, "/landing");
    for (const char* name : kSecretHeaders)
        EXPECT_TRUE(atFirst[2].HasHeader(name)) << name;
}

// A 307 or 308 repeats a request with its body: to another host such a hop is refused (the
// body is as secret as the credentials), on the same host it is made with the body.
TEST_F(SafeTransfer, ABodyIsNeverSentOnToAnotherHost)
{
    TestHttpServer other([](const ReceivedRequest&, Exchange& exchange)
                         { exchange.Respond(200, "other"); },
                         0, "127.0.0.2");
    TestHttpServer first(
        [&](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.target == "/temporary")
                exchange.Respond(307, "", {{"Location", other.Url("/landing")}});
            else if (request.target == "/permanent")
                exchange.Respond(308, "", {{"Location", other.Url("/landing")}});
            else if (request.target == "/near")
                exchange.Respond(308, "", {{"Location", "/landing"}});
            else
                exchange.Respond(200, "same " + request.body);
        });
    UrlConnection connection(Settings());
    for (const int method : {int(UrlRequest::POST), int(UrlRequest::PATCH)})
        for (const char* path : {"/temporary", "/permanent"})
        {
            SCOPED_TRACE(std::string(path) + " " + std::to_string(method));
            UrlRequest request = WithSecrets(Get(first.Url(path)));
            request.SetMethod(method);
            request.SetData("user=ann&password=hunter2");
            UrlResponsePtr refused = Run(connection, request);
            EXPECT_TRUE(refused->HasFailed());
            EXPECT_EQ(connection.GetLastError(), UrlConnection::UNSUPPORTED_PROTOCOL);
        }
    EXPECT_TRUE(other.Requests().empty());
    EXPECT_TRUE(m_log.Contains("Redirect refused: a request body is never sent on to another host"))
        << m_log.Text();

    UrlRequest near = WithSecrets(Get(first.Url("/near")));
    near.SetMethod(UrlRequest::POST);
    near.SetData("kept");
    EXPECT_EQ(Body(Run(connection, near)), "same kept");
}

TEST_F(SafeTransfer, RedirectsGoOnlyToHttpAndHttpsAndNeverDownToHttp)
{
    VeTest::TempDir dir;
    HttpsPeer peer(dir.Path());
    ASSERT_TRUE(peer.Ready()) << peer.Error();
    TestHttpServer plain([](const ReceivedRequest&, Exchange& exchange)
                         { exchange.Respond(200, "plain"); });
    peer.SetAnswers({{"GET /down", PeerAnswer{302, "", {{"Location", plain.Url("/x")}}}},
                     {"GET /file", PeerAnswer{302, "", {{"Location", "file:///etc/hostname"}}}},
                     {"GET /ok", PeerAnswer{200, "secure", {}}}});
    ConnectionSettings settings = Settings();
    settings.m_caFile = peer.CaFile().string();
    UrlConnection connection(settings);

    EXPECT_EQ(Body(Run(connection, Get(peer.Url("/ok")))), "secure");
    for (const char* path : {"/down", "/file"})
    {
        SCOPED_TRACE(path);
        UrlResponsePtr refused = Run(connection, Get(peer.Url(path)));
        EXPECT_TRUE(refused->HasFailed());
        EXPECT_EQ(connection.GetLastError(), UrlConnection::UNSUPPORTED_PROTOCOL);
    }
    EXPECT_TRUE(plain.Requests().empty());
    EXPECT_TRUE(m_log.Contains("Redirect refused: https is never followed to http"))
        << m_log.Text();
    EXPECT_TRUE(m_log.Contains("Redirect refused: only http and https are followed"));

    // Without the test authority the same peer is not trusted.
    UrlConnection untrusting(Settings());
    EXPECT_TRUE(Run(untrusting, Get(peer.Url("/ok")))->HasFailed());
}

TEST_F(SafeTransfer, ALargeFileIsPutWholeAndHeadGivesTheSizeAlone)
{
    VeTest::TempDir dir;
    const std::filesystem::path source = dir / "upload.bin";
    const size_t size = size_t(64) << 20;
    {
        std::ofstream out(source, std::ios::binary);
        const std::string block = PatternBytes(1 << 20);
        for (size_t written = 0; written < size; written += block.size())
            out.write(block.data(), std::streamsize(block.size()));
    }
    SHA256 expected;
    expected.init();
    {
        std::ifstream in(source, std::ios::binary);
        std::vector<char> piece(1 << 20);
        while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0)
            expected.update(reinterpret_cast<const unsigned char*>(piece.data()),
                            uint32_t(in.gcount()));
    }
    unsigned char expectedDigest[SHA256::DIGEST_SIZE];
    expected.final(expectedDigest);

    std::mutex mutex;
    SHA256 received;
    received.init();
    size_t receivedBytes = 0;
    TestHttpServer server(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.method == "HEAD")
                exchange.Send("HTTP/1.1 200 OK\r\nContent-Length: 123456789\r\n\r\n");
            else
                exchange.Respond(201, "stored " + std::to_string(request.bodyLength));
        });
    server.SetBodySink(
        [&](std::string_view piece)
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.update(reinterpret_cast<const unsigned char*>(piece.data()),
                            uint32_t(piece.size()));
            receivedBytes += piece.size();
        });

    UrlConnection connection(Settings());
    UrlRequest put;
    put.SetMethod(UrlRequest::PUT);
    put.SetUrl(server.Url("/objects/upload.bin"));
    put.SetData("not sent: the file is the body");
    put.SetBodyFile(source);
    UrlResponsePtr stored = Run(connection, put);
    EXPECT_TRUE(stored->IsSuccessful()) << m_log.Text();
    EXPECT_EQ(Body(stored), "stored " + std::to_string(size));
    unsigned char digest[SHA256::DIGEST_SIZE];
    received.final(digest);
    EXPECT_EQ(receivedBytes, size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(digest), sizeof(digest)),
              std::string(reinterpret_cast<char*>(expectedDigest), sizeof(expectedDigest)));
    ASSERT_FALSE(server.Requests().empty());
    EXPECT_EQ(server.Requests().back().method, "PUT");

    UrlRequest head;
    head.SetMethod(UrlRequest::HEAD);
    head.SetUrl(server.Url("/objects/upload.bin"));
    UrlResponsePtr probed = Run(connection, head);
    EXPECT_TRUE(probed->IsSuccessful());
    EXPECT_EQ(probed->GetContentLength(), 123456789);
    EXPECT_EQ(Body(probed), "");
    EXPECT_EQ(server.Requests().back().method, "HEAD");

    UrlRequest missing;
    missing.SetMethod(UrlRequest::PUT);
    missing.SetUrl(server.Url("/objects/none"));
    missing.SetBodyFile(dir / "absent.bin");
    EXPECT_TRUE(Run(connection, missing)->HasFailed());
    EXPECT_TRUE(m_log.Contains("Cannot read the request body file"));
}

TEST_F(SafeTransfer, AnAnswerAboveTheLimitFails)
{
    TestHttpServer server(
        [](const ReceivedRequest& request, Exchange& exchange)
        { exchange.Respond(200, std::string(request.target == "/big" ? 5000 : 100, 'x')); });
    UrlConnection connection(Settings());
    for (const auto& [path, fails] : {std::pair{"/big", true}, std::pair{"/small", false}})
    {
        UrlRequest request = Get(server.Url(path));
        request.SetMaxBodySize(1000);
        EXPECT_EQ(Run(connection, request)->HasFailed(), fails) << path;
    }
    EXPECT_TRUE(m_log.Contains("The answer is larger than the 1000 bytes accepted"));
}

TEST_F(SafeTransfer, RequestsTakenOutOfTheQueueAreMarkedDropped)
{
    WebUtils::Service service;
    UrlRequest request = Get("http://127.0.0.1:1/");
    UrlResponsePtr response = service.AddRequest(request);
    service.Cancel(request);
    EXPECT_TRUE(response->WasDropped());
    EXPECT_EQ(response->GetState(), UrlResponse::PENDING);
    EXPECT_GT(service.GetWaitLimit(), 0ms);
}

TEST(ServiceUrls, HttpsOrLoopbackOnly)
{
    const struct
    {
        const char* url;
        bool requireHttps;
        bool allowed;
    } cases[] = {
        {"https://login.example.org/api", false, true},
        {"https://127.0.0.1:8443", true, true},
        {"http://127.0.0.1:8080/api", false, true},
        {"http://127.0.0.2:8080", false, true},
        {"http://localhost:8080", false, true},
        {"http://[::1]:8080", false, true},
        {"http://127.0.0.1:8080", true, false},
        {"http://login.example.org/api", false, false},
        {"http://127.0.0.1.example.org/", false, false},
        {"ftp://127.0.0.1/", false, false},
        {"file:///etc/hostname", false, false},
        {"login.example.org/api", false, false},
        {"", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebUtils::CheckServiceUrl(c.url, c.requireHttps).IsOk(), c.allowed) << c.url;
}

TEST(ServiceUrls, TheTableInTheSettings)
{
    VeTest::ConfigSandbox config;
    // Shipped empty: nothing is contacted until the services' addresses are set.
    const auto shipped = WebUtils::GetServiceBaseUrl("login", true);
    EXPECT_FALSE(shipped.IsOk());
    EXPECT_NE(shipped.Reason().find("no URL for the service \"login\""), std::string::npos);

    ConfigManager::SetStringVariable(
        "serviceBaseUrls", R"({"usage":"http://127.0.0.1:9/u/","version":"http://example.org"})");
    const auto usage = WebUtils::GetServiceBaseUrl("usage");
    ASSERT_TRUE(usage.IsOk());
    EXPECT_EQ(usage.Value(), "http://127.0.0.1:9/u");
    EXPECT_FALSE(WebUtils::GetServiceBaseUrl("usage", true).IsOk());
    EXPECT_FALSE(WebUtils::GetServiceBaseUrl("version").IsOk());
    EXPECT_FALSE(WebUtils::GetServiceBaseUrl("login").IsOk());
    ConfigManager::SetStringVariable("serviceBaseUrls", "[1, 2");
    EXPECT_FALSE(WebUtils::GetServiceBaseUrl("usage").IsOk());
}

TEST_F(SafeTransfer, AWaitEndsWithItsAnswerOrWhenItsRequestIsTakenOut)
{
    TestHttpServer server(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.target == "/slow")
                exchange.Sleep(std::chrono::seconds(20));
            exchange.Respond(200, "ok");
        });
    WebUtils::Service service;
    service.Init(1, Settings());
    const UrlResponsePtr answered = service.AddRequestAndWait(Get(server.Url("/fast")), 5ms);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(Body(answered), "ok");

    // The only worker is busy: the second request waits in the queue until it is taken out.
    UrlRequest slow = Get(server.Url("/slow"));
    service.AddRequest(slow);
    UrlRequest queued = Get(server.Url("/fast"));
    const auto start = std::chrono::steady_clock::now();
    std::thread canceller(
        [&]
        {
            std::this_thread::sleep_for(200ms);
            service.Cancel(queued);
            service.Cancel(slow);
        });
    EXPECT_EQ(service.AddRequestAndWait(queued, 5ms), nullptr);
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_TRUE(m_log.Contains("The request was cancelled before it ran"));
}
