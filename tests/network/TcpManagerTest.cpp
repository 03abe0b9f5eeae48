// The TCP manager in both roles against plain sockets: frames in chunks without a
// keep-alive between them, keep-alives after silence, failures reported within their
// bound, reconnection, and ends that stay bounded when the peer stops answering.
#include "NetworkTestSupport.h"
#include "network/TCPPacketManager.h"
#include "support/LogCapture.h"

#include <atomic>
#include <cerrno>
#include <memory>

namespace
{
using namespace NetworkTest;

class TcpManager : public InNamespace
{
};

Network::Packet Chunk(const Bytes& bytes, size_t offset, size_t size)
{
    return Network::Packet(bytes.data() + offset, size);
}

Bytes Received(TCPPacketManager& manager, size_t count, std::chrono::milliseconds limit)
{
    Bytes bytes;
    WaitFor(
        [&]
        {
            for (Network::Packet p = manager.PopReceivedPacket(); p.GetData();
                 p = manager.PopReceivedPacket())
            {
                EXPECT_LE(p.GetLength(), Network::Packet::s_maxPacketSize);
                bytes.insert(bytes.end(), p.GetData(), p.GetData() + p.GetLength());
            }
            return bytes.size() >= count;
        },
        limit);
    return bytes;
}

std::unique_ptr<TCPPacketManager> Connected(PlainSocket& listener, uint16_t port,
                                            PlainSocket& accepted)
{
    auto manager = std::make_unique<TCPPacketManager>(27017, 27027);
    manager->Initialize();
    EXPECT_TRUE(manager->Connect(NetTest::k_loopback, port));
    accepted = listener.Accept();
    EXPECT_GE(accepted.Handle(), 0);
    EXPECT_TRUE(
        WaitFor([&] { return manager->GetConnection() == TCPPacketManager::Connection::Connected; },
                2000ms));
    return manager;
}

const char* k_faults = "table inet t {\n"
                       " chain out { type filter hook output priority 0;\n"
                       "  tcp dport 27100 reject with tcp reset\n"
                       "  tcp dport 27101 drop\n"
                       " }\n}\n";
} // namespace

// A frame of 100,033 bytes queued as 32 KiB chunks while keep-alives are held back: the
// peer reads the frame whole, with no keep-alive between its chunks, although a second of
// silence passed in between; the keep-alive of eight zeros follows once released. What
// the peer sends arrives in chunks of at most 1,400 bytes, in order.
TEST_F(TcpManager, FrameChunksCarryNoKeepAliveBetweenThem)
{
    PlainSocket listener(SOCK_STREAM);
    ASSERT_TRUE(listener.Listen(27028));
    PlainSocket peer(-1, true);
    auto manager = Connected(listener, 27028, peer);
    const Bytes frame = Pattern(100033);
    manager->SetKeepAliveSuppressed(true);
    manager->QueuePacket(Chunk(frame, 0, 32768));
    std::this_thread::sleep_for(1300ms); // a keep-alive is due by now
    for (size_t offset = 32768; offset < frame.size(); offset += 32768)
        manager->QueuePacket(Chunk(frame, offset, std::min<size_t>(32768, frame.size() - offset)));
    manager->WaitUntilSent();
    manager->SetKeepAliveSuppressed(false);
    EXPECT_EQ(peer.Read(frame.size()), frame);
    EXPECT_EQ(peer.Read(8, 2500ms), Bytes(8, 0));

    const Bytes answer = Pattern(5000, 3);
    ASSERT_TRUE(peer.SendAll(answer));
    EXPECT_EQ(Received(*manager, answer.size(), 2000ms), answer);
}

// A stream of more than the received queue holds, sent while the owner takes nothing: the
// reader stops at the full queue and goes on as the owner drains it, so every byte arrives
// once, in order, in chunks of at most 1,400 bytes.
TEST_F(TcpManager, AStreamLargerThanTheReceivedQueueArrivesWholeAfterALateOwner)
{
    PlainSocket listener(SOCK_STREAM);
    ASSERT_TRUE(listener.Listen(27028));
    PlainSocket peer(-1, true);
    auto manager = Connected(listener, 27028, peer);
    const Bytes stream = Pattern(PacketManager::k_maxReceivedPackets * 1400 * 3 / 2 + 777, 5);
    std::thread sender([&] { EXPECT_TRUE(peer.SendAll(stream)); });
    EXPECT_TRUE(WaitFor(
        [&] { return size_t(manager->GetQueueSize()) == PacketManager::k_maxReceivedPackets; },
        5000ms));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(size_t(manager->GetQueueSize()), PacketManager::k_maxReceivedPackets);
    const Bytes received = Received(*manager, stream.size(), 20000ms);
    sender.join();
    EXPECT_EQ(received.size(), stream.size());
    EXPECT_TRUE(received == stream);
}

// Refused, unanswered: each attempt fails within its bound and is reported, after which
// no keep-alive is made. Destroying a manager in the middle of an unanswered attempt is
// quick.
TEST_F(TcpManager, FailedConnectionsAreReportedWithinTheirBound)
{
    ASSERT_TRUE(m_namespace.AddRules(k_faults));
    for (auto [port, error, limit] :
         {std::tuple{27100, ECONNREFUSED, 1000ms}, std::tuple{27101, ETIMEDOUT, 4000ms}})
    {
        TCPPacketManager manager(27017, 27027);
        manager.Initialize();
        std::atomic<int> reported{0};
        manager.SetConnectFailedCallback([&](int e) { reported = e; });
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(manager.Connect(NetTest::k_loopback, uint16_t(port)));
        ASSERT_TRUE(WaitFor([&] { return reported != 0; }, limit)) << port;
        EXPECT_GT(std::chrono::steady_clock::now() - start, port == 27101 ? 2500ms : 0ms);
        EXPECT_EQ(reported, error);
        EXPECT_TRUE(manager.GetConnectFailed());
        EXPECT_EQ(manager.GetConnection(), TCPPacketManager::Connection::Failed);
    }
    auto pending = std::make_unique<TCPPacketManager>(27017, 27027);
    pending->Initialize();
    pending->Connect(NetTest::k_loopback, 27101);
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    pending.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
}

// A peer that stops taking bytes (nft drops everything to it): the sends stall, and the
// manager is still destroyed within two seconds, with its two log lines.
TEST_F(TcpManager, DestructionIsBoundedWhenThePeerGoesSilent)
{
    PlainSocket listener(SOCK_STREAM);
    ASSERT_TRUE(listener.Listen(27028));
    PlainSocket peer(-1, true);
    auto manager = Connected(listener, 27028, peer);
    ASSERT_TRUE(m_namespace.AddRules("table inet t {\n"
                                     " chain out { type filter hook output priority 0;\n"
                                     "  tcp dport 27028 drop\n  tcp sport 27028 drop\n"
                                     " }\n}\n"));
    const Bytes chunk = Pattern(32768);
    for (int i = 0; i < 256; ++i)
        manager->QueuePacket(Network::Packet(chunk.data(), chunk.size()));
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(manager->GetSendQueueSize(), 0u);
    VeTest::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    manager.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2000ms);
    EXPECT_TRUE(log.Contains("TCPPacketManager. Waiting for workers to finish"));
    EXPECT_TRUE(log.Contains("TCPPacketManager. Done, all workers are deleted"));
}

// The peer closes the connection: the manager connects again by itself (its keep-alive
// about a second later), and the new connection carries the keep-alive.
TEST_F(TcpManager, ClosedConnectionIsMadeAgain)
{
    PlainSocket listener(SOCK_STREAM);
    ASSERT_TRUE(listener.Listen(27028));
    PlainSocket first(-1, true);
    auto manager = Connected(listener, 27028, first);
    first = PlainSocket(-1, true); // closed
    PlainSocket second = listener.Accept(3000ms);
    ASSERT_GE(second.Handle(), 0);
    EXPECT_EQ(second.Read(8, 2500ms), Bytes(8, 0));
    EXPECT_EQ(manager->GetConnection(), TCPPacketManager::Connection::Connected);
}

// Connecting again while connected ends the old connection first and starts over.
TEST_F(TcpManager, ConnectWhileConnectedStopsTheOldConnection)
{
    PlainSocket one(SOCK_STREAM);
    ASSERT_TRUE(one.Listen(27028));
    PlainSocket two(SOCK_STREAM);
    ASSERT_TRUE(two.Listen(27029));
    PlainSocket firstPeer(-1, true);
    auto manager = Connected(one, 27028, firstPeer);
    ASSERT_TRUE(manager->Connect(NetTest::k_loopback, 27029));
    PlainSocket secondPeer = two.Accept();
    ASSERT_GE(secondPeer.Handle(), 0);
    EXPECT_TRUE(firstPeer.Read(1, 2000ms).empty()); // the old connection ended
    ASSERT_TRUE(
        WaitFor([&] { return manager->GetConnection() == TCPPacketManager::Connection::Connected; },
                2000ms));
    const Bytes bytes = Pattern(300);
    manager->QueuePacket(Network::Packet(bytes.data(), bytes.size()));
    EXPECT_EQ(secondPeer.Read(bytes.size()), bytes);
}

// Listening: packets wait for a client, then go to every client; a client that leaves is
// dropped alone; cleared packets are never sent.
TEST_F(TcpManager, ListeningSendsToEveryClientAndDropsOnlyTheOneThatLeft)
{
    TCPPacketManager server(27028);
    server.Initialize();
    ASSERT_TRUE(server.Listen());
    const Bytes early = Pattern(10, 1);
    server.QueuePacket(Network::Packet(early.data(), early.size()));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server.GetSendQueueSize(), 1u); // kept until a client connects
    PlainSocket a(SOCK_STREAM);
    ASSERT_TRUE(a.Connect(27028));
    EXPECT_EQ(a.Read(early.size()), early);
    PlainSocket b(SOCK_STREAM);
    ASSERT_TRUE(b.Connect(27028));
    ASSERT_TRUE(WaitFor([&] { return server.GetClientCount() == 2; }, 2000ms));
    const Bytes both = Pattern(3000, 2);
    server.QueuePacket(Network::Packet(both.data(), both.size()));
    EXPECT_EQ(a.Read(both.size()), both);
    EXPECT_EQ(b.Read(both.size()), both);

    const Bytes fromA = Pattern(2900, 4);
    ASSERT_TRUE(a.SendAll(fromA));
    EXPECT_EQ(Received(server, fromA.size(), 2000ms), fromA);
    a = PlainSocket(-1, true);
    ASSERT_TRUE(WaitFor([&] { return server.GetClientCount() == 1; }, 2000ms));
    const Bytes later = Pattern(50, 5);
    server.QueuePacket(Network::Packet(later.data(), later.size()));
    EXPECT_EQ(b.Read(later.size()), later);

    server.Stop();
    EXPECT_TRUE(b.Read(1, 1000ms).empty());
}

// Listening: the client that the received chunks name is closed alone; the other one goes
// on receiving, and an endpoint of no client closes nothing.
TEST_F(TcpManager, ListeningClosesTheOneClientItsChunksName)
{
    TCPPacketManager server(27028);
    server.Initialize();
    ASSERT_TRUE(server.Listen());
    PlainSocket a(SOCK_STREAM);
    ASSERT_TRUE(a.Connect(27028));
    PlainSocket b(SOCK_STREAM);
    ASSERT_TRUE(b.Connect(27028));
    ASSERT_TRUE(WaitFor([&] { return server.GetClientCount() == 2; }, 2000ms));
    const Bytes fromA = Pattern(100, 6);
    ASSERT_TRUE(a.SendAll(fromA));
    Network::Packet chunk;
    ASSERT_TRUE(WaitFor(
        [&]
        {
            chunk = server.PopReceivedPacket();
            return chunk.GetLength() > 0;
        },
        2000ms));
    EXPECT_EQ(chunk.GetAddress(), NetTest::k_loopback);
    EXPECT_FALSE(server.CloseClient(chunk.GetAddress(), uint16_t(chunk.GetPort() + 1)));
    EXPECT_EQ(server.GetClientCount(), 2u);
    EXPECT_TRUE(server.CloseClient(chunk.GetAddress(), chunk.GetPort()));
    EXPECT_EQ(server.GetClientCount(), 1u);
    EXPECT_TRUE(a.Read(1, 1000ms).empty()) << "A's connection ends";
    const Bytes later = Pattern(60, 7);
    server.QueuePacket(Network::Packet(later.data(), later.size()));
    EXPECT_EQ(b.Read(later.size()), later);
    server.Stop();
}

// A slot's port held by another socket: the manager does not listen on some other port.
TEST_F(TcpManager, ListeningFailsWhenThePortIsTaken)
{
    PlainSocket held(SOCK_STREAM);
    ASSERT_TRUE(held.Bind(27030, false));
    TCPPacketManager server(27030);
    server.Initialize();
    EXPECT_FALSE(server.Listen());
    EXPECT_EQ(server.GetLocalPort(), 0);
}

TEST_F(TcpManager, ClearedPacketsAreNeverSent)
{
    TCPPacketManager server(27028);
    server.Initialize();
    ASSERT_TRUE(server.Listen());
    const Bytes stale = Pattern(40, 6);
    for (int i = 0; i < 3; ++i)
        server.QueuePacket(Network::Packet(stale.data(), stale.size()));
    server.ClearOutboundQueue();
    EXPECT_EQ(server.GetSendQueueSize(), 0u);
    PlainSocket client(SOCK_STREAM);
    ASSERT_TRUE(client.Connect(27028));
    ASSERT_TRUE(WaitFor([&] { return server.GetClientCount() == 1; }, 2000ms));
    const Bytes fresh = Pattern(30, 7);
    server.QueuePacket(Network::Packet(fresh.data(), fresh.size()));
    EXPECT_EQ(client.Read(fresh.size() + 1, 500ms), fresh);
}
