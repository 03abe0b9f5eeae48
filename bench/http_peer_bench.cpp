// The HTTP client's large transfers beside the curl command line against the same
// loopback server in the same run: a 256 MiB PUT from a file and a 256 MiB GET into a
// file. Prints each side's throughput, the ratio (ours / curl, higher is better) and
// how much this process's resident memory grew during our transfer.
#include "BenchFigures.h"
#include "BenchMain.h"
#include "ProcessMemory.h"
#include "online/http/TestHttpServer.h"
#include "online/http/UrlConnection.h"
#include "online/http/UrlRequest.h"
#include "online/http/UrlResponse.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace
{
constexpr size_t kBytes = size_t(256) << 20;
constexpr size_t kPiece = size_t(1) << 20;

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = []
    {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("ve-http-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

const std::string& Piece()
{
    static const std::string piece = []
    {
        std::string bytes(kPiece, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131) & 0xFF);
        return bytes;
    }();
    return piece;
}

std::filesystem::path UploadFile()
{
    const std::filesystem::path path = Folder() / "upload.bin";
    if (!std::filesystem::exists(path))
    {
        std::ofstream out(path, std::ios::binary);
        for (size_t written = 0; written < kBytes; written += kPiece)
            out.write(Piece().data(), std::streamsize(kPiece));
    }
    return path;
}

// The highest resident memory seen while it lives, sampled every few milliseconds.
class ResidentPeak
{
public:
    ResidentPeak() : m_start(ResidentBytes()), m_peak(m_start)
    {
        m_thread = std::thread(
            [this]
            {
                while (!m_stop.load())
                {
                    m_peak.store(std::max<uint64_t>(m_peak.load(), ResidentBytes()));
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            });
    }
    ~ResidentPeak() { Stop(); }
    double GrowthMiB()
    {
        Stop();
        const uint64_t peak = m_peak.load();
        return double(peak - std::min(peak, m_start)) / double(1 << 20);
    }

private:
    void Stop()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
    }
    uint64_t m_start;
    std::atomic<uint64_t> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

HttpTest::TestHttpServer& Server()
{
    static HttpTest::TestHttpServer server(
        [](const HttpTest::ReceivedRequest& request, HttpTest::Exchange& exchange)
        {
            if (request.method != "GET")
            {
                exchange.Respond(request.bodyLength == kBytes ? 201 : 400);
                return;
            }
            exchange.Send(
                "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                std::to_string(kBytes) + "\r\n\r\n");
            for (size_t sent = 0; sent < kBytes; sent += kPiece)
            {
                if (!exchange.Send(Piece()))
                    return;
            }
        });
    static const bool sinking = []
    {
        server.SetBodySink([](std::string_view) {});
        return true;
    }();
    (void)sinking;
    return server;
}

WebUtils::ConnectionSettings Settings()
{
    WebUtils::ConnectionSettings settings;
    settings.m_enableCompression = false;
    return settings;
}

// Seconds of one of our transfers, or a negative value when it failed.
double OursPut(double& growthMiB)
{
    WebUtils::UrlConnection connection(Settings());
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::PUT);
    request.SetUrl(Server().Url("/put"));
    request.SetBodyFile(UploadFile());
    auto response = std::make_shared<WebUtils::UrlResponse>(Qe::FileHandle());
    ResidentPeak peak;
    const auto start = std::chrono::steady_clock::now();
    if (connection.AttachRequest(request, response))
        connection.RunRequest();
    const double seconds = Seconds(start);
    growthMiB = peak.GrowthMiB();
    return response->GetResponseCode() == 201 ? seconds : -1.0;
}

double OursGet(double& growthMiB)
{
    const std::filesystem::path target = Folder() / "ours.bin";
    WebUtils::UrlConnection connection(Settings());
    WebUtils::UrlRequest request;
    request.SetMethod(WebUtils::UrlRequest::GET);
    request.SetUrl(Server().Url("/get"));
    Qe::FileHandle file =
        Qe::FileSystem::OpenFile(target, Qe::IFile::FILE_WRITE, Qe::Location::WorkingDir);
    auto response = std::make_shared<WebUtils::UrlResponse>(file);
    ResidentPeak peak;
    const auto start = std::chrono::steady_clock::now();
    if (connection.AttachRequest(request, response))
        connection.RunRequest();
    file.Flush();
    const double seconds = Seconds(start);
    growthMiB = peak.GrowthMiB();
    file = Qe::FileHandle();
    const bool whole = response->IsSuccessful() && std::filesystem::file_size(target) == kBytes;
    std::filesystem::remove(target);
    return whole ? seconds : -1.0;
}

// Seconds of the curl command line doing the same, under timeout(1).
double Curl(const std::string& arguments)
{
    const auto start = std::chrono::steady_clock::now();
    const int status =
        std::system(("timeout 300 curl -s -f " + arguments + " >/dev/null 2>&1").c_str());
    return status == 0 ? Seconds(start) : -1.0;
}

void Compare(benchmark::State& state, bool put)
{
    const std::filesystem::path curlTarget = Folder() / "curl.bin";
    const std::string curlArguments =
        put ? "-o /dev/null -T '" + UploadFile().string() + "' " + Server().Url("/put")
            : "-o '" + curlTarget.string() + "' " + Server().Url("/get");
    double best = 1e30;
    double bestCurl = 1e30;
    double growth = 0.0;
    for (auto _ : state)
    {
        // Alternating, so that both sides meet the same machine.
        for (int round = 0; round < 3; ++round)
        {
            double roundGrowth = 0.0;
            const double ours = put ? OursPut(roundGrowth) : OursGet(roundGrowth);
            const double theirs = Curl(curlArguments);
            if (ours < 0 || theirs < 0)
            {
                state.SkipWithError(ours < 0 ? "our transfer failed" : "curl failed");
                return;
            }
            best = std::min(best, ours);
            bestCurl = std::min(bestCurl, theirs);
            growth = std::max(growth, roundGrowth);
        }
    }
    std::filesystem::remove(curlTarget);
    const double mib = double(kBytes) / double(1 << 20);
    state.counters["ours_MiBps"] = mib / best;
    state.counters["curl_MiBps"] = mib / bestCurl;
    state.counters["ratio"] = bestCurl / best;
    state.counters["rss_growth_MiB"] = growth;
    const std::string side = put ? "put" : "get";
    Print((side + " ours").c_str(), mib / best, "MiB/s");
    Print((side + " curl").c_str(), mib / bestCurl, "MiB/s");
    Print((side + " ratio (ours/curl)").c_str(), bestCurl / best, "");
    Print((side + " resident growth").c_str(), growth, "MiB");
}

void BM_Put256MiBFromFile(benchmark::State& state)
{
    Compare(state, true);
}

void BM_Get256MiBIntoFile(benchmark::State& state)
{
    Compare(state, false);
}
} // namespace

BENCHMARK(BM_Put256MiBFromFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Get256MiBIntoFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv,
                         []
                         {
                             std::error_code ignored;
                             std::filesystem::remove_all(Folder(), ignored);
                         });
}
