#include "ipc/NNGListener.h"
#include "FakeIPCServices.h"
#include "ipc/DDEHandler.h"
#include "ipc/detail/IPCAddress.h"
#include "support/CommandOutput.h"
#include "support/LogCapture.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nng/nng.h>
#include <nng/protocol/pair0/pair.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using namespace IPCTest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace
{
std::string Request(uint32_t code, const std::string& text)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((code >> (8 * i)) & 0xff);
    return bytes + text;
}

struct Reply
{
    std::vector<std::string> lines;
    std::vector<Clock::time_point> times;
    bool ended = false;
    bool zeroTerminated = true;
};

// A script's end: a pair socket dialled to the engine's address, the test's own reading.
class Client
{
public:
    Client()
    {
        EXPECT_EQ(nng_pair0_open(&m_socket), 0);
        nng_socket_set_ms(m_socket, NNG_OPT_RECVTIMEO, 100);
        Ve::Result<std::string> url = IPCAddress::Url();
        EXPECT_TRUE(url.IsOk());
        const auto deadline = Clock::now() + 5s;
        while (nng_dial(m_socket, url->c_str(), nullptr, 0) != 0 && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }
    ~Client() { nng_close(m_socket); }

    void Send(const std::string& bytes)
    {
        ASSERT_EQ(nng_send(m_socket, const_cast<char*>(bytes.data()), bytes.size(), 0), 0);
    }

    // Until the end marker, or nothing for the limit.
    Reply Receive(std::chrono::milliseconds limit = 5000ms)
    {
        Reply reply;
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline)
        {
            char* buffer = nullptr;
            size_t size = 0;
            if (nng_recv(m_socket, &buffer, &size, NNG_FLAG_ALLOC) != 0)
                continue;
            const std::string message(buffer, size);
            nng_free(buffer, size);
            if (message == std::string("\t\0", 2))
            {
                reply.ended = true;
                return reply;
            }
            reply.zeroTerminated =
                reply.zeroTerminated && !message.empty() && message.back() == '\0';
            reply.lines.push_back(message.substr(0, message.find('\0')));
            reply.times.push_back(Clock::now());
        }
        return reply;
    }

    Reply Ask(const std::string& bytes)
    {
        Send(bytes);
        return Receive();
    }

private:
    nng_socket m_socket = NNG_SOCKET_INITIALIZER;
};

// The engine's end in a runtime folder of the test's own.
class NNGListenerTest : public ::testing::Test
{
protected:
    NNGListenerTest() { chmod(m_dir.Path().c_str(), 0700); }
    ~NNGListenerTest() override
    {
        m_stopFrames = true;
        m_frames.join();
    }
    std::string SocketPath() const { return (m_dir.Path() / "Veltrin").string(); }

    VeTest::TempDir m_dir;
    VeTest::ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_dir.Path().c_str()};
    FakeIPCServices m_services;
    // The engine's frames: the main thread's tasks run as they would between frames.
    std::atomic<bool> m_stopFrames{false};
    std::thread m_frames{[this]
                         {
                             while (!m_stopFrames)
                             {
                                 TaskManager::GetInstance().RunMainThreadTasks();
                                 std::this_thread::sleep_for(1ms);
                             }
                         }};
};
} // namespace

TEST_F(NNGListenerTest, TheSocketLivesInTheRuntimeFolderForItsUserAlone)
{
    NNGListener listener(&m_services);
    ASSERT_TRUE(listener.IsListening());
    EXPECT_EQ(*IPCAddress::Url(), "ipc://" + SocketPath());
    struct stat st
    {
    };
    ASSERT_EQ(lstat(SocketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST_F(NNGListenerTest, ASecondEngineLeavesTheChannelToTheFirstWithAWarning)
{
    NNGListener first(&m_services);
    VeTest::LogCapture log;
    NNGListener second(&m_services);
    EXPECT_TRUE(first.IsListening());
    EXPECT_FALSE(second.IsListening());
    EXPECT_TRUE(log.Contains("held by another engine")) << log.Text();
    EXPECT_FALSE(log.Contains("E: ")) << log.Text();
    // The second engine's look at the path was a connection the first one drops again.
    std::this_thread::sleep_for(200ms);
    Client client;
    EXPECT_EQ(client.Ask(Request(4, "")).lines,
              std::vector<std::string>{"Refreshed project and presentation list."});
}

TEST_F(NNGListenerTest, ARuntimeFolderOthersMayWriteToIsNotUsed)
{
    chmod(m_dir.Path().c_str(), 0777);
    const std::string fallback = "/tmp/veltrin-" + std::to_string(geteuid());
    const bool existed = std::filesystem::exists(fallback);
    Ve::Result<std::string> path = IPCAddress::SocketPath();
    if (!existed)
        rmdir(fallback.c_str()); // the test leaves /tmp as it found it
    ASSERT_TRUE(path.IsOk()) << path.Reason();
    EXPECT_NE(*path, SocketPath());
    EXPECT_EQ(*path, "/tmp/veltrin-" + std::to_string(geteuid()) + "/Veltrin");
    chmod(m_dir.Path().c_str(), 0700);
}

TEST_F(NNGListenerTest, RequestsAreFramedByCodeTextAndZero)
{
    VeTest::LogCapture log;
    NNGListener listener(&m_services);
    Client client;
    // Four bytes carry a command without arguments.
    Reply refresh = client.Ask(Request(4, ""));
    EXPECT_TRUE(refresh.ended);
    EXPECT_TRUE(refresh.zeroTerminated);
    EXPECT_EQ(refresh.lines, std::vector<std::string>{"Refreshed project and presentation list."});
    // A text reads the same with its terminating zero or without it.
    EXPECT_EQ(client.Ask(Request(8, "abc")).lines, std::vector<std::string>{"Message displayed."});
    client.Ask(Request(8, std::string("abc\0", 4)));
    client.Ask(Request(8, ""));
    client.Ask(Request(8, "x"));
    EXPECT_EQ(m_services.Calls(), (std::vector<std::string>{"projects", "presentations", "hud abc",
                                                            "hud abc", "hud ", "hud x"}));
    // Each command is logged by its code; a token never is.
    EXPECT_EQ(client.Ask(Request(9, std::string("tok-3141 someone\0", 17))).lines,
              std::vector<std::string>{"Authentication has failed."});
    EXPECT_TRUE(log.Contains("command 4 ")) << log.Text();
    EXPECT_TRUE(log.Contains("command 9 ")) << log.Text();
    EXPECT_FALSE(log.Contains("tok-3141")) << log.Text();
}

TEST_F(NNGListenerTest, RequestsWithoutACommandGetTheEndMarkerAlone)
{
    NNGListener listener(&m_services);
    Client client;
    const std::string cases[] = {Request(14, std::string("x\0", 2)), Request(0xffffffffu, ""),
                                 std::string("\x04\0", 2), std::string(),
                                 Request(7, std::string(NNGListener::kMaxRequestBytes, '1'))};
    for (const std::string& bytes : cases)
    {
        Reply reply = client.Ask(bytes);
        EXPECT_TRUE(reply.ended) << bytes.size();
        EXPECT_TRUE(reply.lines.empty()) << bytes.size();
    }
    EXPECT_TRUE(m_services.Calls().empty());
    EXPECT_EQ(m_services.bursts, 0);
    // The listener goes on.
    EXPECT_EQ(client.Ask(Request(7, std::string("2\0", 2))).lines,
              std::vector<std::string>{"Shooting confetti."});
}

TEST_F(NNGListenerTest, LaunchTextsReachTheLaunchHandler)
{
    DDEHandler::ClearPending();
    NNGListener listener(&m_services);
    Client client;
    const auto ask = [&](const std::string& text)
    { return client.Ask(Request(NNGListener::kLaunchTextCode, text + std::string(1, '\0'))); };
    Reply ignored = ask("abc123");
    EXPECT_TRUE(ignored.ended);
    EXPECT_EQ(ignored.lines, std::vector<std::string>{"Launch request ignored."});
    EXPECT_FALSE(DDEHandler::HasPendingAccessCode());
    EXPECT_EQ(ask("veltrin::abc123").lines, std::vector<std::string>{"Launch request recorded."});
    EXPECT_TRUE(DDEHandler::HasPendingAccessCode());
    EXPECT_EQ(ask("x::tessery::42").lines, std::vector<std::string>{"Launch request recorded."});
    EXPECT_TRUE(DDEHandler::HasPendingTesseryLink());
    // Nothing of the commands ran.
    EXPECT_TRUE(m_services.Calls().empty());
    DDEHandler::ClearPending();
}

TEST_F(NNGListenerTest, LinesLeaveInOrderAtLeastTenMillisecondsApartAndRequestsNeverInterleave)
{
    NNGListener listener(&m_services);
    m_services.presentations = {"tour"};
    Client client;
    // Two requests back to back: the second waits in the socket for the first one's end.
    // Arrival times carry the machine's delivery jitter: the pace shows in the widest gap of a
    // few rounds (without it the two lines leave within a fraction of a millisecond).
    auto widest = Clock::duration::zero();
    for (int round = 0; round < 3; ++round)
    {
        m_services.playing = true;
        client.Send(Request(5, std::string("tour\0", 5)));
        client.Send(Request(7, std::string("1\0", 2)));
        Reply first = client.Receive();
        Reply second = client.Receive();
        ASSERT_TRUE(first.ended);
        ASSERT_TRUE(second.ended);
        EXPECT_EQ(first.lines, (std::vector<std::string>{"The current presentation is stopped.",
                                                         "Started playing presentation tour"}));
        EXPECT_EQ(second.lines, std::vector<std::string>{"Shooting confetti."});
        ASSERT_EQ(first.times.size(), 2u);
        widest = std::max(widest, first.times[1] - first.times[0]);
    }
    EXPECT_GE(widest, 9ms);
}

TEST_F(NNGListenerTest, AnIdleListenerStopsWithinItsReceiveTimeOut)
{
    for (int i = 0; i < 3; ++i)
    {
        auto listener = std::make_unique<NNGListener>(&m_services);
        ASSERT_TRUE(listener->IsListening());
        std::this_thread::sleep_for(30ms);
        const auto begin = Clock::now();
        listener.reset();
        EXPECT_LT(Clock::now() - begin, 150ms);
    }
}

TEST_F(NNGListenerTest, NngcatOfTheSameUserIsServedAndOfAnotherUserGetsNothingRun)
{
    NNGListener listener(&m_services);
    const std::string request = (m_dir.Path() / "confetti.bin").string();
    {
        std::ofstream out(request, std::ios::binary);
        out << Request(7, std::string("3\0", 2));
    }
    const std::string nngcat = "timeout 10 nngcat --pair0 --dial ipc://" + SocketPath() +
                               " --file " + request + " --quoted --recv-timeout 1 2>&1";
    const std::string mine = VeTest::CommandOutput(nngcat);
    EXPECT_NE(mine.find("Shooting confetti."), std::string::npos) << mine;
    EXPECT_NE(mine.find("\"\\t\\x00\""), std::string::npos) << mine; // the end marker
    EXPECT_EQ(m_services.bursts, 3);

    if (geteuid() != 0)
        GTEST_SKIP() << "another user's client needs root to be started";
    // Even with the folder and the socket opened to everyone, the peer's user id is checked.
    chmod(m_dir.Path().c_str(), 0755);
    chmod(SocketPath().c_str(), 0666);
    chmod(request.c_str(), 0644);
    VeTest::LogCapture log;
    const std::string theirs = VeTest::CommandOutput(
        "timeout 10 setpriv --reuid=65534 --regid=65534 --clear-groups " + nngcat.substr(11));
    chmod(m_dir.Path().c_str(), 0700);
    EXPECT_EQ(theirs.find("Shooting confetti."), std::string::npos) << theirs;
    EXPECT_EQ(theirs.find("\\t"), std::string::npos) << theirs;
    EXPECT_EQ(m_services.bursts, 3);
    EXPECT_TRUE(log.Contains("Refused a command channel peer of another user.")) << log.Text();
    // The engine's own user is still served.
    EXPECT_NE(VeTest::CommandOutput(nngcat).find("Shooting confetti."), std::string::npos);
    EXPECT_EQ(m_services.bursts, 6);
}
