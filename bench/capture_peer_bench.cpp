// Movies of the scene beside FFmpeg's own command line, and the capture's cost per frame.
//
// Export/640x360, Export/1920x1080: a 10-s key-frame movie at 30 frames per second ("Normal",
// H.264 at "captureBitRateMbps" 8) written by KeyFrameCaptureReceiver from 30 prepared
// pictures in turn, beside the ffmpeg program encoding the same 30 raw pictures ten times
// over with the same settings (libx264, preset fast, tune zerolatency, 8 Mb/s, GOP 10, one
// B-frame, yuv420p, MP4). Prints frames per second of each and their ratio (goal: ours at
// least 0.8 of ffmpeg's), and the resident memory after the movie's first second and at its
// end (goal: flat).
//
// UpdateWithoutReceiver: CaptureManager::Update with its two draw hooks and no receiver.
// Goal: at most 0.02 ms per frame.
#include "BenchFigures.h"
#include "PeerResults.h"
#include "ProcessMemory.h"
#include "capture/CaptureManager.h"
#include "capture/CaptureServices.h"
#include "capture/KeyFrameCaptureReceiver.h"
#include "configsettings/ConfigManager.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "qeframework/qescene/Camera.h"
#include "studio/DroneCamera.h"
#include "vrroom/RoomManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int kFrames = 300;
constexpr int kDistinct = 30;

Raster Picture(int width, int height, int index)
{
    Raster r = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(width, height, 1));
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = r.GetScanLinePtr(y, 0, true);
        for (int x = 0; x < width; ++x)
        {
            const int wave = (x * 7 + y * 3 + index * 11) & 255;
            row[x * 3 + 0] = static_cast<uint8_t>(wave);
            row[x * 3 + 1] = static_cast<uint8_t>((x + index * 4) * 255 / width);
            row[x * 3 + 2] = static_cast<uint8_t>(y * 255 / height);
        }
    }
    return r;
}

void Export(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
    ConfigManager::SetIntVariable("captureFrameRate", 30);
    ConfigManager::SetFloatVariable("captureBitRateMbps", 8.0f);
    const fs::path folder =
        fs::temp_directory_path() / ("capture_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    std::vector<Raster> pictures;
    for (int i = 0; i < kDistinct; ++i)
        pictures.push_back(Picture(width, height, i));

    double ours = 0.0;
    double firstSecond = 0.0;
    double atEnd = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        {
            KeyFrameCaptureReceiver movie((folder / "ours").string(), glm::ivec2(width, height),
                                          kFrames * 1000 / 30, nullptr);
            int pushed = 0;
            while (!movie.IsDone())
            {
                movie.PushFrame(pictures[pushed % kDistinct]);
                if (++pushed == 30)
                    firstSecond = ResidentMiB();
            }
            atEnd = ResidentMiB();
            ours = Seconds(start);
            state.SetIterationTime(ours);
        }
    }

    // The peer reads the same pictures, top row first, from a raw file it loops over.
    const fs::path raw = folder / "frames.rgb";
    {
        std::ofstream out(raw, std::ios::binary);
        for (const Raster& p : pictures)
            for (int top = 0; top < height; ++top)
                out.write(
                    reinterpret_cast<const char*>(p.GetScanLinePtr(height - 1 - top, 0, true)),
                    static_cast<std::streamsize>(width) * 3);
    }
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    const std::string command =
        "ffmpeg -v error -y -stream_loop 9 -f rawvideo -pix_fmt rgb24 -s " + size + " -r 30 -i '" +
        raw.string() + "' -frames:v " + std::to_string(kFrames + 1) +
        " -c:v libx264 -preset fast -tune zerolatency -b:v 8M -g 10 -bf 1 -pix_fmt yuv420p '" +
        (folder / "peer.mp4").string() + "'";
    const auto peerStart = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    const double peer = Seconds(peerStart);
    fs::remove_all(folder);
    if (status != 0)
    {
        state.SkipWithError("ffmpeg did not run");
        return;
    }
    const double frames = kFrames + 1;
    Print(("ours_fps_" + size).c_str(), frames / ours, "frames/s");
    Print(("ffmpeg_fps_" + size).c_str(), frames / peer, "frames/s");
    Print(("ratio_" + size).c_str(), peer / ours, "x");
    Print(("rss_after_1s_" + size).c_str(), firstSecond, "MiB");
    Print(("rss_at_end_" + size).c_str(), atEnd, "MiB");
    state.counters["fps"] = frames / ours;
    state.counters["ffmpeg_fps"] = frames / peer;
}

// The application as the capture sees it, with nothing playing.
class IdleServices : public CaptureServices
{
public:
    IdleServices() : narration(nullptr), presentations(nullptr), drone(nullptr) {}
    CaptureManager* GetCaptureManager() const override { return nullptr; }
    CaptureKeyFrames* GetKeyFrameManager() const override { return nullptr; }
    NarrationPlayer* GetNarrationPlayer() const override { return &narration; }
    PresentationManager* GetPresentationManager() const override { return &presentations; }
    RoomManager* GetRoom() const override { return &room; }
    DroneCamera* GetDroneCamera() const override { return &drone; }
    Qe::Camera* GetCamera() const override { return &camera; }
    StateSync::WorldState* GetWorldState() const override { return nullptr; }
    bool IsCaptureContentLoading() const override { return false; }
    void SetCaptureFullResolution(bool /*on*/) override {}
    void ShowCapturePrompt(const std::string& /*text*/, float /*seconds*/) override {}

    mutable NarrationPlayer narration;
    mutable PresentationManager presentations;
    mutable RoomManager room;
    mutable DroneCamera drone;
    mutable Qe::Camera camera;
};

class NoRenderer : public CaptureRenderer
{
public:
    Raster OffScreenRender(glm::ivec2, bool, float) override { return Raster(); }
    Raster OffScreenRenderStereoVR(glm::ivec2, bool) override { return Raster(); }
    Raster OffScreenRenderMonoVR(glm::ivec2, bool) override { return Raster(); }
    Raster GrabScreen(glm::ivec2, bool) override { return Raster(); }
};

void UpdateWithoutReceiver(benchmark::State& state)
{
    IdleServices services;
    NoRenderer renderer;
    CaptureManager capture(&services);
    for (auto _ : state)
    {
        capture.Update(1.0f / 90.0f);
        capture.DoOffScreenRender(&renderer);
        capture.OnScreenRenderDone(&renderer);
    }
}
} // namespace

BENCHMARK(Export)
    ->Args({640, 360})
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateWithoutReceiver)->Unit(benchmark::kMicrosecond);
