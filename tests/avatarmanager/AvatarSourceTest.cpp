// What a peer's announced avatar URL may make this instance fetch and write: the cache
// names, the allowed schemes and hosts, the size, time and retry limits of the download.
#include "avatarmanager/AvatarSource.h"
#include "avatarmanager/AvatarCacheName.h"
#include "avatarmanager/AvatarDownload.h"
#include "configsettings/ConfigManager.h"
#include "online/http/HttpTestUtil.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace HttpTest;
using namespace std::chrono_literals;

TEST(AvatarCacheName, NamesFollowTheUrlsLastPartAndTheVersion)
{
    const std::tuple<const char*, int, const char*> cases[] = {
        {"https://a.example/models/k7.glb", 3, "k7.3.glb"},
        {"https://a.example/models/k7.glb", 0, "k7.0.glb"},
        {"https://a.example/models/k7.glb", 255, "k7.255.glb"},
        {"noslashnodot", 4, "noslashnodot4.glb"},
        {"https://a.example/k7", 1, "k71.glb"},          // the only dot lies in the host
        {"C:\\models\\face.v2.glb", 9, "face.v2.9.glb"}, // the last '\' starts the name
    };
    for (const auto& [url, version, name] : cases)
        EXPECT_EQ(Avatar::CacheName(url, uint8_t(version)), name) << url;

    // Names that would not be one plain file inside "avatars" are refused.
    EXPECT_TRUE(Avatar::SafeCacheName("https://a.example/k7.glb", 3).has_value());
    EXPECT_FALSE(Avatar::SafeCacheName("https://a.example/a\nb.glb", 3).has_value());
    EXPECT_FALSE(
        Avatar::SafeCacheName("https://a.example/" + std::string(300, 'x'), 3).has_value());
    EXPECT_FALSE(Avatar::SafeCacheName("https://a.example/c:x.glb", 3).has_value());
}

TEST(AvatarSource, OnlyHttpAndHttpsToAnAllowedHost)
{
    VeTest::ConfigSandbox config;
    ConfigManager::SetStringVariable("avatarHostAllowList", " avatars.example , 127.0.0.1");
    ConfigManager::SetStringVariable("serviceBaseUrls",
                                     R"({"avatars":"https://models.example/v1"})");
    const std::vector<std::string> hosts = Avatar::AllowedHosts();
    EXPECT_EQ(hosts, (std::vector<std::string>{"avatars.example", "127.0.0.1", "models.example"}));

    const std::pair<std::string, bool> cases[] = {
        {"https://avatars.example/k7.glb", true},
        {"HTTPS://Avatars.Example/k7.glb", true},
        {"http://127.0.0.1:8080/a/k7.glb", true},
        {"https://models.example/x/k7.glb", true},
        {"file:///etc/passwd", false},
        {"gopher://avatars.example/k7.glb", false},
        {"ftp://avatars.example/k7.glb", false},
        {"https://evil.example/k7.glb", false},
        {"https://avatars.example.evil.example/k7.glb", false},
        {"https://avatars.example@evil.example/k7.glb", false},
        {"https://avatars.example/" + std::string(2100, 'a') + ".glb", false},
        {"https://avatars.example/a b.glb", false},
        {"avatars.example/k7.glb", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(Avatar::CheckAvatarUrl(url, hosts).IsOk(), allowed) << url.substr(0, 80);
    EXPECT_NE(
        Avatar::CheckAvatarUrl("https://evil.example/k7.glb", hosts).Reason().find("evil.example"),
        std::string::npos);
}

TEST(AvatarDownload, TheBodyOfTheAnnouncedUrlWithTheQuery)
{
    TestHttpServer server(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.target.rfind("/missing", 0) == 0)
                exchange.Respond(404, "no");
            else
                exchange.Respond(200, "glTF-bytes");
        });
    WebUtils::Service service;
    service.Init(1);
    const Ve::Result<std::string> body = Avatar::FetchAvatar(service, server.Url("/m/k7.glb"));
    ASSERT_TRUE(body.IsOk()) << body.GetStatus().Reason();
    EXPECT_EQ(body.Value(), "glTF-bytes");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, std::string("/m/k7.glb") + Avatar::kDownloadQuery);
    EXPECT_FALSE(Avatar::FetchAvatar(service, server.Url("/missing/k7.glb")).IsOk());
}

TEST(AvatarDownload, ABodyAboveTheLimitAndASilentServerEnd)
{
    VeTest::LogCapture log;
    EXPECT_EQ(Avatar::DownloadLimits().maxBytes, 16u << 20);
    EXPECT_EQ(Avatar::DownloadLimits().timeLimit, 30s);
    TestHttpServer server(
        [](const ReceivedRequest& request, Exchange& exchange)
        {
            if (request.target.rfind("/big", 0) == 0)
                exchange.Respond(200, std::string(20u << 20, 'x'));
            else
                exchange.Sleep(20s);
        });
    WebUtils::Service service;
    service.Init(1);
    const Ve::Result<std::string> big = Avatar::FetchAvatar(service, server.Url("/big.glb"));
    EXPECT_FALSE(big.IsOk());
    EXPECT_TRUE(log.Contains("larger than")) << "the transfer stops at the limit";

    // The same mechanism as the 30 s limit, shortened for the test.
    Avatar::DownloadLimits limits;
    limits.timeLimit = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const Ve::Result<std::string> silent =
        Avatar::FetchAvatar(service, server.Url("/silent.glb"), limits);
    EXPECT_FALSE(silent.IsOk());
    EXPECT_NE(silent.GetStatus().Reason().find("did not arrive"), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(AvatarDownload, RetriesBackOffFromFiveSecondsDoublingToFiveMinutes)
{
    Avatar::RetrySchedule schedule;
    const auto t0 = Avatar::RetrySchedule::Clock::now();
    EXPECT_TRUE(schedule.MayTry("k7.3.glb", t0));
    const int waits[] = {5, 10, 20, 40, 80, 160, 300, 300, 300};
    auto now = t0;
    for (const int wait : waits)
    {
        schedule.Failed("k7.3.glb", now);
        EXPECT_EQ(schedule.Wait("k7.3.glb").count(), wait);
        EXPECT_FALSE(schedule.MayTry("k7.3.glb", now + std::chrono::seconds(wait) - 1ms));
        EXPECT_TRUE(schedule.MayTry("k7.3.glb", now + std::chrono::seconds(wait)));
        EXPECT_TRUE(schedule.MayTry("other.0.glb", now)) << "keys wait on their own";
        now += std::chrono::seconds(wait);
    }
    schedule.Succeeded("k7.3.glb");
    EXPECT_TRUE(schedule.MayTry("k7.3.glb", now));
    EXPECT_EQ(schedule.Wait("k7.3.glb").count(), 0);
}
