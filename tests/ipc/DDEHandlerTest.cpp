#include "ipc/DDEHandler.h"
#include "generated/support/CSharpCallback.h"
#include "ipc/LaunchServices.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// The application as a launch reaches it, with what it was asked written down.
class FakeLaunchServices : public LaunchServices
{
public:
    ServerInfo FindPrivateRoom(const std::string& code) override
    {
        calls.push_back("find " + code);
        auto it = rooms.find(code);
        if (it != rooms.end())
            return it->second;
        ServerInfo none;
        none.name = "DNE";
        return none;
    }
    std::string GetProcessorHash() const override { return "hash-1"; }
    int GetNarrationState() const override { return narration; }
    void StopNarrationPlaying() override
    {
        calls.push_back("stop playing");
        narration = 0;
    }
    void StopNarrationRecording() override
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        calls.push_back("stop narration recording");
#pragma GCC diagnostic pop
        narration = 0;
    }
    bool IsAudioRecording() const override
    {
        return audioRecording;
    }
    void StopAudioRecording() override
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        calls.push_back("stop audio recording");
#pragma GCC diagnostic pop
        audioRecording = false;
    }
    int GetMultiplayerState() const override
    {
        return client;
    }
    void LeaveMultiplayer() override
    {
        calls.push_back("leave");
    }
    void JoinMultiplayer(const ServerInfo& server) override
    {
        calls.push_back("join " + server.name +
                        (server.accessCode.empty() ? "" : " " + server.accessCode));
    }

    std::map<std::string, ServerInfo> rooms;
    int narration = 0;
    bool audioRecording = false;
    int client = 0;
    std::vector<std::string> calls;
};

class LinkCallback : public CSharpCallback
{
public:
    void PerformVoidCallbackStringArg(const std::string& text) override { links.push_back(text); }
    std::vector<std::string> links;
};

class DDEHandlerTest : public ::testing::Test
{
protected:
    DDEHandlerTest()
    {
        DDEHandler::ClearPending();
        ServerInfo room;
        room.name = "i-7";
        room.procHash = "hash-1";
        m_services.rooms["abc123"] = room;
        room.name = "i-old";
        room.procHash = "hash-0";
        m_services.rooms["old000"] = room;
    }
    ~DDEHandlerTest() override { DDEHandler::ClearPending(); }

    FakeLaunchServices m_services;
    DDEHandler m_handler{&m_services};
    VeTest::MessageBoxScript m_boxes{Platform::IDOK};
    VeTest::LogCapture m_log;
};

TEST_F(DDEHandlerTest, LaunchTextsFollowTheTokenRules)
{
    struct Case
    {
        std::string text;
        std::string code; // the code looked up; empty for none
        bool link;
    };
    const Case cases[] = {
        {"x::abc123", "abc123", false},
        {"x:y:abc123", "abc123", false},
        {"abc123", "", false},
        {"x:abc123", "", false},
        {"x::", "", false},
        {"x::ABC123", "", false},
        {"x::abc12", "", false},
        {"x::abc1234", "", false},
        {"x::abc/12", "", false},
        {"x::tessery::42", "", true},
        {"a:b:tessery:c", "", true},
        {"x::Tessery::42", "", false},
        {"x:tessery:42", "", false},
        {std::string("x::abc123\0::tessery", 19), "abc123", false},
        // Only the first 255 bytes count: the code is cut.
        {std::string(248, 'p') + "::abc123", "", false},
        {std::string(247, 'p') + "::abc123", "abc123", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text.substr(0, 40));
        DDEHandler::ClearPending();
        m_services.calls.clear();
        DDEHandler::ReceiveLaunchText(c.text);
        EXPECT_EQ(DDEHandler::HasPendingAccessCode(), !c.code.empty());
        EXPECT_EQ(DDEHandler::HasPendingTesseryLink(), c.link);
        m_handler.CheckForPrivateServerLaunch();
        const std::vector<std::string> expected =
            c.code.empty() ? std::vector<std::string>{}
                           : std::vector<std::string>{"find " + c.code, "join i-7 " + c.code};
        EXPECT_EQ(m_services.calls, expected);
    }
    EXPECT_EQ(m_boxes.Count(), 0u);
}

TEST_F(DDEHandlerTest, AJoinStopsWhatItWouldDisturbAndConnectsFromNoneOrConnected)
{
    struct Case
    {
        int narration;
        bool audio;
        int client;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, false, 0, {"find abc123", "join i-7 abc123"}},
        {0, false, 2, {"find abc123", "leave", "join i-7 abc123"}},
        {2, true, 0, {"find abc123", "stop playing", "stop audio recording", "join i-7 abc123"}},
        {1, false, 0, {"find abc123", "stop narration recording", "join i-7 abc123"}},
        // Initialised, recording or paused clients are not joined, the activities still stop.
        {2, false, 1, {"find abc123", "stop playing"}},
        {0, true, 3, {"find abc123", "stop audio recording"}},
        {0, false, 4, {"find abc123"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.narration) + " " + std::to_string(c.client));
        m_services.calls.clear();
        m_services.narration = c.narration;
        m_services.audioRecording = c.audio;
        m_services.client = c.client;
        ASSERT_TRUE(DDEHandler::ReceiveLaunchText("veltrin::abc123"));
        m_handler.CheckForPrivateServerLaunch();
        EXPECT_EQ(m_services.calls, c.calls);
        // The request is consumed.
        EXPECT_FALSE(DDEHandler::HasPendingAccessCode());
    }
}

TEST_F(DDEHandlerTest, UnknownCodesAndOtherVersionsAreShownOnceAndTouchNothing)
{
    m_services.narration = 2;
    m_services.client = 2;
    DDEHandler::ReceiveLaunchText("x::zzz999");
    m_handler.CheckForPrivateServerLaunch();
    m_handler.CheckForPrivateServerLaunch();
    DDEHandler::ReceiveLaunchText("x::old000");
    m_handler.CheckForPrivateServerLaunch();
    m_handler.CheckForPrivateServerLaunch();
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"find zzz999", "find old000"}));
    const std::vector<Platform::MessageBoxRequest> shown = m_boxes.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Could not find a server with access code: zzz999");
    EXPECT_EQ(shown[0].caption, "Invalid Access Code");
    EXPECT_EQ(shown[0].type, unsigned(Platform::MB_ICONERROR));
    EXPECT_EQ(shown[1].text, "This version of Veltrin is not compatible with the selected server.");
    EXPECT_EQ(shown[1].caption, "Incompatible Server Version");
}

TEST_F(DDEHandlerTest, ANewerCodeReplacesAPendingOne)
{
    DDEHandler::ReceiveLaunchText("x::zzz999");
    DDEHandler::ReceiveLaunchText("x::abc123");
    m_handler.CheckForPrivateServerLaunch();
    EXPECT_EQ(m_services.calls, (std::vector<std::string>{"find abc123", "join i-7 abc123"}));
}

TEST_F(DDEHandlerTest, ALinkReachesTheHostOnceAndOnlyWithTheCheckOn)
{
    LinkCallback callback;
    m_handler.SetTesseryLinkCallback(&callback);
    ASSERT_TRUE(DDEHandler::ReceiveLaunchText("x::tessery::42"));
    // A second link before the first is delivered is dropped.
    EXPECT_FALSE(DDEHandler::ReceiveLaunchText("x::tessery::43"));
    m_handler.CheckForTesseryLaunch();
    EXPECT_TRUE(callback.links.empty());
    EXPECT_TRUE(DDEHandler::HasPendingTesseryLink());
    m_handler.SetTesseryCheckEnabled(true);
    m_handler.CheckForTesseryLaunch();
    m_handler.CheckForTesseryLaunch();
    EXPECT_EQ(callback.links, std::vector<std::string>{"x::tessery::42"});
    // Without a callback the link is still consumed.
    m_handler.SetTesseryLinkCallback(nullptr);
    ASSERT_TRUE(DDEHandler::ReceiveLaunchText("x::tessery::44"));
    m_handler.CheckForTesseryLaunch();
    EXPECT_FALSE(DDEHandler::HasPendingTesseryLink());
    m_handler.SetTesseryLinkCallback(&callback);
    m_handler.CheckForTesseryLaunch();
    EXPECT_EQ(callback.links.size(), 1u);
}
} // namespace
