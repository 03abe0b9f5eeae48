// The session's pictures, voices and room directory: a 48 MiB picture from one participant
// to another through a running server on loopback beside a plain TCP copy of the same bytes
// in 32 KiB writes (ratio printed); the peak memory of receiving one 64 MiB stream frame
// (in 1,400-byte chunks, as the stream delivers them) over the frame's size; the time of one
// microphone block (1,354 samples) in a session beside the block's own 113 ms; and a room
// directory lookup beside the same request made directly through the HTTP service (the
// difference is what the relay adds). Runs in a network namespace of its own.
#include "BenchFigures.h"

#include "configsettings/ConfigManager.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/MultiplayerServer.h"
#include "multiplayer/ServerSecretaryRelay.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/NetNamespace.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
const bool s_ownUser = NetTest::EnterUserNamespace();
const NetTest::Namespace s_ownNetwork;

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Registered first, so that the process's high-water mark is this benchmark's.
void BM_ReceiveLargestFrame(benchmark::State& state)
{
    constexpr size_t k_image = (64u << 20) - 64;
    std::vector<uint8_t> head(8 + 4 + 4 + 5 + 8);
    const uint64_t frame = head.size() + k_image;
    const int32_t code = 700, nameLength = 5;
    const uint64_t imageLength = k_image;
    std::memcpy(head.data(), &frame, 8);
    std::memcpy(head.data() + 8, &code, 4);
    std::memcpy(head.data() + 12, &nameLength, 4);
    std::memcpy(head.data() + 16, "a.png", 5);
    std::memcpy(head.data() + 21, &imageLength, 8);
    std::vector<uint8_t> chunk(1400, 0x5a);
    const long before = PeakKilobytes();
    for (auto _ : state)
    {
        StateSync::WorldState world;
        world.Reset();
        MultiplayerClient client(&world);
        client.ProcessTCPPacket(Network::Packet(head.data(), head.size()));
        for (size_t sent = 0; sent < k_image; sent += chunk.size())
            client.ProcessTCPPacket(
                Network::Packet(chunk.data(), std::min(chunk.size(), k_image - sent)));
        benchmark::DoNotOptimize(world.m_supplementalImage.GetSize());
    }
    const double peak = double(PeakKilobytes() - before) * 1024.0 / double(frame);
    state.counters["peak_over_frame"] = peak;
    Print("sessionmedia.frame64MiB.peak_over_frame", peak, "x");
}
BENCHMARK(BM_ReceiveLargestFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

double PlainCopySeconds(const std::vector<uint8_t>& bytes)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001u);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const auto start = Clock::now();
    std::thread reader(
        [&]
        {
            const int peer = accept(listener, nullptr, nullptr);
            std::vector<uint8_t> received(bytes.size());
            size_t got = 0;
            while (got < bytes.size())
            {
                const ssize_t n = recv(peer, received.data() + got, bytes.size() - got, 0);
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            close(peer);
        });
    const int writer = socket(AF_INET, SOCK_STREAM, 0);
    connect(writer, reinterpret_cast<sockaddr*>(&address), sizeof address);
    for (size_t at = 0; at < bytes.size(); at += 32768)
    {
        const size_t piece = std::min<size_t>(32768, bytes.size() - at);
        size_t done = 0;
        while (done < piece)
        {
            const ssize_t n = send(writer, bytes.data() + at + done, piece - done, 0);
            if (n <= 0)
                break;
            done += size_t(n);
        }
    }
    close(writer);
    reader.join();
    close(listener);
    return Seconds(start);
}

void BM_PictureBetweenParticipants(benchmark::State& state)
{
    std::vector<uint8_t> bytes(48u << 20);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 2654435761u >> 24);
    MultiplayerServer server;
    server.Run("bench");
    StateSync::WorldState worldA, worldB;
    worldA.Reset();
    worldB.Reset();
    MultiplayerClient a(&worldA), b(&worldB);
    ServerInfo info;
    info.address = 0x7F000001u;
    const auto frame = [&]
    {
        a.Update(0.02f);
        b.Update(0.02f);
    };
    const auto join = [&](MultiplayerClient& client, int slot)
    {
        client.Init();
        client.Connect(info, "");
        const auto end = Clock::now() + std::chrono::seconds(5);
        while (client.GetUserId() != slot && Clock::now() < end)
        {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    join(a, 1);
    join(b, 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the streams connect
    double session = 0.0, plain = 0.0;
    int round = 0;
    for (auto _ : state)
    {
        Qe::FileHandle picture(std::make_unique<MemoryFileAppenable>(), "");
        picture.Write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const std::string name = "picture" + std::to_string(round++) + ".png";
        const auto start = Clock::now();
        a.UpdateSupplementalImage(name, picture);
        const auto end = start + std::chrono::seconds(60);
        while (!(worldB.m_supplementalImageName == name &&
                 worldB.m_supplementalImage.GetSize() == bytes.size()) &&
               Clock::now() < end)
        {
            frame();
            std::this_thread::yield();
        }
        session += Seconds(start);
        plain += PlainCopySeconds(bytes);
    }
    a.Disconnect();
    b.Disconnect();
    server.Stop();
    const double n = double(state.iterations());
    Print("sessionmedia.picture48MiB.session", session / n * 1000.0, "ms");
    Print("sessionmedia.picture48MiB.plain_tcp", plain / n * 1000.0, "ms");
    Print("sessionmedia.picture48MiB.ratio", session / plain, "x");
    state.counters["ratio"] = session / plain;
}
BENCHMARK(BM_PictureBetweenParticipants)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_MicrophoneBlock(benchmark::State& state)
{
    StateSync::WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    client.Init(); // a session's path: scrambled copy and fragments, no server needed
    std::vector<int16_t> samples(1354);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i * 37) % 2000 - 1000);
    double time = 0.0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        client.UpdateAudioBuffer(samples.data(), 2708, time);
        time += 0.113;
        if (int64_t(state.iterations()) % 8 == 0)
            client.Update(0.02f);
    }
    const double perBlock = Seconds(start) / double(state.iterations()) * 1000.0;
    Print("sessionmedia.audio_block", perBlock, "ms");
    Print("sessionmedia.audio_block_of_its_duration", perBlock / 112.8, "x");
}
BENCHMARK(BM_MicrophoneBlock)->Unit(benchmark::kMicrosecond);

void BM_DirectoryLookup(benchmark::State& state)
{
    HttpTest::TestHttpServer directory(
        [](const HttpTest::ReceivedRequest&, HttpTest::Exchange& exchange)
        {
            exchange.Respond(200, R"({"public_ip": "192.0.2.9", "instance_id": "i-9"})",
                             {{"Content-Type", "application/json"}});
        });
    WebUtils::Service::GetInstance().Init(2);
    ConfigManager::SetStringVariable("serviceBaseUrls",
                                     "{\"roomDirectory\": \"" + directory.Url("/dir") + "\"}");
    double relay = 0.0, direct = 0.0;
    for (auto _ : state)
    {
        auto start = Clock::now();
        benchmark::DoNotOptimize(ServerSecretaryRelay::FindPrivateRoom("abc123"));
        relay += Seconds(start);
        start = Clock::now();
        WebUtils::UrlRequest request;
        request.SetMethod(WebUtils::UrlRequest::POST);
        request.SetUrl(directory.Url("/dir/serverApp/findPrivateInstance/abc123/"));
        benchmark::DoNotOptimize(WebUtils::Service::GetInstance().AddRequestAndWait(
            request, std::chrono::milliseconds(0)));
        direct += Seconds(start);
    }
    const double n = double(state.iterations());
    Print("sessionmedia.directory_lookup.relay", relay / n * 1000.0, "ms");
    Print("sessionmedia.directory_lookup.direct", direct / n * 1000.0, "ms");
    Print("sessionmedia.directory_lookup.added", (relay - direct) / n * 1000.0, "ms");
}
BENCHMARK(BM_DirectoryLookup)->Iterations(50)->Unit(benchmark::kMillisecond);
} // namespace
