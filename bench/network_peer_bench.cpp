// The multiplayer transport beside plain blocking sockets, in a network namespace of its
// own: 64 MiB through two TCP managers (32 KiB chunks queued, 1,400-byte chunks received)
// and through a blocking socket pair moving the same chunks; 1,400-byte datagrams through
// two UDP managers and through blocking sockets, in windows of 64; the time from queueing
// a packet to taking it from the receiving manager; and the state dispatch of fixed-size
// messages and of a full update datagram. Ratios are the managers' rate over the plain
// sockets' rate, measured in the same run.
#include "BenchFigures.h"
#include "network/TCPPacketManager.h"
#include "network/UDPPacketManager.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/IStateProcessor.h"
#include "statesync/StateProcessorRegister.h"
#include "statesync/WorldState.h"
#include "support/NetNamespace.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstring>
#include <glm/glm.hpp>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
constexpr uint32_t k_loopback = 0x7F000001u;

// A user and network namespace of the program's own with its loopback up, entered before
// any thread exists, so that nothing here meets another program's ports.
const bool s_ownUser = NetTest::EnterUserNamespace();
const NetTest::Namespace s_ownNetwork;

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(k_loopback);
    return address;
}

template <typename Condition> bool Await(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

constexpr size_t k_streamBytes = size_t(64) << 20;
constexpr size_t k_chunk = 32768;

double ManagersStream(uint16_t port)
{
    TCPPacketManager server(port);
    server.Initialize();
    server.Listen();
    TCPPacketManager client(27017, 27027);
    client.Initialize();
    client.Connect(k_loopback, port);
    Await(
        [&]
        {
            return client.GetConnection() == TCPPacketManager::Connection::Connected &&
                   server.GetClientCount() == 1;
        },
        std::chrono::milliseconds(5000));
    // The chunk is made once; queued copies share its bytes, so that the time is the
    // transport's.
    const Bytes bytes(k_chunk, 7);
    const Network::Packet chunk(bytes.data(), bytes.size());
    const auto start = Clock::now();
    client.SetKeepAliveSuppressed(true);
    for (size_t sent = 0; sent < k_streamBytes; sent += k_chunk)
        client.QueuePacket(chunk);
    size_t received = 0;
    while (received < k_streamBytes)
    {
        // An owner polls between other work: a short pause when nothing waits.
        const Network::Packet packet = server.PopReceivedPacket();
        if (!packet.GetData())
        {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            continue;
        }
        received += packet.GetLength();
    }
    return Seconds(start);
}

double PlainStream(uint16_t port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    const sockaddr_in address = Loopback(port);
    bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    listen(listener, 1);
    const int sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(sender, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int receiver = accept(listener, nullptr, nullptr);
    const Bytes chunk(k_chunk, 7);
    const auto start = Clock::now();
    std::thread writer(
        [&]
        {
            for (size_t sent = 0; sent < k_streamBytes; sent += k_chunk)
                for (size_t offset = 0; offset < k_chunk;)
                {
                    const ssize_t n =
                        send(sender, chunk.data() + offset, k_chunk - offset, MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    offset += size_t(n);
                }
        });
    uint8_t buffer[Network::Packet::s_maxPacketSize];
    size_t received = 0;
    while (received < k_streamBytes)
    {
        const ssize_t n = recv(receiver, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        received += size_t(n);
    }
    const double seconds = Seconds(start);
    writer.join();
    close(sender);
    close(receiver);
    close(listener);
    return seconds;
}

void TcpStream(benchmark::State& state)
{
    double managers = 0.0;
    double plain = 0.0;
    uint16_t port = 27100;
    for (auto _ : state)
    {
        managers += ManagersStream(port++);
        plain += PlainStream(port++);
        state.SetIterationTime(managers + plain);
    }
    const double n = double(state.iterations());
    const double mib = double(k_streamBytes >> 20);
    state.counters["managers_MiBps"] = mib * n / managers;
    state.counters["plain_MiBps"] = mib * n / plain;
    state.counters["ratio"] = plain / managers;
    Print("tcp managers", mib * n / managers, "MiB/s");
    Print("tcp plain blocking sockets", mib * n / plain, "MiB/s");
    Print("tcp ratio managers/plain", plain / managers, "");
}

constexpr size_t k_datagrams = 20000;
constexpr size_t k_window = 64;

double ManagersDatagrams(uint16_t port, size_t& lost)
{
    UDPPacketManager server(port);
    server.Start();
    UDPPacketManager client(0);
    client.Start();
    Bytes datagram(Network::Packet::s_maxPacketSize, 3);
    Network::Packet packet(datagram.data(), datagram.size());
    packet.SetEndpoint(port, k_loopback);
    const auto start = Clock::now();
    for (size_t sent = 0; sent < k_datagrams; sent += k_window)
    {
        for (size_t i = 0; i < k_window; ++i)
            client.QueuePacket(packet);
        size_t got = 0;
        const auto deadline = Clock::now() + std::chrono::milliseconds(100);
        while (got < k_window && Clock::now() < deadline)
        {
            if (server.PopReceivedPacket().GetData())
                ++got;
            else
                std::this_thread::yield();
        }
        lost += k_window - got;
    }
    return Seconds(start);
}

double PlainDatagrams(uint16_t port, size_t& lost)
{
    const int receiver = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    bind(receiver, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    timeval wait{0, 100000};
    setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    Bytes datagram(Network::Packet::s_maxPacketSize, 3);
    uint8_t buffer[32768];
    const auto start = Clock::now();
    for (size_t sent = 0; sent < k_datagrams; sent += k_window)
    {
        for (size_t i = 0; i < k_window; ++i)
            sendto(sender, datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        size_t got = 0;
        while (got < k_window && recv(receiver, buffer, sizeof(buffer), 0) > 0)
            ++got;
        lost += k_window - got;
    }
    const double seconds = Seconds(start);
    close(sender);
    close(receiver);
    return seconds;
}

void UdpDatagrams(benchmark::State& state)
{
    double managers = 0.0;
    double plain = 0.0;
    size_t managersLost = 0;
    size_t plainLost = 0;
    uint16_t port = 27200;
    for (auto _ : state)
    {
        managers += ManagersDatagrams(port++, managersLost);
        plain += PlainDatagrams(port++, plainLost);
        state.SetIterationTime(managers + plain);
    }
    const double n = double(state.iterations()) * double(k_datagrams);
    state.counters["managers_per_s"] = n / managers;
    state.counters["plain_per_s"] = n / plain;
    state.counters["ratio"] = plain / managers;
    state.counters["managers_lost"] = double(managersLost);
    state.counters["plain_lost"] = double(plainLost);
    Print("udp managers", n / managers, "datagrams/s");
    Print("udp plain blocking sockets", n / plain, "datagrams/s");
    Print("udp ratio managers/plain", plain / managers, "");
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// From QueuePacket on one manager to PopReceivedPacket on the other.
void QueueToReceive(benchmark::State& state)
{
    UDPPacketManager server(27300);
    server.Start();
    UDPPacketManager client(0);
    client.Start();
    TCPPacketManager listening(27301);
    listening.Initialize();
    listening.Listen();
    TCPPacketManager connecting(27017, 27027);
    connecting.Initialize();
    connecting.Connect(k_loopback, 27301);
    Await(
        [&]
        {
            return listening.GetClientCount() == 1 &&
                   connecting.GetConnection() == TCPPacketManager::Connection::Connected;
        },
        std::chrono::milliseconds(5000));
    Bytes bytes(200, 1);
    Network::Packet packet(bytes.data(), bytes.size());
    packet.SetEndpoint(27300, k_loopback);
    std::vector<double> udp;
    std::vector<double> tcp;
    for (auto _ : state)
    {
        auto start = Clock::now();
        client.QueuePacket(packet);
        Await([&] { return server.PopReceivedPacket().GetData() != nullptr; },
              std::chrono::milliseconds(1000));
        udp.push_back(Seconds(start) * 1e6);
        start = Clock::now();
        connecting.QueuePacket(packet);
        Await([&] { return listening.PopReceivedPacket().GetData() != nullptr; },
              std::chrono::milliseconds(1000));
        tcp.push_back(Seconds(start) * 1e6);
    }
    state.counters["udp_median_us"] = Median(udp);
    state.counters["tcp_median_us"] = Median(tcp);
    Print("udp queue-to-receive median", Median(udp), "us");
    Print("tcp queue-to-receive median", Median(tcp), "us");
}

// One stream of messages applied from its start on every iteration.
void Dispatch(benchmark::State& state, const Bytes& messages, size_t count)
{
    StateSync::WorldState world;
    world.Reset();
    Bytes bytes = messages;
    Qe::FileHandle stream(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), "");
    for (auto _ : state)
    {
        stream.Seek(0);
        while (stream.Tell() < bytes.size())
            if (!StateProcessorRegister::ProcessState(&world, stream, false).IsOk())
                state.SkipWithError("a message was refused");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

template <typename T> void Put(Bytes& bytes, T value)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    // GCC 12 sees the old elements of an empty vector moved from its null buffer on a path
    // that never runs (a false positive of the optimised build's inlined memmove).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wnonnull"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    bytes.insert(bytes.end(), p, p + sizeof(T));
#pragma GCC diagnostic pop
}

void FixedSizeMessages(benchmark::State& state)
{
    Bytes bytes;
    for (int i = 0; i < 1000; ++i)
    {
        Put<int32_t>(bytes, IStateProcessor::HeadTransform);
        Put<int32_t>(bytes, i % 32);
        Put(bytes, glm::mat4(float(i)));
        Put<int32_t>(bytes, IStateProcessor::ShaderVariant);
        Put<int32_t>(bytes, i);
    }
    Dispatch(state, bytes, 2000);
}

// A full update datagram's payload (1,366 bytes after the header): one participant's head
// and hands, its colour, menus, selections and a cut plane set, as a frame sends them.
void FullUpdateDatagram(benchmark::State& state)
{
    Bytes bytes;
    size_t count = 0;
    while (true)
    {
        Bytes one;
        Put<int32_t>(one, IStateProcessor::HeadTransform);
        Put<int32_t>(one, 3);
        Put(one, glm::mat4(1.5f));
        Put<int32_t>(one, IStateProcessor::HandleTransforms);
        Put<int32_t>(one, 3);
        Put(one, glm::mat4(2.0f));
        Put(one, glm::mat4(3.0f));
        Put<int32_t>(one, IStateProcessor::UserColors);
        Put<int32_t>(one, 3);
        Put<int32_t>(one, 0x00FF00FF);
        Put<int32_t>(one, IStateProcessor::AreLeftRadialMenusOpen);
        Put<int32_t>(one, 3);
        Put<uint8_t>(one, 1);
        Put<int32_t>(one, IStateProcessor::Cutplanes);
        Put<int32_t>(one, 10);
        for (int i = 0; i < 10; ++i)
            Put(one, glm::vec4(float(i)));
        if (bytes.size() + one.size() > 1366)
            break;
        bytes.insert(bytes.end(), one.begin(), one.end());
        count += 5;
    }
    Dispatch(state, bytes, 1);
    state.counters["messages"] = double(count);
    state.counters["bytes"] = double(bytes.size());
}
} // namespace

BENCHMARK(TcpStream)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UdpDatagrams)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(QueueToReceive)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FixedSizeMessages)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullUpdateDatagram)->Unit(benchmark::kMicrosecond);
