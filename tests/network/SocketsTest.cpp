// The sockets: dotted addresses, packets, and how connection attempts end, each in a
// network namespace of its own with the faults nft makes.
#include "NetworkTestSupport.h"
#include "network/Packet.h"
#include "network/Socket.h"
#include "support/LogCapture.h"

#include <cerrno>

namespace
{
using namespace NetworkTest;

// The whole program runs in a user namespace of its own, entered before any thread.
const bool s_inUserNamespace = NetTest::EnterUserNamespace();

class Sockets : public InNamespace
{
};
} // namespace

TEST(Str2ip, TakesFourOctetsMostSignificantFirst)
{
    struct Case
    {
        const char* text;
        uint32_t address;
        const char* left;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7F000001u, "1"},
        {"10.9.0.2", 0x0A090002u, "2"},
        {"256.1.1.1", 0x00010101u, "1"}, // above 255: the low 8 bits
        {"1.2.3", 0x01020303u, "3"},     // the text after the second dot is read again
        {"", 0u, ""},
        {"a.b.c.d", 0u, "d"},
        {"300.-1.7x.4", 0x2CFF0704u, "4"}, // atoi's rules: leading digits, a sign
    };
    for (const Case& c : cases)
    {
        std::string text = c.text;
        EXPECT_EQ(str2ip(text), c.address) << c.text;
        EXPECT_EQ(text, c.left) << c.text;
    }
}

TEST(Packet, CopiesItsBytesAndSharesThemBetweenCopies)
{
    const Bytes bytes = Pattern(100);
    Network::Packet packet(bytes.data(), bytes.size());
    packet.SetEndpoint(27028, NetTest::k_loopback);
    const Network::Packet copy = packet;
    EXPECT_EQ(copy.GetData(), packet.GetData());
    EXPECT_EQ(Bytes(copy.GetData(), copy.GetData() + copy.GetLength()), bytes);
    EXPECT_EQ(copy.GetPort(), 27028);
    EXPECT_EQ(copy.GetAddress(), NetTest::k_loopback);
    EXPECT_FALSE(copy.IsBroadcast());
    EXPECT_EQ(Network::Packet().GetData(), nullptr);
    const Bytes big(65536, 1);
    EXPECT_EQ(Network::Packet(big.data(), big.size()).GetLength(), 0); // does not fit 16 bits
    EXPECT_EQ(Network::Packet(big.data(), 65535).GetLength(), 65535);
}

TEST(Packet, AViewSharesItsOwnersBytesWithoutACopy)
{
    auto owner = std::make_shared<Bytes>(Pattern(70000));
    std::weak_ptr<Bytes> watch = owner;
    const uint8_t* bytes = owner->data();
    Network::Packet view(owner, bytes + 10, 100);
    owner.reset();
    EXPECT_EQ(view.GetData(), bytes + 10);
    EXPECT_EQ(view.GetLength(), 100);
    EXPECT_EQ(Bytes(view.GetData(), view.GetData() + 100), Bytes(bytes + 10, bytes + 110));
    const Network::Packet copy = view;
    view = Network::Packet();
    EXPECT_FALSE(watch.expired()); // the copy still holds the owner
    EXPECT_EQ(Network::Packet(watch.lock(), bytes, 65536).GetLength(), 0); // too long
    EXPECT_EQ(Network::Packet(nullptr, bytes, 10).GetLength(), 0);         // no owner
    EXPECT_EQ(copy.GetData(), bytes + 10);
}

TEST_F(Sockets, UnboundDatagramSocketIsBoundAfterItsFirstSend)
{
    UDPSocket socket(0);
    EXPECT_FALSE(socket.IsBound());
    const uint8_t byte = 1;
    EXPECT_EQ(socket.Send(&byte, 1, NetTest::k_loopback, 9), 1);
    EXPECT_TRUE(socket.IsBound());
    EXPECT_NE(socket.GetLocalPort(), 0);
    UDPSocket fixed(27028);
    EXPECT_TRUE(fixed.IsBound());
    EXPECT_EQ(fixed.GetLocalPort(), 27028);
    UDPSocket taken(27028);
    EXPECT_FALSE(taken.IsBound());
}

// A failed send is the engine's log's warning with the system's error number, never a line
// on the process's own streams: to a network the namespace has no route to, and on a closed
// socket.
TEST_F(Sockets, FailedSendsAreReportedInTheLogOnly)
{
    const uint32_t unroutable = (10u << 24) | (1u << 16) | (2u << 8) | 3u;
    UDPSocket open(0);
    UDPSocket closed(0);
    closed.Close();
    const struct
    {
        UDPSocket& socket;
        uint32_t address;
        const char* reported;
    } cases[] = {{open, unroutable, "Error at sendto(): 101"},
                 {closed, NetTest::k_loopback, "Error at sendto(): 9"}};
    for (const auto& c : cases)
    {
        VeTest::LogCapture log;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const uint8_t byte = 1;
        EXPECT_EQ(c.socket.Send(&byte, 1, c.address, 9), -1) << c.reported;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.reported;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.reported;
        EXPECT_TRUE(log.Contains(std::string("W: ") + c.reported + "\n")) << log.Text();
    }
}

// Refused connections fail, so do attempts nobody answers, within the bound; only access
// denial is told apart.
TEST_F(Sockets, ConnectionAttemptsEndWithTheirReason)
{
    ASSERT_TRUE(m_namespace.AddRules("table inet t {\n"
                                     " chain out { type filter hook output priority 0;\n"
                                     "  tcp dport 27100 reject with tcp reset\n"
                                     "  tcp dport 27101 drop\n"
                                     "  tcp dport 27102 reject with icmpx type admin-prohibited\n"
                                     " }\n}\n"));
    PlainSocket listener(SOCK_STREAM);
    ASSERT_TRUE(listener.Listen(27103));
    struct Case
    {
        uint16_t port;
        int expected;
        int64_t atMostMs;
    };
    for (const Case& c : {Case{27103, 0, 1000}, Case{27100, ECONNREFUSED, 1000},
                          Case{27101, ETIMEDOUT, 2000}, Case{27102, EHOSTUNREACH, 1000}})
    {
        TCPSocket socket(27017, 27027);
        const auto start = std::chrono::steady_clock::now();
        const int result = socket.Connect(NetTest::k_loopback, c.port, 1500);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        EXPECT_EQ(result, c.expected) << c.port;
        EXPECT_LE(took.count(), c.atMostMs) << c.port;
    }
    // A cancelled attempt ends at once.
    TCPSocket socket(0, 0);
    std::atomic<bool> cancel{true};
    EXPECT_EQ(socket.Connect(NetTest::k_loopback, 27101, 3000, &cancel), ECANCELED);
}

// A connecting socket whose local port is held moves to the next one, after the last to
// the first, and gives up after one pass.
TEST_F(Sockets, ConnectMovesThroughTheLocalPortRangeOnce)
{
    PlainSocket listener(SOCK_STREAM);
    ASSERT_TRUE(listener.Listen(27028));
    {
        PlainSocket held(SOCK_STREAM);
        ASSERT_TRUE(held.Bind(27017, false));
        TCPSocket socket(27017, 27027);
        EXPECT_FALSE(socket.IsBound());
        ASSERT_EQ(socket.Connect(NetTest::k_loopback, 27028, 1000), 0);
        EXPECT_EQ(socket.GetLocalPort(), 27018);
        PlainSocket accepted = listener.Accept();
        EXPECT_GE(accepted.Handle(), 0);
    }
    {
        PlainSocket held(SOCK_STREAM);
        ASSERT_TRUE(held.Bind(27027, false));
        TCPSocket socket(27017, 27027);
        socket.CreateAndBind(27027);
        ASSERT_EQ(socket.Connect(NetTest::k_loopback, 27028, 1000), 0);
        EXPECT_EQ(socket.GetLocalPort(), 27017);
        PlainSocket accepted = listener.Accept();
    }
    std::vector<PlainSocket> held;
    for (uint16_t port = 27017; port <= 27027; ++port)
    {
        held.emplace_back(SOCK_STREAM);
        ASSERT_TRUE(held.back().Bind(port, false));
    }
    TCPSocket socket(27017, 27027);
    EXPECT_EQ(socket.Connect(NetTest::k_loopback, 27028, 1000), EADDRINUSE);
}

// A listening socket's accepted clients are non-blocking; Close closes them and keeps
// listening.
TEST_F(Sockets, ListeningSocketAcceptsWithoutBlockingAndKeepsListening)
{
    TCPSocket server(27028, 0);
    ASSERT_EQ(server.Listen(), 0);
    EXPECT_EQ(server.Accept(), 0); // nothing waits
    EXPECT_TRUE(server.GetClientSockets().empty());
    PlainSocket client(SOCK_STREAM);
    ASSERT_TRUE(client.Connect(27028));
    ASSERT_TRUE(WaitFor([&] { return server.Accept() == 0 && !server.GetClientSockets().empty(); },
                        2000ms));
    const int accepted = server.GetClientSockets().front();
    uint8_t buffer[16];
    EXPECT_EQ(server.Receive(accepted, buffer, sizeof(buffer)), -1); // would block, not wait
    ASSERT_TRUE(client.SendAll(Pattern(5)));
    ASSERT_TRUE(
        WaitFor([&] { return server.Receive(accepted, buffer, sizeof(buffer)) == 5; }, 2000ms));
    server.Close();
    EXPECT_TRUE(server.GetClientSockets().empty());
    EXPECT_TRUE(client.Read(1, 1000ms).empty()); // closed by the server
    PlainSocket later(SOCK_STREAM);
    EXPECT_TRUE(later.Connect(27028));
}
