// The room screen's video decoder, in one run beside its peer:
//   - a 10-second 1080p30 MP4 (the ffmpeg program's test picture and a 440 Hz tone) decoded
//     to the room's 4:3 RGBA pictures as fast as the queue allows, beside `ffmpeg -f null`
//     decoding the same file to RGBA; prints both frame rates and the ratio;
//   - the frame thread's cost while the movie plays: MP4Decoder::Update and
//     SupplementalLibrary's queries per 1/30-s frame, in milliseconds.
//
// Settings (environment):
//   VE_VIDEO_DIR  where the movie goes (default /tmp/veltrin-video)
//   VE_FFMPEG     the peer (default /usr/bin/ffmpeg)
// The machine may be shared: compare only figures of the same run.
#include "BenchFigures.h"
#include "PeerResults.h"

#include "audio/MP4Decoder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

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
    const fs::path dir = EnvOr("VE_VIDEO_DIR", "/tmp/veltrin-video");
    fs::create_directories(dir);
    const fs::path movie = dir / "movie1080p30.mp4";
    if (!fs::exists(movie))
    {
        const std::string command =
            EnvOr("VE_FFMPEG", "/usr/bin/ffmpeg") +
            " -v error -y -f lavfi -i testsrc=size=1920x1080:rate=30:duration=10 -f lavfi -i "
            "sine=frequency=440:duration=10 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" +
            movie.string() + "'";
        if (std::system(command.c_str()) != 0)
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
        while (decoder.GetIsPlaying() && Seconds(start) < 120.0)
        {
            const auto before = Clock::now();
            decoder.Update(1.0 / 30.0);
            updating += Seconds(before);
            ++updates;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        seconds = Seconds(start);
        frames = room.shown;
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
        Print("ffmpeg_frames_per_second", 300.0 / ffmpegSeconds, "fps");
        Print("ratio_fps_ours_over_ffmpeg", (frames / seconds) / (300.0 / ffmpegSeconds), "");
    }
    state.counters["fps"] = frames / seconds;
}
BENCHMARK(DecodeBesideFfmpeg)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace
