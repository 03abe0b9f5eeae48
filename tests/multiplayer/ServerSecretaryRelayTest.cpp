// The room directory relay and the session server's status report against a directory on
// loopback that answers the relay's endpoints: the requests' paths and bodies, the
// answers read into plain values, codes refused before any request, answers that never
// come and answers of the wrong shape.
#include "MultiplayerSessionSupport.h"
#include "MultiplayerTestSupport.h"

#include "configsettings/ConfigManager.h"
#include "multiplayer/MultiplayerServer.h"
#include "multiplayer/ServerSecretaryRelay.h"
#include "multiplayer/detail/RoomDirectory.h"
#include "online/http/HttpsPeer.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "statesync/StateProcessorRegister.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

namespace
{
using HttpTest::Exchange;
using HttpTest::ReceivedRequest;

const std::vector<std::pair<std::string, std::string>> kJson = {
    {"Content-Type", "application/json"}};

VeTest::TempDir& PeerFolder()
{
    static VeTest::TempDir folder;
    return folder;
}

// The directory as it is deployed: an HTTPS server whose test authority the service trusts.
HttpTest::HttpsPeer& SecurePeer()
{
    static HttpTest::HttpsPeer peer(PeerFolder().Path());
    return peer;
}

// The process-wide HTTP service, started once as the application starts it. The program
// runs in a network namespace of its own (the session tests enter it as it starts), whose
// loopback comes up here, so that the service's workers, which stay in the namespace they
// were started in, reach the directory of every test.
void StartService()
{
    static std::once_flag started;
    std::call_once(started,
                   []
                   {
                       if (std::system("timeout 10 ip link set lo up >/dev/null 2>&1") != 0)
                           std::fprintf(stderr, "The loopback was not brought up\n");
                       WebUtils::ConnectionSettings settings;
                       settings.m_connectTimeout = 5;
                       settings.m_timeout = 30;
                       settings.m_caFile = SecurePeer().CaFile().string();
                       WebUtils::Service::GetInstance().Init(2, settings);
                   });
}

// A directory whose answers the test sets per path (without the base and "serverApp").
class Directory : public ::testing::Test
{
protected:
    struct Answer
    {
        int status = 200;
        std::string body;
        bool json = true;
        bool never = false;
    };

    void SetUp() override
    {
        StartService();
        ConfigManager::SetStringVariable("serviceBaseUrls",
                                         "{\"roomDirectory\": \"" + server.Url("/dir") + "\"}");
    }

    void SetAnswer(const std::string& path, Answer answer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers[path] = std::move(answer);
    }

    // The paths asked for, relative to the base's "serverApp/".
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const ReceivedRequest& request : server.Requests())
            paths.push_back(request.method + " " + Relative(request.target));
        return paths;
    }

    static std::string Relative(const std::string& target)
    {
        const std::string prefix = "/dir/serverApp/";
        return target.rfind(prefix, 0) == 0 ? target.substr(prefix.size()) : target;
    }

    void Handle(const ReceivedRequest& request, Exchange& exchange)
    {
        Answer answer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_answers.find(Relative(request.target));
            if (found == m_answers.end())
            {
                exchange.Respond(404, "no such room");
                return;
            }
            answer = found->second;
        }
        if (answer.never)
        {
            exchange.Sleep(std::chrono::seconds(30));
            return;
        }
        exchange.Respond(answer.status, answer.body,
                         answer.json ? kJson
                                     : std::vector<std::pair<std::string, std::string>>{
                                           {"Content-Type", "text/plain"}});
    }

    VeTest::ConfigSandbox m_config;
    VeTest::LogCapture m_log;
    std::mutex m_mutex;
    std::map<std::string, Answer> m_answers;
    HttpTest::TestHttpServer server{[this](const ReceivedRequest& request, Exchange& exchange)
                                    { Handle(request, exchange); }};
};

const char* const kTwoServers =
    R"([{"instance_id": "i-1", "public_ip": "203.0.113.7", "region": "eu", "usercount": 4,
         "proc_hash": "ab"},
        {"instance_id": "i-2", "public_ip": "198.51.100.255", "region": "us", "usercount": 0,
         "proc_hash": "cd"}])";

TEST_F(Directory, OpenServersAreListedInOrderFromAOneLineBody)
{
    SetAnswer("prepareAndSendRooms/", {200, kTwoServers});
    const std::vector<ServerInfo> servers = ServerSecretaryRelay::GetServerInfos();
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0].name, "i-1");
    EXPECT_EQ(servers[0].address, 0xCB007107u);
    EXPECT_EQ(servers[0].region, "eu");
    EXPECT_EQ(servers[0].userCount, 4);
    EXPECT_EQ(servers[0].procHash, "ab");
    EXPECT_EQ(servers[1].name, "i-2");
    EXPECT_EQ(servers[1].address, 0xC63364FFu);
    for (const ServerInfo& info : servers)
    {
        EXPECT_TRUE(info.accessCode.empty());
        EXPECT_EQ(info.pingTime, 0.0);
    }
    const std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body,
              "{\"Processor hash\":\"" + StateProcessorRegister::GetProcessorHash() + "\"}\n");
    // The hash is the one of this session protocol.
    EXPECT_EQ(StateProcessorRegister::GetStateNames().substr(
                  StateProcessorRegister::GetStateNames().size() - 2),
              "13");
    EXPECT_FALSE(requests[0].HasHeader("token-authorization"));
}

TEST_F(Directory, FailedOrMisshapenListingsGiveNoServers)
{
    const std::vector<Answer> answers = {
        {500, kTwoServers},
        {200, kTwoServers, false},             // not declared as JSON
        {200, R"({"instance_id": "i-1"})"},    // not an array
        {200, R"([1, "x", null])"},            // elements that are no objects
        {200, "[{\"instance_id\": \"i-1\", "}, // cut short
    };
    for (size_t i = 0; i < answers.size(); ++i)
    {
        SetAnswer("prepareAndSendRooms/", answers[i]);
        EXPECT_TRUE(ServerSecretaryRelay::GetServerInfos().empty()) << "answer " << i;
    }
    // No directory at all: a port nobody listens on.
    server.Stop();
    EXPECT_TRUE(ServerSecretaryRelay::GetServerInfos().empty());
}

TEST_F(Directory, MembersOfTheWrongTypeOrSizeReadAsEmpty)
{
    const std::string longText(257, 'x');
    SetAnswer("prepareAndSendRooms/",
              {200, R"([{"instance_id": 7, "public_ip": "1.2.3", "region": ")" + longText +
                        R"(", "usercount": -3, "proc_hash": ["ab"]},
                        {"instance_id": "ok", "public_ip": "256.1.1.1", "usercount": "5"},
                        {"public_ip": "1.2.3.4.5", "usercount": 4294967296},
                        {"public_ip": " 1.2.3.4"}, {"public_ip": "01.2.3.40"}])"});
    const std::vector<ServerInfo> servers = ServerSecretaryRelay::GetServerInfos();
    ASSERT_EQ(servers.size(), 5u);
    EXPECT_EQ(servers[0].name, "");
    EXPECT_EQ(servers[0].region, "");
    EXPECT_EQ(servers[0].procHash, "");
    EXPECT_EQ(servers[0].userCount, 0);
    EXPECT_EQ(servers[1].name, "ok");
    EXPECT_EQ(servers[1].userCount, 0);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(servers[i].address, 0u) << "server " << i;
    EXPECT_EQ(servers[4].address, 0x01020328u);
}

TEST_F(Directory, APrivateRoomIsFoundByItsCode)
{
    SetAnswer("findPrivateInstance/abc123/",
              {200, R"({"public_ip": "192.0.2.9", "region": "eu", "usercount": 2,
                        "instance_id": "i-9", "proc_hash": "ff"})"});
    const ServerInfo info = ServerSecretaryRelay::FindPrivateRoom("abc123");
    EXPECT_EQ(info.address, 0xC0000209u);
    EXPECT_EQ(info.name, "i-9");
    EXPECT_EQ(info.region, "eu");
    EXPECT_EQ(info.userCount, 2);
    EXPECT_EQ(info.procHash, "ff");
    EXPECT_EQ(Paths(), std::vector<std::string>{"POST findPrivateInstance/abc123/"});

    // A room the directory does not know.
    const ServerInfo missing = ServerSecretaryRelay::FindPrivateRoom("zzzzzz");
    EXPECT_EQ(missing.name, "DNE");
    EXPECT_EQ(missing.address, 0u);
    EXPECT_EQ(missing.userCount, 0);
}

TEST_F(Directory, CodesOutsideTheAlphabetAreRefusedWithoutARequest)
{
    for (const std::string& code :
         std::vector<std::string>{"../x", "abc12", "abc1234", "ABC123", "ab/123", "ab%2f1", "",
                                  std::string("ab\0"
                                              "123",
                                              6)})
    {
        EXPECT_EQ(ServerSecretaryRelay::FindPrivateRoom(code).name, "DNE") << code;
        EXPECT_FALSE(ServerSecretaryRelay::DeleteScheduledRoom(code)) << code;
        PrivateRoomInfo room;
        room.accessCode = code;
        EXPECT_FALSE(ServerSecretaryRelay("key").SchedulePrivateInstance(room)) << code;
    }
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_TRUE(m_log.Contains("six characters"));
}

TEST_F(Directory, AnAnswerThatNeverComesEndsTheCallAfterTenSeconds)
{
    Answer never;
    never.never = true;
    SetAnswer("findPrivateInstance/abc123/", never);
    const auto start = std::chrono::steady_clock::now();
    const ServerInfo info = ServerSecretaryRelay::FindPrivateRoom("abc123");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(info.name, "DNE");
    EXPECT_GE(waited, RoomDirectory::kCallLimit - std::chrono::milliseconds(50));
    EXPECT_LT(waited, RoomDirectory::kCallLimit + std::chrono::seconds(3));
    EXPECT_TRUE(m_log.Contains("did not answer"));
}

TEST_F(Directory, FreshCodesAvoidTheCodesInUse)
{
    // Codes made while the directory lists none (it answers 404) are then listed.
    std::set<std::string> listed;
    std::string body = "[";
    while (listed.size() < 20)
    {
        std::string code = ServerSecretaryRelay().GetAccessCode();
        ASSERT_TRUE(ServerSecretaryRelay::IsValidAccessCode(code)) << code;
        if (listed.insert(code).second)
            body += (body.size() > 1 ? ",\"" : "\"") + code + "\"";
    }
    body += "]";
    SetAnswer("getAccessCodes/", {200, body});
    const ServerSecretaryRelay relay;
    std::set<std::string> fresh;
    for (int i = 0; i < 30; ++i)
    {
        const std::string code = relay.GetAccessCode();
        EXPECT_TRUE(ServerSecretaryRelay::IsValidAccessCode(code)) << code;
        EXPECT_EQ(listed.count(code), 0u) << code;
        fresh.insert(code);
    }
    // From the system's random source: not one code repeated within the same second.
    EXPECT_GT(fresh.size(), 25u);
    EXPECT_EQ(server.Requests().back().method, "GET");
}

TEST_F(Directory, RoomsAreScheduledListedAndCancelled)
{
    const std::string hash = StateProcessorRegister::GetProcessorHash();
    ServerSecretaryRelay relay("class a/b");
    SetAnswer("schedulePrivateInstance/2025/2/3/9/5/k7x2p9/class%20a%2Fb/2/" + hash + "/",
              {200, "", false});
    PrivateRoomInfo room;
    room.year = 2025;
    room.month = 2;
    room.day = 3;
    room.hour = 9;
    room.minute = 5;
    room.duration = 1.5;
    room.accessCode = "k7x2p9";
    EXPECT_TRUE(relay.SchedulePrivateInstance(room));
    room.duration = 2.5; // another path: the directory answers 404
    EXPECT_FALSE(relay.SchedulePrivateInstance(room));
    room.duration = 1e9;
    EXPECT_FALSE(relay.SchedulePrivateInstance(room));

    SetAnswer("getScheduledRoomsForKey/class%20a%2Fb/",
              {200, R"([{"year": 2025, "month": 2, "day": 3, "hour": 9, "minute": 5,
                         "accessCode": "k7x2p9", "duration": 7}, 5,
                        {"year": "2026", "accessCode": 12}])"});
    const std::vector<PrivateRoomInfo> rooms = relay.GetPrivateRooms();
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(rooms[0].year, 2025);
    EXPECT_EQ(rooms[0].month, 2);
    EXPECT_EQ(rooms[0].day, 3);
    EXPECT_EQ(rooms[0].hour, 9);
    EXPECT_EQ(rooms[0].minute, 5);
    EXPECT_EQ(rooms[0].duration, 0.0);
    EXPECT_EQ(rooms[0].accessCode, "k7x2p9");
    EXPECT_EQ(rooms[1].year, 0);
    EXPECT_EQ(rooms[1].accessCode, "");

    SetAnswer("cancelScheduledRoom/k7x2p9/", {200, "whatever", false});
    EXPECT_TRUE(ServerSecretaryRelay::DeleteScheduledRoom("k7x2p9"));
    EXPECT_FALSE(ServerSecretaryRelay::DeleteScheduledRoom("k7x2p8"));

    // Without a key nothing is asked.
    const size_t asked = server.Requests().size();
    EXPECT_TRUE(ServerSecretaryRelay().GetPrivateRooms().empty());
    EXPECT_FALSE(ServerSecretaryRelay().SchedulePrivateInstance(room));
    EXPECT_EQ(server.Requests().size(), asked);
}

TEST_F(Directory, OnlyTheFourBytesTrueMakeAValidHash)
{
    const std::vector<std::pair<Answer, bool>> cases = {
        {{200, "True", false}, true},    {{200, "true", false}, false},
        {{200, "True\n", false}, false}, {{200, "\"True\"", true}, false},
        {{500, "True", false}, false},   {{200, "", false}, false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SetAnswer("checkValidRoomHash/h%2F1/", cases[i].first);
        EXPECT_EQ(ServerSecretaryRelay::checkValidRoomHash("h/1"), cases[i].second) << "case " << i;
    }
    EXPECT_EQ(server.Requests().front().method, "GET");
}

TEST_F(Directory, APlainHttpDirectoryElsewhereIsNotAsked)
{
    ConfigManager::SetStringVariable("serviceBaseUrls",
                                     R"({"roomDirectory": "http://directory.example"})");
    EXPECT_EQ(ServerSecretaryRelay::FindPrivateRoom("abc123").name, "DNE");
    EXPECT_TRUE(ServerSecretaryRelay::GetServerInfos().empty());
    EXPECT_TRUE(m_log.Contains("room directory is not asked"));
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(Directory, TheServerReportsItsUsersEveryTenSeconds)
{
    SetAnswer("acceptServerStatus/", {200, "", false});
    MultiplayerServer session;
    session.SetAccessCode("k7x2p9");
    session.ReceiveDatagram(
        MultiplayerTest::From(MultiplayerTest::Join("k7x2p9"), 0x0A000002u, 4000));
    session.ReceiveDatagram(
        MultiplayerTest::From(MultiplayerTest::Join("k7x2p9"), 0x0A000003u, 4000));
    session.Tick(20.0); // off: nothing
    session.SetUpdateSecretary(true);
    for (int i = 0; i < 499; ++i)
        session.Tick(0.02); // 9.98 s
    EXPECT_EQ(server.Connections(), 0);
    session.Tick(0.03); // past 10 s
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.Requests().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(Relative(requests[0].target), "acceptServerStatus/");
    EXPECT_EQ(requests[0].body, "{\"Processor hash\":\"" +
                                    StateProcessorRegister::GetProcessorHash() +
                                    "\",\"User count\":2}\n");
}

TEST_F(Directory, AnHttpsDirectoryIsAskedWithTheSegmentsEncoded)
{
    ASSERT_TRUE(SecurePeer().Ready()) << SecurePeer().Error();
    ConfigManager::SetStringVariable("serviceBaseUrls",
                                     "{\"roomDirectory\": \"" + SecurePeer().Url("/dir") + "\"}");
    SecurePeer().SetAnswers(
        {{"POST /dir/serverApp/findPrivateInstance/abc123/",
          HttpTest::JsonAnswer(200, R"({"public_ip": "10.1.2.3", "instance_id": "i-5"})")}});
    const ServerInfo info = ServerSecretaryRelay::FindPrivateRoom("abc123");
    EXPECT_EQ(info.address, 0x0A010203u);
    EXPECT_EQ(info.name, "i-5");
    EXPECT_EQ(server.Connections(), 0);
}

TEST(TokenFile, OnlyTheFileInTheProgramDataFolderIsDeleted)
{
    VeTest::EngineSandbox home{std::filesystem::path()};
    const std::filesystem::path token =
        Qe::FileSystem::GetAbsolutePath("token.json", Qe::Location::ProgramData);
    std::filesystem::create_directories(token.parent_path());
    ServerSecretaryRelay::DeleteTokenPath(); // missing: no error
    std::ofstream(token) << "{}";
    ServerSecretaryRelay::DeleteTokenPath();
    EXPECT_FALSE(std::filesystem::exists(token));

    // A link goes, not what it points to; a folder of that name stays.
    const std::filesystem::path elsewhere = token.parent_path() / "elsewhere.json";
    std::ofstream(elsewhere) << "{}";
    std::filesystem::create_symlink(elsewhere, token);
    ServerSecretaryRelay::DeleteTokenPath();
    EXPECT_FALSE(std::filesystem::is_symlink(token));
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
    std::filesystem::create_directories(token / "inside");
    ServerSecretaryRelay::DeleteTokenPath();
    EXPECT_TRUE(std::filesystem::exists(token / "inside"));
}
} // namespace
