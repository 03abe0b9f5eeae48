#include "cloudxr/CloudXRConcierge.h"
#include "cloudxr/detail/DashboardCommands.h"
#include "cloudxr/detail/MachineAddress.h"
#include "ipc/FakeIPCServices.h"
#include "online/OnlineTestSupport.h"
#include "support/NetNamespace.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <regex>

namespace
{
// The program's own network namespace (for the adapters' test) with its loopback up for
// the dashboard peers of the other tests.
const bool s_inUserNamespace =
    NetTest::EnterUserNamespace() && NetTest::Run({"ip", "link", "set", "lo", "up"}) == 0;

using HttpTest::Exchange;
using HttpTest::ReceivedRequest;
using HttpTest::TestHttpServer;

Json::Value ParseBody(const std::string& body)
{
    Json::Value value;
    Json::Reader().parse(body, value);
    return value;
}

// A plain-http dashboard and concierge on loopback that answers every join with the given
// body, and keeps what it was sent.
class ConciergeTest : public OnlineTest::Sandboxed
{
protected:
    ConciergeTest()
    {
        Json::Value table(Json::objectValue);
        table["dashboard"] = m_server.Url("");
        table["concierge"] = m_server.Url("/cx");
        ConfigManager::SetStringVariable("serviceBaseUrls",
                                         Json::writeString(Json::StreamWriterBuilder(), table));
        ConfigManager::SetStringVariable("classroomClientSecret", "731");
    }

    void Answer(int status, const std::string& joinBody, const std::string& commands = "[]")
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_joinStatus = status;
        m_joinBody = joinBody;
        m_commands = commands;
    }

    std::vector<ReceivedRequest> RequestsTo(const std::string& prefix) const
    {
        std::vector<ReceivedRequest> found;
        for (const ReceivedRequest& request : m_server.Requests())
        {
            if (request.target.rfind(prefix, 0) == 0)
                found.push_back(request);
        }
        return found;
    }

    bool WaitForRequests(const std::string& prefix, size_t count)
    {
        return HttpTest::WaitUntil([&] { return RequestsTo(prefix).size() >= count; });
    }

    std::mutex m_mutex;
    int m_joinStatus = 200;
    std::string m_joinBody = "{\"success\":true}";
    std::string m_commands = "[]";
    TestHttpServer m_server{[this](const ReceivedRequest& request, Exchange& exchange)
                            {
                                std::lock_guard<std::mutex> lock(m_mutex);
                                const std::vector<std::pair<std::string, std::string>> json = {
                                    {"Content-Type", "application/json"}};
                                if (request.target == "/updateHardClassItem/")
                                    exchange.Respond(m_joinStatus, m_joinBody, json);
                                else if (request.target.rfind("/pullCommands/", 0) == 0)
                                    exchange.Respond(200, m_commands, json);
                                else
                                    exchange.Respond(200, "");
                            }};
    IPCTest::FakeIPCServices m_services;
};

TEST_F(ConciergeTest, JoinsWithTheSecretAndTheMachineAndReportsOnlyWhileJoined)
{
    CloudXRConcierge concierge(&m_services);
    concierge.ReportMachineStatus(1);
    concierge.PullCommands();
    ASSERT_TRUE(concierge.JoinClass("class-7")) << m_log.Text();
    EXPECT_TRUE(concierge.GetHasJoinedClass());
    EXPECT_EQ(concierge.GetHardwareClassCode(), "class-7");
    // Nothing was sent before the join.
    ASSERT_EQ(m_server.Requests().size(), 1u);
    const ReceivedRequest join = m_server.Requests()[0];
    EXPECT_EQ(join.method, "POST");
    EXPECT_EQ(join.Header("veg-client-secret"), "731");
    EXPECT_EQ(join.Header("Content-Type"), "application/json");
    const Json::Value body = ParseBody(join.body);
    EXPECT_EQ(body["classID"].asString(), "class-7");
    EXPECT_EQ(body["region"].asString(), "us-east-2");
    EXPECT_EQ(body["address"].asString(), concierge.GetMacAddress());
    EXPECT_FALSE(body["name"].asString().empty());
    // The compact form: no blanks, one line feed at the end.
    EXPECT_EQ(join.body.back(), '\n');
    EXPECT_EQ(join.body.find(' '), std::string::npos);

    concierge.SetHardwareClassUser("u-1", "Ada");
    concierge.ReportMachineStatus(1);
    concierge.ReportMachineStatus(0);
    ASSERT_TRUE(WaitForRequests("/cacheVegStatus/", 2));
    std::vector<std::string> states;
    for (const ReceivedRequest& request : RequestsTo("/cacheVegStatus/"))
    {
        const Json::Value status = ParseBody(request.body);
        EXPECT_EQ(status["userName"].asString(), "Ada");
        EXPECT_EQ(status["userID"].asString(), "u-1");
        EXPECT_EQ(request.Header("veg-client-secret"), "731");
        states.push_back(status["vegStatus"].asString());
    }
    std::sort(states.begin(), states.end());
    EXPECT_EQ(states, (std::vector<std::string>{"Connected", "Ready"}));
}

TEST_F(ConciergeTest, AFailedJoinLeavesTheMachineOutOfTheClass)
{
    struct Case
    {
        int status;
        std::string body;
        bool joined;
    };
    const Case cases[] = {
        {200, "{\"success\":true}", true},
        {200, "{\"success\":1}", true},
        {200, "{\"success\":false}", false},
        {200, "{\"success\":\"yes\"}", false},
        {200, "{}", false},
        {200, "[true]", false},
        {200, "not json", false},
        {500, "{\"success\":true}", false},
    };
    CloudXRConcierge concierge(&m_services);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body + " " + std::to_string(c.status));
        // Every case starts joined, so a failure must also take the earlier class away.
        Answer(200, "{\"success\":true}");
        ASSERT_TRUE(concierge.JoinClass("first"));
        Answer(c.status, c.body);
        EXPECT_EQ(concierge.JoinClass("second"), c.joined);
        EXPECT_EQ(concierge.GetHasJoinedClass(), c.joined);
        EXPECT_EQ(concierge.GetHardwareClassCode(), c.joined ? "second" : "");
    }
}

TEST_F(ConciergeTest, WithoutASecretNothingIsSent)
{
    ConfigManager::SetStringVariable("classroomClientSecret", "");
    CloudXRConcierge concierge(&m_services);
    EXPECT_FALSE(concierge.JoinClass("class-7"));
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(m_log.Contains("classroomClientSecret"));
}

TEST_F(ConciergeTest, PulledCommandsRunAsChannelCommandsOnlyTheFiveAndEachLogged)
{
    CloudXRConcierge concierge(&m_services);
    ASSERT_TRUE(concierge.JoinClass("class-7"));
    // Standard JSON, a blank after the comma.
    Answer(200, "{\"success\":true}", "[\"-w Hello\", \"-t 3\"]");
    concierge.PullCommands();
    ASSERT_TRUE(HttpTest::WaitUntil([&] { return m_services.bursts.load() == 3; }));
    const std::vector<std::string> calls = m_services.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "hud Hello"), calls.end());
    const std::vector<ReceivedRequest> pulls = RequestsTo("/pullCommands/");
    ASSERT_EQ(pulls.size(), 1u);
    EXPECT_EQ(pulls[0].method, "GET");
    EXPECT_EQ(pulls[0].target, "/pullCommands/?address=" + concierge.GetMacAddress());
    EXPECT_EQ(pulls[0].Header("veg-client-secret"), "731");
    ASSERT_TRUE(HttpTest::WaitUntil([&] { return m_log.Contains("Dashboard command: -t"); }));
    EXPECT_TRUE(m_log.Contains("Dashboard command: -w"));

    // An unknown command is skipped, the next one runs.
    Answer(200, "{\"success\":true}", "[\"-x foo\", \"-w Hi\"]");
    concierge.PullCommands();
    ASSERT_TRUE(HttpTest::WaitUntil(
        [&]
        {
            const std::vector<std::string> now = m_services.Calls();
            return std::find(now.begin(), now.end(), "hud Hi") != now.end();
        }));
    EXPECT_FALSE(m_log.Contains("Dashboard command: -x"));
}

TEST(DashboardCommands, BodiesAreJsonArraysOfStringsWithinLimits)
{
    struct Case
    {
        std::string body;
        bool accepted;
        std::vector<std::string> commands; // name|argument
    };
    const std::string longArgument(Dashboard::kMaxArgumentBytes + 1, 'a');
    std::string manyItems = "[";
    for (size_t i = 0; i <= Dashboard::kMaxCommands; ++i)
        manyItems += i ? ",\"-t 1\"" : "\"-t 1\"";
    manyItems += "]";
    const Case cases[] = {
        {"", true, {}},
        {"[]", true, {}},
        {"[\"-p\"]", true, {"-p|-p"}},
        {"[\"-x foo\", \"-w Hi\"]", true, {"-w|Hi"}},
        {"[\"-w say \\\"a\\\",\\\"b\\\"\\nnext\"]", true, {"-w|say \"a\",\"b\"\nnext"}},
        {"[\"-l One\",\"-p Two\",\"-m abc123\",\"-t 2\",\"-w x y\"]",
         true,
         {"-l|One", "-p|Two", "-m|abc123", "-t|2", "-w|x y"}},
        {"[\"-w a\", 5]", false, {}},
        {"{\"-w\":\"a\"}", false, {}},
        {"\"-w a\"", false, {}},
        {"[\"-w a\"", false, {}},
        {"[[\"-w a\"]]", false, {}},
        {"[\"-w " + longArgument + "\"]", false, {}},
        {manyItems, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.body.substr(0, 60));
        Ve::Result<std::vector<Dashboard::Command>> parsed = Dashboard::ParseCommands(c.body);
        ASSERT_EQ(parsed.IsOk(), c.accepted) << parsed.Reason();
        if (!parsed)
        {
            EXPECT_FALSE(parsed.Reason().empty());
            continue;
        }
        std::vector<std::string> got;
        for (const Dashboard::Command& command : parsed.Value())
            got.push_back(command.name + "|" + command.argument);
        EXPECT_EQ(got, c.commands);
    }
    uint32_t code = 99;
    ASSERT_TRUE(Dashboard::CommandCode("-m", code));
    EXPECT_EQ(code, 6u);
    ASSERT_TRUE(Dashboard::CommandCode("-w", code));
    EXPECT_EQ(code, 8u);
    EXPECT_FALSE(Dashboard::CommandCode("-s", code));
}

TEST_F(ConciergeTest, PresentationAndServerReports)
{
    CloudXRConcierge concierge(&m_services);
    concierge.SetLastPresentationStatus(2);
    // Not joined and no identifier: nothing is sent and nothing kept.
    concierge.ReportPresentationStatus("", 1, "Tour", 3.5f, 10.0f, "Brain");
    EXPECT_EQ(concierge.GetLastPresentationStatus(), 2);
    concierge.ReportPresentationStatus("store-9", 7, "Tour", 3.5f, 10.0f, "Brain");
    EXPECT_EQ(concierge.GetLastPresentationStatus(), 7);
    ASSERT_TRUE(WaitForRequests("/cacheNarrationStatus/", 1));
    const Json::Value status = ParseBody(RequestsTo("/cacheNarrationStatus/")[0].body);
    EXPECT_EQ(status["identifier"].asString(), "store-9");
    EXPECT_EQ(status["narrationStatus"].asString(), "");
    EXPECT_EQ(status["narrationName"].asString(), "Tour");
    EXPECT_DOUBLE_EQ(status["narrationPlaybackPosition"].asDouble(), 3.5);
    EXPECT_DOUBLE_EQ(status["narrationDuration"].asDouble(), 10.0);
    EXPECT_EQ(status["projectOpen"].asString(), "Brain");

    for (int code : {0, 1, 2, 3, -1})
        concierge.ReportServerStatus(code);
    concierge.ReportServerMacAddress();
    ASSERT_TRUE(WaitForRequests("/cx/serverApp/", 6));
    std::vector<std::string> targets;
    for (const ReceivedRequest& request : RequestsTo("/cx/serverApp/"))
    {
        EXPECT_EQ(request.method, "POST");
        // The concierge is not the dashboard: it gets no secret.
        EXPECT_FALSE(request.HasHeader("veg-client-secret"));
        targets.push_back(request.target);
    }
    std::sort(targets.begin(), targets.end());
    std::vector<std::string> expected = {
        "/cx/serverApp/acceptMacAddress/" + concierge.GetMacAddress() + "/",
        "/cx/serverApp/acceptServerStatus/Active/",
        "/cx/serverApp/acceptServerStatus/Launching/",
        "/cx/serverApp/acceptServerStatus/Ready/",
        "/cx/serverApp/acceptServerStatus/Stale/",
        "/cx/serverApp/acceptServerStatus/Stale/",
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(targets, expected);
}

TEST_F(ConciergeTest, ClearingAKeyIsLoggedOnlyWhenThereWasOne)
{
    CloudXRConcierge concierge(&m_services);
    concierge.SetKey("");
    EXPECT_FALSE(m_log.Contains("reset key"));
    concierge.SetKey("k-42");
    EXPECT_EQ(concierge.GetKey(), "k-42");
    concierge.SetKey("");
    EXPECT_TRUE(m_log.Contains("reset key: k-42"));
    EXPECT_EQ(concierge.GetKey(), "");
}

// The dashboard over https with the test authority: a plain-http base to another host is
// refused, the https one is reached.
TEST_F(ConciergeTest, TheDashboardIsReachedOverHttps)
{
    ASSERT_TRUE(m_peerReady) << OnlineTest::Peer().Error();
    HttpTest::HttpsPeer& peer = OnlineTest::Peer();
    peer.SetAnswers(
        {{"POST /updateHardClassItem/", HttpTest::JsonAnswer(200, "{\"success\":true}")},
         {"GET /pullCommands/", HttpTest::JsonAnswer(200, "[\"-w Secure\"]")}});
    OnlineTest::SetService("dashboard", "http://192.0.2.1:9");
    CloudXRConcierge concierge(&m_services);
    EXPECT_FALSE(concierge.JoinClass("class-7"));
    OnlineTest::SetService("dashboard", peer.Url(""));
    ASSERT_TRUE(concierge.JoinClass("class-7"));
    concierge.PullCommands();
    ASSERT_TRUE(HttpTest::WaitUntil(
        [&]
        {
            const std::vector<std::string> now = m_services.Calls();
            return std::find(now.begin(), now.end(), "hud Secure") != now.end();
        }));
}

TEST(MachineAddress, TheFirstAdapterByNameThatIsNotLoopback)
{
    if (!s_inUserNamespace)
        GTEST_SKIP() << "user namespaces are not available";
    NetTest::Namespace space;
    ASSERT_TRUE(space.Ready()) << space.Failure();
    // Only the loopback adapter: no identity.
    EXPECT_EQ(Dashboard::ReadMacAddress(), "");
    ASSERT_EQ(NetTest::Run({"ip", "link", "add", "vethb", "address", "02:00:00:00:00:bb", "type",
                            "veth", "peer", "name", "vetha", "address", "02:00:00:00:00:aa"}),
              0);
    EXPECT_EQ(Dashboard::ReadMacAddress(), "02:00:00:00:00:AA");
    CloudXRConcierge concierge(nullptr);
    EXPECT_EQ(concierge.GetMacAddress(), "02:00:00:00:00:AA");
}
} // namespace
