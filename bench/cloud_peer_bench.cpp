// The cloud storage layer beside botocore against the same loopback storage peer
// (npm's s3rver) in the same run: 64 MiB up in 5 MiB parts and down into a file, each
// side's seconds and the ratio (botocore / ours, higher is better); the cost of a
// signed request beside botocore's signer; and this process's resident memory growth
// while 1 GiB streams down from a loopback server into a file.
#include "PeerResults.h"
#include "ProcessMemory.h"
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "online/http/Service.h"
#include "online/http/TestHttpServer.h"
#include "platform/aws/CloudRequest.h"
#include "platform/aws/S3rverPeer.h"
#include "platform/aws/StorageApi.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
const char* const kBucket = "veltrin-user-data";
const CloudApi::Credentials kKeys = {"S3RVER", "S3RVER", ""};
constexpr size_t kMiB = size_t(1) << 20;

struct Setup
{
    VeTest::TempDir folder;
    CloudTest::S3rverPeer peer{kBucket};
    std::filesystem::path file;

    Setup()
    {
        ConfigFiles::SetSettingsFolder(folder.Path() / "settings");
        ConfigFiles::SetResourceReader(
            ConfigFiles::FolderReader(std::filesystem::path(VE_PROJECT_DIR) / "data"));
        ConfigManager::LoadConfig();
        ConfigManager::SetStringVariable("cloudEndpoints", "{\"s3\": \"" + peer.Url() + "\"}");
        WebUtils::ConnectionSettings settings(5, 60);
        settings.m_enableCompression = false;
        WebUtils::Service::GetInstance().Init(3, settings);
        file = folder.Path() / "sixty-four.bin";
        std::ofstream out(file, std::ios::binary);
        std::string piece(kMiB, '\0');
        for (size_t m = 0; m < 64; ++m)
        {
            for (size_t i = 0; i < piece.size(); ++i)
                piece[i] = char((i * 131 + m) & 0xFF);
            out.write(piece.data(), std::streamsize(piece.size()));
        }
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

double Seconds(const std::function<bool()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    if (!work())
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StorageBesideBotocore(benchmark::State& state)
{
    Setup& setup = Shared();
    if (!setup.peer.Ready())
    {
        state.SkipWithError("s3rver is installed by scripts/install-deps.sh");
        return;
    }
    for (auto _ : state)
    {
        CloudApi::TransferControl control;
        const double up = Seconds(
            [&] { return CloudApi::PutObject(kKeys, "bench/ours.bin", setup.file, control).ok; });
        const double down = Seconds(
            [&]
            {
                return CloudApi::GetObject(kKeys, "bench/ours.bin",
                                           setup.folder.Path() / "ours.down", control)
                    .ok;
            });
        bool ran = false;
        const std::string script = std::string(VE_PROJECT_DIR) + "/bench/peer_botocore_s3.py";
        const auto peer =
            RunPeer("timeout 600 /usr/bin/python3 '" + script + "' " + setup.peer.Url() + " " +
                        kBucket + " '" + setup.file.string() + "' bench/peer.bin 2000",
                    ran);
        if (up < 0 || down < 0 || !ran)
        {
            state.SkipWithError("a transfer failed");
            return;
        }
        state.counters["ours_up_s"] = up;
        state.counters["ours_down_s"] = down;
        state.counters["botocore_up_s"] = peer.at("up_seconds");
        state.counters["botocore_down_s"] = peer.at("down_seconds");
        state.counters["up_ratio"] = peer.at("up_seconds") / up;
        state.counters["down_ratio"] = peer.at("down_seconds") / down;
        std::printf("64 MiB up: ours %.3f s, botocore %.3f s, ratio %.2f; down: ours %.3f s, "
                    "botocore %.3f s, ratio %.2f\n",
                    up, peer.at("up_seconds"), peer.at("up_seconds") / up, down,
                    peer.at("down_seconds"), peer.at("down_seconds") / down);

        // A signed request beside an unsigned one to a loopback server: the signing's cost.
        HttpTest::TestHttpServer server([](const HttpTest::ReceivedRequest&, HttpTest::Exchange& e)
                                        { e.Respond(200, ""); });
        constexpr int kRequests = 300;
        const auto run = [&](bool sign)
        {
            return Seconds(
                [&]
                {
                    for (int i = 0; i < kRequests; ++i)
                    {
                        WebUtils::UrlRequest request;
                        request.SetMethod(WebUtils::UrlRequest::GET);
                        request.SetUrl(server.Url("/bucket/key" + std::to_string(i)) +
                                       "?list-type=2");
                        if (sign)
                            CloudApi::SignRequest(request, "us-east-1", "s3",
                                                  {"AKIDEXAMPLE", "secret", "token"},
                                                  CloudApi::HexSha256(""));
                        if (!CloudApi::Send(request).ok)
                            return false;
                    }
                    return true;
                });
        };
        const double plain = run(false);
        const double signedRun = run(true);
        const double oursSignUs = std::max(0.0, (signedRun - plain) * 1e6 / kRequests);
        state.counters["ours_sign_us"] = oursSignUs;
        state.counters["botocore_sign_us"] = peer.at("sign_microseconds");
        std::printf("signing: ours %.1f us a request (signed minus unsigned), botocore %.1f us, "
                    "ratio %.2f\n",
                    oursSignUs, peer.at("sign_microseconds"),
                    oursSignUs > 0 ? peer.at("sign_microseconds") / oursSignUs : 0.0);
    }
}
BENCHMARK(BM_StorageBesideBotocore)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_GibibyteDownloadMemory(benchmark::State& state)
{
    Setup& setup = Shared();
    constexpr size_t kBytes = size_t(1) << 30;
    static const std::string piece(kMiB, 'g');
    HttpTest::TestHttpServer server(
        [](const HttpTest::ReceivedRequest&, HttpTest::Exchange& e)
        {
            if (!e.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBytes) +
                        "\r\n\r\n"))
                return;
            for (size_t sent = 0; sent < kBytes; sent += kMiB)
                if (!e.Send(piece))
                    return;
        });
    ConfigManager::SetStringVariable("cloudEndpoints", "{\"s3\": \"" + server.Url("") + "\"}");
    for (auto _ : state)
    {
        const uint64_t before = ResidentBytes();
        std::atomic<uint64_t> peak{before};
        std::atomic<bool> stop{false};
        std::thread sampler(
            [&]
            {
                while (!stop.load())
                {
                    peak.store(std::max<uint64_t>(peak.load(), ResidentBytes()));
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
        CloudApi::TransferControl control;
        const double seconds = Seconds(
            [&] {
                return CloudApi::GetObject(kKeys, "big.bin", setup.folder.Path() / "big.down",
                                           control)
                    .ok;
            });
        stop.store(true);
        sampler.join();
        std::filesystem::remove(setup.folder.Path() / "big.down");
        if (seconds < 0)
        {
            state.SkipWithError("the download failed");
            break;
        }
        const double growth = double(peak.load() - std::min(peak.load(), before)) / double(kMiB);
        state.counters["seconds"] = seconds;
        state.counters["rss_growth_MiB"] = growth;
        std::printf("1 GiB down: %.2f s, resident memory grew %.1f MiB\n", seconds, growth);
    }
    ConfigManager::SetStringVariable("cloudEndpoints", "{\"s3\": \"" + setup.peer.Url() + "\"}");
}
BENCHMARK(BM_GibibyteDownloadMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace
