// The audio files beside the ffmpeg program and NumPy, and the player's frame update.
//
// Trim, Combine: TrimAudioFile over 10 minutes of 48 kHz stereo, and CombineAudioFiles of
// two such files, each beside the ffmpeg program running the same filter description into
// the same kind of file in the same run; prints both times and their ratio (goal: at most
// 1.2).
// Magnitudes: GetAudioMagnitudes of one hour of 12 kHz mono beside NumPy computing the
// same means of 300-sample groups of the decoded samples (decoding by the ffmpeg program
// included, as ours decodes too); prints both and the ratio.
// PlayerUpdate: AudioPlayer::Update once per 90 Hz frame over a one-hour 48 kHz stereo
// file on OpenAL Soft's loopback device (rendering outside the figure); the thread's
// processor time per update (goal: at most 0.05 ms) and the most output seconds ever
// queued, which stays at the look-ahead however long the file.
#include "BenchFigures.h"
#include "audio/audioplayer/AudioPlayer.h"
#include "audio/mp3utils/MP3Utils.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The run's files, about a gigabyte, removed when the program ends.
struct BenchFolder
{
    BenchFolder()
        : path(fs::temp_directory_path() / ("veltrin-audiofile-bench-" + std::to_string(getpid())))
    {
        fs::create_directories(path);
    }
    ~BenchFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

const fs::path& Folder()
{
    static const BenchFolder folder;
    return folder.path;
}

bool Shell(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A tone file made once per run.
fs::path Tone(const std::string& name, double frequency, int seconds, int rate, int channels)
{
    const fs::path path = Folder() / name;
    if (!fs::exists(path))
        Shell("ffmpeg -nostdin -y -v error -f lavfi -i 'sine=f=" + std::to_string(frequency) +
              ":d=" + std::to_string(seconds) + ":r=" + std::to_string(rate) + "' -ac " +
              std::to_string(channels) + " '" + path.string() + "'");
    return path;
}

double Timed(const std::function<bool()>& work, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = work();
    return Seconds(start);
}

const char* const kBenchTarget = ",aformat=sample_rates=12000:sample_fmts=s16:channel_layouts=0x4";

void ReportRatio(benchmark::State& state, const char* what, double ours, double peer)
{
    state.counters["ours_s"] = ours;
    state.counters["ffmpeg_s"] = peer;
    state.counters["ratio"] = ours / peer;
    std::printf("%s: ours %.3f s, peer %.3f s, ratio %.2f\n", what, ours, peer, ours / peer);
}

void BM_Trim(benchmark::State& state)
{
    const fs::path input = Tone("ten-minutes.wav", 440, 600, 48000, 2);
    const std::string description = MP3Utils::TrimDescription(0.0f, 600.0f);
    double ours = 0, peer = 0;
    for (auto _ : state)
    {
        bool ok = false;
        ours = Timed(
            [&] {
                return MP3Utils::TrimAudioFile(input, 0.0f, 600.0f,
                                               (Folder() / "ours.mp3").string());
            },
            ok);
        if (!ok)
            state.SkipWithError("our trim failed");
        peer = Timed(
            [&]
            {
                return Shell("ffmpeg -nostdin -y -v error -i '" + input.string() + "' -af '" +
                             description + kBenchTarget + "' -b:a 192k '" +
                             (Folder() / "peer.mp3").string() + "'");
            },
            ok);
        if (!ok)
            state.SkipWithError("the ffmpeg program failed");
        state.SetIterationTime(ours);
    }
    ReportRatio(state, "trim 10 min", ours, peer);
}
BENCHMARK(BM_Trim)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Combine(benchmark::State& state)
{
    const fs::path first = Tone("ten-minutes.wav", 440, 600, 48000, 2);
    const fs::path second = Tone("ten-minutes-b.wav", 1000, 600, 48000, 2);
    const std::string description = MP3Utils::CombineDescription(0.8f, 0.25f);
    double ours = 0, peer = 0;
    for (auto _ : state)
    {
        bool ok = false;
        ours = Timed(
            [&]
            {
                return MP3Utils::CombineAudioFiles(first, second, (Folder() / "mix.mp3").string(),
                                                   0.8f, 0.25f);
            },
            ok);
        if (!ok)
            state.SkipWithError("our mix failed");
        peer = Timed(
            [&]
            {
                return Shell("ffmpeg -nostdin -y -v error -i '" + first.string() + "' -i '" +
                             second.string() + "' -filter_complex '" + description + kBenchTarget +
                             "' -b:a 192k '" + (Folder() / "peer-mix.mp3").string() + "'");
            },
            ok);
        if (!ok)
            state.SkipWithError("the ffmpeg program failed");
        state.SetIterationTime(ours);
    }
    ReportRatio(state, "mix 10 min", ours, peer);
}
BENCHMARK(BM_Combine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Magnitudes(benchmark::State& state)
{
    const fs::path input = Tone("hour.wav", 440, 3600, 12000, 1);
    const std::string numpy =
        "/usr/bin/python3 -c \"import subprocess, numpy; "
        "raw = subprocess.run(['ffmpeg', '-v', 'error', '-i', '" +
        input.string() +
        "', '-f', 's16le', '-ac', '1', '-ar', '12000', '-'], capture_output=True, "
        "check=True).stdout; s = numpy.abs(numpy.frombuffer(raw, "
        "dtype='<i2').astype(numpy.int64)); "
        "n = len(s) // 300 * 300; m = s[:n].reshape(-1, 300).sum(axis=1) // 300\"";
    double ours = 0, peer = 0;
    size_t count = 0;
    for (auto _ : state)
    {
        bool ok = false;
        ours = Timed(
            [&]
            {
                count = MP3Utils::GetAudioMagnitudes(input).second.size();
                return count > 0;
            },
            ok);
        if (!ok)
            state.SkipWithError("no magnitudes");
        peer = Timed([&] { return Shell(numpy); }, ok);
        if (!ok)
            state.SkipWithError("the NumPy peer failed");
        state.SetIterationTime(ours);
    }
    state.counters["values"] = double(count);
    state.counters["ours_s"] = ours;
    state.counters["numpy_s"] = peer;
    state.counters["ratio"] = ours / peer;
    std::printf("magnitudes 1 h: ours %.3f s, NumPy %.3f s, ratio %.2f, %zu values\n", ours, peer,
                ours / peer, count);
}
BENCHMARK(BM_Magnitudes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_PlayerUpdate(benchmark::State& state)
{
    // An hour of 48 kHz stereo: a header and a sparse file of silence.
    const fs::path file = Folder() / "hour-stereo.wav";
    const uint32_t bytes = 3600u * 48000u * 4u;
    {
        std::ofstream out(file, std::ios::binary);
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out << "RIFF";
        u32(bytes + 36);
        out << "WAVEfmt ";
        u32(16);
        u16(1);
        u16(2);
        u32(48000);
        u32(48000 * 4);
        u16(4);
        u16(16);
        out << "data";
        u32(bytes);
    }
    fs::resize_file(file, 44 + uint64_t(bytes));
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_SHORT_SOFT,
                                 ALC_FREQUENCY,
                                 48000,
                                 0};
    ALCcontext* context = device ? alcCreateContext(device, attributes) : nullptr;
    if (!context)
    {
        state.SkipWithError("no loopback device");
        return;
    }
    alcMakeContextCurrent(context);
    double busy = 0.0, mostQueued = 0.0;
    long updates = 0;
    {
        AudioPlayer player;
        player.Open(file.c_str());
        player.Play();
        std::vector<int16_t> rendered(533 * 2);
        for (auto _ : state)
        {
            const double before = ThreadSeconds();
            player.Update(1.0 / 90.0);
            const double spent = ThreadSeconds() - before;
            busy += spent;
            ++updates;
            state.SetIterationTime(spent);
            alcRenderSamplesSOFT(device, rendered.data(), 533);
            mostQueued = std::max(mostQueued, player.GetQueuedSeconds());
            if (updates % 90 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
    state.counters["cpu_ms_per_update"] = busy / double(updates) * 1000.0;
    state.counters["most_queued_s"] = mostQueued;
    std::printf("player update: %.4f ms per frame, at most %.2f s queued\n",
                busy / double(updates) * 1000.0, mostQueued);
}
BENCHMARK(BM_PlayerUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(9000);
} // namespace
