// The room screen's video decoder, in one run beside its peer:
//   - a 10-second 1080p30 MP4 (the ffmpeg program's test picture and a 440 Hz tone) decoded
//     to the room's 4:3 RGBA pictures as fast as the queue allows, beside `ffmpeg -f null`
//     decoding the same file to RGBA; prints both frame rates and the ratio;
//   - the frame thread's cost while the movie plays: MP4Decoder::Update and
//     SupplementalLibrary's queries per 1/30-s frame, in milliseconds;
//   - the supplemental file manager's Update per frame while a narration plays back the
//     movie it names (the shared bytes become the TV's video at the first frame), beside
//     the decoder's Update of the same frames, in milliseconds (each at most 0.1).
//
//   video_peer_bench [--size=WxH] [--seconds=N] [Google Benchmark flags]
//
// --size and --seconds give the movie (1920x1080 and 10 s by default); the smallest run, to
// see that it works: video_peer_bench --size=320x240 --seconds=1
//
// Settings (environment):
//   VE_VIDEO_DIR  where the movie goes (default /tmp/veltrin-video)
//   VE_FFMPEG     the peer (default /usr/bin/ffmpeg)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "BenchFolders.h"
#include "BenchMain.h"
#include "PeerResults.h"

#include "audio/MP4Decoder.h"
#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileServices.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "statesync/WorldState.h"
#include "vrroom/RoomManager.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

std::string g_size = "1920x1080";
int g_seconds = 10;

// How long a movie may play before the benchmark gives up on its end: twelve times its
// length (120 s for the default one).
double PlayingCap()
{
    return 12.0 * g_seconds;
}

class NoRoom : public MP4DecoderServices
{
public:
    int GetNarrationState() const override { return 0; }
    void DisplayRaster(const Raster&) override { ++shown; }
    void ShowPrompt(const std::string&, float) override {}
    int shown = 0;
};

fs::path Movie()
{
    const fs::path dir = SettingFolder("VE_VIDEO_DIR", "/tmp/veltrin-video");
    const fs::path movie = dir / ("movie" + g_size + "x" + std::to_string(g_seconds) + "s30.mp4");
    if (!fs::exists(movie))
    {
        // Made under a name of the process's own and renamed once whole: a run stopped while
        // encoding leaves no half movie that the next runs would take for the whole one.
        const fs::path part = movie.string() + "." + std::to_string(getpid()) + ".mp4";
        const std::string command =
            EnvOr("VE_FFMPEG", "/usr/bin/ffmpeg") +
            " -v error -y -f lavfi -i testsrc=size=" + g_size +
            ":rate=30:duration=" + std::to_string(g_seconds) +
            " -f lavfi -i sine=frequency=440:duration=" + std::to_string(g_seconds) +
            " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" + part.string() + "'";
        std::error_code ec;
        if (std::system(command.c_str()) != 0)
        {
            fs::remove(part, ec);
            return {};
        }
        fs::rename(part, movie, ec);
        if (ec)
            return {};
    }
    return movie;
}

void DecodeBesideFfmpeg(benchmark::State& state)
{
    const fs::path movie = Movie();
    if (movie.empty())
    {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    NoRoom room;
    double seconds = 0.0, updateMs = 0.0;
    int frames = 0;
    for (auto _ : state)
    {
        MP4Decoder decoder(&room);
        decoder.Open(movie.string().c_str());
        decoder.Play();
        const auto start = Clock::now();
        double updating = 0.0;
        int updates = 0;
        // Frames of 1/30 s as fast as the pictures arrive: the decoder's own pace.
        while (decoder.GetIsPlaying() && Seconds(start) < PlayingCap())
        {
            const auto before = Clock::now();
            decoder.Update(1.0 / 30.0);
            updating += Seconds(before);
            ++updates;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        seconds = Seconds(start);
        frames = room.shown;
        if (decoder.GetIsPlaying())
        {
            state.SkipWithError("the movie did not end");
            return;
        }
        updateMs = 1000.0 * updating / std::max(1, updates);
    }
    bool ok = false;
    const std::string peer = EnvOr("VE_FFMPEG", "/usr/bin/ffmpeg") + " -v error -benchmark -i '" +
                             movie.string() + "' -pix_fmt rgba -f null - 2>&1";
    const auto start = Clock::now();
    RunPeer(peer, ok);
    const double ffmpegSeconds = Seconds(start);
    Print("ours_frames_per_second", frames / seconds, "fps");
    Print("ours_update_per_frame", updateMs, "ms");
    if (ok)
    {
        const double ffmpegFrames = 30.0 * g_seconds;
        Print("ffmpeg_frames_per_second", ffmpegFrames / ffmpegSeconds, "fps");
        Print("ratio_fps_ours_over_ffmpeg", (frames / seconds) / (ffmpegFrames / ffmpegSeconds),
              "");
    }
    state.counters["fps"] = frames / seconds;
}
BENCHMARK(DecodeBesideFfmpeg)->Iterations(1)->Unit(benchmark::kSecond);

// A narration playing back: the world state names the movie and carries its bytes.
class PlaybackServices : public SupplementalFileServices
{
public:
    PlaybackServices(MP4Decoder* decoder) : m_decoder(decoder) { world.Reset(); }
    SupplementalLibrary* GetSupplementalLibrary() const override { return &m_library; }
    MP4Decoder* GetMP4Decoder() const override { return m_decoder; }
    RoomManager* GetRoom() const override { return &m_room; }
    StateSync::WorldState* GetWorldState() const override { return &world; }
    int GetMultiplayerState() const override { return 0; }
    void UpdateSupplementalImage(const std::string&, const Qe::FileHandle&) override {}
    int GetNarrationState() const override { return 2; }
    void RequireSupplementalFile(const std::string&) override {}
    int GetPresentationState() const override { return 0; }
    std::vector<PresentationSupplementaryFile> GetCurrentPresentationFiles() const override
    {
        return {};
    }
    CardRecord GetSupplementalCard(const std::filesystem::path&) const override { return {}; }
    void RestoreCardState(const CardRecord&, const std::string&) override {}
    void RestoreCardState(const CardRecord&, bool, bool) override {}
    bool ShowPrompt(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&, std::function<void()>, std::function<void()>,
                    std::function<void()>) override
    {
        return false;
    }
    void SetPodiumPreviewNeedsRefresh() override {}

    mutable StateSync::WorldState world;

private:
    MP4Decoder* m_decoder;
    mutable SupplementalLibrary m_library;
    mutable RoomManager m_room;
};

void SupplementalUpdateWhilePlaying(benchmark::State& state)
{
    const fs::path movie = Movie();
    if (movie.empty())
    {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    // The work file goes into a data folder of the run's own.
    const fs::path data = EnvOr("VE_VIDEO_DIR", "/tmp/veltrin-video") + "/data";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    NoRoom room;
    double managerMs = 0.0, decoderMs = 0.0, firstMs = 0.0;
    for (auto _ : state)
    {
        MP4Decoder decoder(&room);
        PlaybackServices services(&decoder);
        services.world.m_supplementalImageName = movie.filename().string();
        services.world.m_supplementalImage =
            Qe::FileSystem::OpenFile(movie, Qe::IFile::FILE_READ, Qe::Location::WorkingDir);
        SupplementalFileManager manager(&services);
        auto before = Clock::now();
        manager.Update();
        firstMs = 1000.0 * Seconds(before);
        double managing = 0.0, decoding = 0.0;
        int frames = 0;
        const auto start = Clock::now();
        while (decoder.GetIsPlaying() && Seconds(start) < PlayingCap())
        {
            before = Clock::now();
            manager.Update();
            managing += Seconds(before);
            before = Clock::now();
            decoder.Update(1.0 / 30.0);
            decoding += Seconds(before);
            ++frames;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        managerMs = 1000.0 * managing / std::max(1, frames);
        decoderMs = 1000.0 * decoding / std::max(1, frames);
        if (decoder.GetIsPlaying())
        {
            fs::remove_all(data);
            state.SkipWithError("the movie did not end");
            return;
        }
    }
    fs::remove_all(data);
    Print("supplemental_update_first_frame", firstMs, "ms");
    Print("supplemental_update_per_frame", managerMs, "ms");
    Print("decoder_update_per_frame", decoderMs, "ms");
    state.counters["manager_ms"] = managerMs;
}
BENCHMARK(SupplementalUpdateWhilePlaying)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

int main(int argc, char** argv)
{
    g_size = TakeFlag(argc, argv, "--size=", g_size);
    // The size goes into ffmpeg's command line: two numbers and nothing else.
    int width = 0, height = 0;
    char rest = 0;
    if (std::sscanf(g_size.c_str(), "%dx%d%c", &width, &height, &rest) != 2 || width < 16 ||
        height < 16)
    {
        std::fprintf(stderr, "video_peer_bench: the size is WxH, each at least 16\n");
        return 1;
    }
    g_size = std::to_string(width) + "x" + std::to_string(height);
    g_seconds = TakeCount(argc, argv, "--seconds=", g_seconds);
    return RunBenchmarks(argc, argv, [] {});
}
