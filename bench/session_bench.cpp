// The session server's tick with 31 clients over a world state of about 1 MB of which 1 %
// (one run of 10 KB) changes every tick, once with every client acknowledging each snapshot
// (deltas) and once with no client acknowledging anything (full copies, the baseline), in the same
// run; prints the CPU time per tick and the bytes per client per tick of both and their
// ratio. Then a client applying one delta snapshot. The server runs without sockets:
// datagrams are handed to it and taken from it.
#include "BenchFigures.h"

#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/MultiplayerServer.h"
#include "statesync/WorldStateFields.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <ctime>
#include <map>
#include <random>

namespace
{
constexpr int k_clients = 31;
constexpr size_t k_stateBytes = 1u << 20;
constexpr uint32_t k_firstAddress = 0x0A000001u;

std::vector<uint8_t> Datagram(uint8_t type, uint32_t sequence, uint32_t ack,
                              const std::vector<uint8_t>& payload = {})
{
    std::vector<uint8_t> bytes = {'v', 'e', '0', '1'};
    const auto put = [&](const auto& value)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        // Grown and copied into rather than inserted: GCC 12 warns of a null source in the
        // vector's out-of-line range insert, on a path that never runs.
        const size_t at = bytes.size();
        bytes.resize(at + sizeof value);
        std::memcpy(bytes.data() + at, p, sizeof value);
    };
    put(sequence);
    put(ack);
    put(uint32_t(0));
    put(type);
    put(uint8_t(0));
    put(uint64_t(0));
    put(uint32_t(0));
    put(uint16_t(0));
    put(uint16_t(1));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

Network::Packet From(const std::vector<uint8_t>& bytes, uint32_t address)
{
    Network::Packet packet(bytes.data(), bytes.size());
    packet.SetEndpoint(40000, address);
    return packet;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// A server with 31 clients and a large shared text; each Step changes 1 % of it, lets
// the clients acknowledge (or not) and runs one tick.
struct Room
{
    explicit Room(bool acknowledge) : acknowledging(acknowledge), random(7)
    {
        for (int i = 0; i < k_clients; ++i)
        {
            std::vector<uint8_t> join = Datagram(100, 0, 0, {0, 0, 0, 0});
            server.ReceiveDatagram(From(join, k_firstAddress + uint32_t(i)));
        }
        text.assign(k_stateBytes, 'a');
        for (char& c : text)
            c = char('a' + random() % 26);
        Publish();
        server.TakeSentDatagrams();
    }
    void Publish()
    {
        StateSync::WorldStateFields::SetStringField(server.GetWorldStateForTest().m_sections,
                                                    StateSync::ShaderUniformsSection, text);
    }
    // Returns the bytes sent to the clients in the tick.
    size_t Step()
    {
        // 1 % of the state changes, as one value replaced (a list edited, say).
        const size_t changed = k_stateBytes / 100;
        const size_t at = random() % (k_stateBytes - changed);
        for (size_t i = 0; i < changed; ++i)
            text[at + i] = char('a' + random() % 26);
        Publish();
        for (int i = 0; i < k_clients && acknowledging; ++i)
        {
            const uint32_t address = k_firstAddress + uint32_t(i);
            if (!lastWorldState.count(address))
                continue;
            std::vector<uint8_t> update = Datagram(104, ++sequence, lastWorldState[address]);
            server.ReceiveDatagram(From(update, address));
        }
        const double start = ThreadSeconds();
        server.Tick(0.02);
        tickSeconds += ThreadSeconds() - start;
        size_t bytes = 0;
        lastWorldState.clear();
        lastSent = server.TakeSentDatagrams();
        for (const Network::Packet& packet : lastSent)
        {
            bytes += packet.GetLength();
            uint16_t group = 0;
            std::memcpy(&group, packet.GetData() + 30, sizeof group);
            if (packet.GetData()[16] == 103 && group == 0)
                std::memcpy(&lastWorldState[packet.GetAddress()], packet.GetData() + 4, 4);
        }
        return bytes;
    }

    bool acknowledging;
    std::mt19937 random;
    MultiplayerServer server;
    std::string text;
    std::map<uint32_t, uint32_t> lastWorldState;
    std::vector<Network::Packet> lastSent;
    double tickSeconds = 0.0; // CPU time of the ticks alone
    uint32_t sequence = 0;
};

void TickWithThirtyOneClients(benchmark::State& state)
{
    Room deltas(true);
    Room copies(false);
    for (int warm = 0; warm < 3; ++warm)
    {
        deltas.Step();
        copies.Step();
    }
    deltas.tickSeconds = copies.tickSeconds = 0.0;
    size_t deltaBytes = 0, copyBytes = 0, ticks = 0;
    for (auto _ : state)
    {
        deltaBytes += deltas.Step();
        copyBytes += copies.Step();
        ++ticks;
    }
    const double deltaSeconds = deltas.tickSeconds, copySeconds = copies.tickSeconds;
    const double perClient = double(k_clients) * double(ticks);
    Print("tick_cpu_deltas", 1e3 * deltaSeconds / double(ticks), "ms");
    Print("tick_cpu_full_copies", 1e3 * copySeconds / double(ticks), "ms");
    Print("bytes_per_client_per_tick_deltas", double(deltaBytes) / perClient, "B");
    Print("bytes_per_client_per_tick_full_copies", double(copyBytes) / perClient, "B");
    Print("ratio_bytes_deltas_over_full_copies", double(deltaBytes) / double(copyBytes), "x");
    state.counters["tick_ms"] = 1e3 * deltaSeconds / double(ticks);
    state.counters["ratio"] = double(deltaBytes) / double(copyBytes);
}
BENCHMARK(TickWithThirtyOneClients)->Iterations(20)->Unit(benchmark::kMillisecond);

// The datagrams of one client's world state in one tick, as the client receives them.
std::vector<Network::Packet> WorldStateFor(const std::vector<Network::Packet>& sent,
                                           uint32_t address)
{
    std::vector<Network::Packet> mine;
    for (const Network::Packet& packet : sent)
        if (packet.GetAddress() == address && packet.GetData()[16] == 103)
        {
            Network::Packet from(packet.GetData(), packet.GetLength());
            from.SetEndpoint(80, 0x7F000001u);
            mine.push_back(from);
        }
    return mine;
}

void ClientAppliesADelta(benchmark::State& state)
{
    // A full copy, then the delta against it once the client acknowledged it.
    Room room(true);
    room.Step(); // snapshot 0 is never a base
    room.Step();
    const std::vector<Network::Packet> full = WorldStateFor(room.lastSent, k_firstAddress);
    room.Step();
    const std::vector<Network::Packet> delta = WorldStateFor(room.lastSent, k_firstAddress);
    size_t applied = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        StateSync::WorldState world;
        world.Reset();
        MultiplayerClient client(&world);
        ServerInfo server;
        server.address = 0x7F000001u;
        client.Connect(server, "");
        for (const Network::Packet& packet : full)
            client.ProcessDatagram(packet);
        world.m_changed = false;
        state.ResumeTiming();
        for (const Network::Packet& packet : delta)
            client.ProcessDatagram(packet);
        state.PauseTiming();
        applied += world.m_changed ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["applied"] = double(applied);
    state.counters["delta_datagrams"] = double(delta.size());
    state.counters["full_datagrams"] = double(full.size());
}
BENCHMARK(ClientAppliesADelta)->Iterations(10)->Unit(benchmark::kMillisecond);
} // namespace
