// The UDP manager: broadcasts, replies to an unbound socket, loss made by nft, reordering
// by the relay, oversized and empty datagrams, the bounded receive queue and a bounded end.
#include "NetworkTestSupport.h"
#include "network/UDPPacketManager.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace
{
using namespace NetworkTest;

class UdpManager : public InNamespace
{
};

Network::Packet Datagram(const Bytes& bytes, uint16_t port, uint32_t address = NetTest::k_loopback)
{
    Network::Packet packet(bytes.data(), bytes.size());
    packet.SetEndpoint(port, address);
    return packet;
}

std::vector<Network::Packet> Drain(UDPPacketManager& manager)
{
    std::vector<Network::Packet> packets;
    for (Network::Packet p = manager.PopReceivedPacket(); p.GetData();
         p = manager.PopReceivedPacket())
        packets.push_back(p);
    return packets;
}

Bytes BytesOf(const Network::Packet& packet)
{
    return Bytes(packet.GetData(), packet.GetData() + packet.GetLength());
}
} // namespace

// Discovery: a client with no port of its own broadcasts to port 80; the server sees it
// from 127.0.0.1 and answers; the client's receive thread, started by its first send,
// gets the answer.
TEST_F(UdpManager, BroadcastReachesPort80AndTheAnswerComesBack)
{
    UDPPacketManager server(80);
    server.Start();
    UDPPacketManager client(0);
    client.Start();
    EXPECT_TRUE(server.PopReceivedPacket().GetData() == nullptr);
    EXPECT_EQ(server.GetQueueSize(), 0);
    EXPECT_FALSE(client.IsBound());
    Network::Packet discovery = Datagram(Pattern(34), 80, 0xFFFFFFFFu);
    discovery.SetBroadcast();
    client.QueuePacket(discovery);
    client.WaitUntilSent();
    ASSERT_TRUE(WaitFor([&] { return server.GetQueueSize() == 1; }, 2000ms));
    const Network::Packet request = server.PopReceivedPacket();
    EXPECT_EQ(BytesOf(request), Pattern(34));
    EXPECT_EQ(request.GetAddress(), NetTest::k_loopback);
    EXPECT_EQ(request.GetPort(), client.GetLocalPort());
    EXPECT_TRUE(client.IsBound());
    server.QueuePacket(Datagram(Pattern(20, 5), request.GetPort(), request.GetAddress()));
    ASSERT_TRUE(WaitFor([&] { return client.GetQueueSize() == 1; }, 2000ms));
    EXPECT_EQ(BytesOf(client.PopReceivedPacket()), Pattern(20, 5));
    // Without the broadcast flag the same datagram is refused by the system.
    VeTest::LogCapture log;
    client.QueuePacket(Datagram(Pattern(4), 80, 0xFFFFFFFFu));
    client.WaitUntilSent();
    EXPECT_TRUE(WaitFor([&] { return log.Contains("sendto"); }, 1000ms));
}

// nft drops about 30 of every 100 datagrams to port 80; the rest arrive whole.
TEST_F(UdpManager, RandomLossPassesTheRest)
{
    ASSERT_TRUE(m_namespace.AddRules("table inet t {\n"
                                     " chain in { type filter hook input priority 0;\n"
                                     "  udp dport 80 numgen random mod 100 < 30 drop\n"
                                     " }\n}\n"));
    UDPPacketManager server(80);
    server.Start();
    UDPPacketManager client(0);
    client.Start();
    std::vector<Network::Packet> received;
    for (int batch = 0; batch < 40; ++batch)
    {
        for (int i = 0; i < 25; ++i)
            client.QueuePacket(Datagram(Pattern(100, unsigned(batch * 25 + i)), 80));
        client.WaitUntilSent();
        std::this_thread::sleep_for(1ms);
        for (const Network::Packet& p : Drain(server))
            received.push_back(p);
    }
    size_t last = 0;
    while (WaitFor([&] { return server.GetQueueSize() > 0; }, 50ms) || last != received.size())
    {
        last = received.size();
        for (const Network::Packet& p : Drain(server))
            received.push_back(p);
    }
    EXPECT_GT(received.size(), 600u);
    EXPECT_LT(received.size(), 800u);
    for (const Network::Packet& p : received)
        ASSERT_EQ(p.GetLength(), 100);
}

// Datagrams delayed and swapped pair by pair by the relay arrive whole, each on its own.
TEST_F(UdpManager, DelayedAndReorderedDatagramsArriveWhole)
{
    UDPPacketManager server(27200);
    server.Start();
    NetTest::Process relay({"python3",
                            (VeTest::ProjectDir() / "tests/support/udp_relay.py").string(), "27201",
                            "27200", "30", "swap"},
                           30);
    ASSERT_EQ(relay.ReadLine(10000ms), "ready");
    UDPPacketManager client(0);
    client.Start();
    for (unsigned i = 0; i < 20; ++i)
        client.QueuePacket(Datagram(Pattern(200 + i, i), 27201));
    ASSERT_TRUE(WaitFor([&] { return server.GetQueueSize() == 20; }, 5000ms));
    const std::vector<Network::Packet> packets = Drain(server);
    for (unsigned i = 0; i < 20; ++i)
    {
        const unsigned sent = i ^ 1u; // pairs swapped
        EXPECT_EQ(BytesOf(packets[i]), Pattern(200 + sent, sent)) << i;
    }
}

// A datagram longer than the receive buffer is dropped with a warning, an empty one without;
// the next one still arrives. Datagrams of any length up to the buffer come whole.
TEST_F(UdpManager, OversizedAndEmptyDatagramsAreDroppedAndTheRestGoesOn)
{
    UDPPacketManager server(27202);
    server.Start();
    VeTest::LogCapture log;
    PlainSocket sender(SOCK_DGRAM);
    const sockaddr_in to = Loopback(27202);
    for (size_t size : {size_t(65507), size_t(32769), size_t(0), size_t(32768), size_t(0),
                        size_t(1), size_t(0), size_t(2)})
    {
        const Bytes bytes = Pattern(size);
        ASSERT_EQ(sendto(sender.Handle(), bytes.data(), bytes.size(), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
                  ssize_t(size));
    }
    ASSERT_TRUE(WaitFor([&] { return server.GetQueueSize() == 3; }, 2000ms));
    std::this_thread::sleep_for(20ms);
    // Taken as an owner's intake takes them: until the queue hands out an empty packet.
    std::vector<Network::Packet> packets;
    for (Network::Packet p = server.PopReceivedPacket(); p.GetLength() > 0;
         p = server.PopReceivedPacket())
        packets.push_back(p);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(BytesOf(packets[0]), Pattern(32768));
    EXPECT_EQ(BytesOf(packets[1]), Pattern(1));
    EXPECT_EQ(BytesOf(packets[2]), Pattern(2));
    EXPECT_EQ(server.GetQueueSize(), 0);
    EXPECT_TRUE(log.Contains("longer than the 32768-byte receive buffer"));
}

namespace
{
// What the process writes to its standard output while it lives.
class StdoutCapture
{
public:
    StdoutCapture() : m_file(std::tmpfile())
    {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        dup2(fileno(m_file), STDOUT_FILENO);
    }
    ~StdoutCapture()
    {
        Restore();
        std::fclose(m_file);
    }
    std::string Text()
    {
        Restore();
        std::string text;
        std::rewind(m_file);
        char chunk[4096];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, m_file)) > 0;)
            text.append(chunk, n);
        return text;
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file;
    int m_saved = -1;
};
} // namespace

// A hostile round of oversized datagrams gives one warning per sender, with the count, and
// nothing on standard output; the datagrams after them arrive.
TEST_F(UdpManager, OversizedDatagramsAreReportedOncePerSender)
{
    UDPPacketManager server(27204);
    server.Start();
    VeTest::LogCapture log;
    StdoutCapture output;
    PlainSocket first(SOCK_DGRAM), second(SOCK_DGRAM);
    const sockaddr_in to = Loopback(27204);
    const Bytes large = Pattern(40000);
    for (int i = 0; i < 60; ++i)
        for (PlainSocket* sender : {&first, &second})
            sendto(sender->Handle(), large.data(), large.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    const Bytes small = Pattern(8);
    sendto(first.Handle(), small.data(), small.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof(to));
    ASSERT_TRUE(WaitFor([&] { return server.GetQueueSize() == 1; }, 2000ms));
    EXPECT_EQ(BytesOf(server.PopReceivedPacket()), small);
    EXPECT_EQ(output.Text().find("recvfrom"), std::string::npos);
    const std::vector<std::string> calls = log.Calls();
    const auto count = [&](const std::string& text)
    {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& call)
                             { return call.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("longer than the 32768-byte receive buffer"), 2) << log.Text();
    for (const PlainSocket* sender : {&first, &second})
        EXPECT_EQ(count("127.0.0.1:" + std::to_string(sender->LocalPort()) + " longer"), 1)
            << log.Text();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "W: "), 2) << log.Text();
}

// An owner that takes nothing does not make the queue grow without end.
TEST_F(UdpManager, FloodDoesNotGrowTheReceiveQueueBeyondItsBound)
{
    UDPPacketManager server(27203);
    server.Start();
    PlainSocket sender(SOCK_DGRAM);
    const sockaddr_in to = Loopback(27203);
    const Bytes bytes = Pattern(16);
    const size_t sent = PacketManager::k_maxReceivedPackets + 2000;
    for (size_t i = 0; i < sent; ++i)
    {
        sendto(sender.Handle(), bytes.data(), bytes.size(), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        if (i % 64 == 63)
            WaitFor([&]
                    { return size_t(server.GetQueueSize()) + server.GetDroppedCount() > i - 8; },
                    200ms);
    }
    ASSERT_TRUE(WaitFor([&] { return server.GetDroppedCount() > 0; }, 3000ms));
    EXPECT_EQ(size_t(server.GetQueueSize()), PacketManager::k_maxReceivedPackets);
    // Taking packets makes room again.
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(server.PopReceivedPacket().GetData(), nullptr);
    EXPECT_LE(size_t(server.GetQueueSize()), PacketManager::k_maxReceivedPackets);
}

// After Stop the receive thread ends instead of retrying the closed socket; destruction
// ends both threads with its two log lines.
TEST_F(UdpManager, StopEndsReceivingAndDestructionIsBounded)
{
    VeTest::LogCapture log;
    auto manager = std::make_unique<UDPPacketManager>(27204);
    manager->Start();
    manager->Stop();
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(log.Contains("recvfrom"));
    const auto start = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    const std::string text = log.Text();
    const size_t before = text.find("UDPPacketManager. Waiting for workers to finish");
    const size_t after = text.find("UDPPacketManager. Done, all workers are deleted");
    ASSERT_NE(before, std::string::npos);
    ASSERT_NE(after, std::string::npos);
    EXPECT_LT(before, after);
    // A manager never started ends as well, with its queue still full.
    UDPPacketManager idle(0);
    idle.QueuePacket(Datagram(Pattern(4), 9));
    EXPECT_EQ(idle.WaitUntilSent(), 0);
}
