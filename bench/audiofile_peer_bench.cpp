// The audio files beside the ffmpeg and sox programs and NumPy, and the player's frame
// update.
//
// Trim, Combine, Convert: TrimAudioFile over 10 minutes of 48 kHz stereo, CombineAudioFiles
// of two such files, and the conversion's filter pass over one, each beside the ffmpeg
// program running the same filter description and sox running the same effects into the
// same kind of file in the same run, with the whole process on one core and on all cores;
// prints the times, the ratios (goal: at most 1.2) and whether the three files hold the
// same sound.
// Magnitudes: GetAudioMagnitudes of one hour of 12 kHz mono beside NumPy computing the
// same means of 300-sample groups of the decoded samples (decoding by the ffmpeg program
// included, as ours decodes too); prints both and the ratio.
// PlayerUpdate: AudioPlayer::Update once per 90 Hz frame over a one-hour 48 kHz stereo
// file on OpenAL Soft's loopback device (rendering outside the figure); the thread's
// processor time per update (goal: at most 0.05 ms) and the most output seconds ever
// queued, which stays at the look-ahead however long the file.
#include "BenchFigures.h"
#include "CoreAffinity.h"
#include "audio/audioplayer/AudioPlayer.h"
#include "audio/mp3utils/MP3Utils.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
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

// What a decoded file holds, to tell whether two programs gave the same sound: its
// samples at the target's rate, mono, and their root mean square.
struct Decoded
{
    size_t samples = 0;
    double rms = 0.0;
};

Decoded Decode(const fs::path& path)
{
    Decoded d;
    FILE* pipe = popen(("ffmpeg -nostdin -v error -i '" + path.string() +
                        "' -f s16le -ac 1 -ar 12000 - 2>/dev/null")
                           .c_str(),
                       "r");
    if (!pipe)
        return d;
    std::vector<int16_t> chunk(1 << 16);
    double squares = 0.0;
    for (size_t got; (got = std::fread(chunk.data(), 2, chunk.size(), pipe)) > 0;)
    {
        for (size_t i = 0; i < got; ++i)
            squares += double(chunk[i]) * double(chunk[i]);
        d.samples += got;
    }
    pclose(pipe);
    d.rms = d.samples ? std::sqrt(squares / double(d.samples)) : 0.0;
    return d;
}

// The same sound: lengths within 200 ms (the encoders' delay and padding differ: sox's
// file is two frames longer than ffmpeg's) and levels within 3 %.
bool SameSound(const Decoded& a, const Decoded& b)
{
    const double samples = double(std::max(a.samples, b.samples));
    return a.samples > 0 && b.samples > 0 &&
           std::fabs(double(a.samples) - double(b.samples)) <= 0.2 * 12000.0 &&
           std::fabs(a.rms - b.rms) <= 0.03 * std::max(a.rms, b.rms) && samples > 0.0;
}

// Ours, the ffmpeg program running the same filter description and sox running the same
// effects, each into a 12 kHz mono MP3 at 192 kbit/s, once with the whole process (and the
// programs it starts) on one core and once on all cores; the ratios ours / peer by
// setting ("one_core_" counters; the others are all cores) and whether the three gave the
// same sound.
void ThreeWays(benchmark::State& state, const char* what,
               const std::function<bool(const fs::path&)>& ours,
               const std::function<std::string(const fs::path&)>& ffmpeg,
               const std::function<std::string(const fs::path&)>& sox)
{
    const fs::path oursOut = Folder() / "ours.mp3", ffmpegOut = Folder() / "peer-ffmpeg.mp3",
                   soxOut = Folder() / "peer-sox.mp3";
    bool same = true;
    for (auto _ : state)
    {
        double oursAll = 0.0;
        for (const CoreSetting& setting : EqualThreadSettings())
        {
            const OnCores on(setting.cores);
            if (!on.pinned)
                state.SkipWithError("the process could not be set on its cores");
            const std::string p = setting.name == "all_cores" ? "" : setting.name + "_";
            bool ok = false;
            const double o = Timed([&] { return ours(oursOut); }, ok);
            if (!ok)
                state.SkipWithError("ours failed");
            const double f = Timed([&] { return Shell(ffmpeg(ffmpegOut)); }, ok);
            if (!ok)
                state.SkipWithError("the ffmpeg program failed");
            const double x = Timed([&] { return Shell(sox(soxOut)); }, ok);
            if (!ok)
                state.SkipWithError("the sox program failed");
            const Decoded mine = Decode(oursOut), byFfmpeg = Decode(ffmpegOut),
                          bySox = Decode(soxOut);
            same = same && SameSound(mine, byFfmpeg) && SameSound(mine, bySox);
            std::printf("%s%s: samples ours %zu, ffmpeg %zu, sox %zu; level ours %.1f, ffmpeg "
                        "%.1f, sox %.1f\n",
                        p.c_str(), what, mine.samples, byFfmpeg.samples, bySox.samples, mine.rms,
                        byFfmpeg.rms, bySox.rms);
            state.counters[p + "ours_s"] = o;
            state.counters[p + "ffmpeg_s"] = f;
            state.counters[p + "sox_s"] = x;
            state.counters[p + "ratio"] = o / f;
            state.counters[p + "ratio_sox"] = o / x;
            std::printf("%s%s: ours %.3f s, ffmpeg %.3f s, sox %.3f s, ratio %.2f, to sox %.2f\n",
                        p.c_str(), what, o, f, x, o / f, o / x);
            oursAll = o;
        }
        state.SetIterationTime(oursAll);
    }
    state.counters["same_answer"] = same ? 1.0 : 0.0;
    std::printf("%s: same sound %d\n", what, same ? 1 : 0);
    if (!same)
        state.SkipWithError("the three files do not hold the same sound");
}

// sox's output options and its effects for the target (mono at 12 kHz).
const char* const kSoxTarget = " channels 1 rate 12000";

void BM_Trim(benchmark::State& state)
{
    const fs::path input = Tone("ten-minutes.wav", 440, 600, 48000, 2);
    const std::string description = MP3Utils::TrimDescription(0.0f, 600.0f);
    ThreeWays(
        state, "trim 10 min",
        [&](const fs::path& out) { return MP3Utils::TrimAudioFile(input, 0.0f, 600.0f, out); },
        [&](const fs::path& out)
        {
            return "ffmpeg -nostdin -y -v error -i '" + input.string() + "' -af '" + description +
                   kBenchTarget + "' -b:a 192k '" + out.string() + "'";
        },
        [&](const fs::path& out)
        {
            return "sox -q '" + input.string() + "' -C 192 '" + out.string() +
                   "' trim 0 600 fade t 0 600 0.5" + kSoxTarget;
        });
}
BENCHMARK(BM_Trim)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Combine(benchmark::State& state)
{
    const fs::path first = Tone("ten-minutes.wav", 440, 600, 48000, 2);
    const fs::path second = Tone("ten-minutes-b.wav", 1000, 600, 48000, 2);
    const std::string description = MP3Utils::CombineDescription(0.8f, 0.25f);
    ThreeWays(
        state, "mix 10 min",
        [&](const fs::path& out)
        { return MP3Utils::CombineAudioFiles(first, second, out, 0.8f, 0.25f); },
        [&](const fs::path& out)
        {
            return "ffmpeg -nostdin -y -v error -i '" + first.string() + "' -i '" +
                   second.string() + "' -filter_complex '" + description + kBenchTarget +
                   "' -b:a 192k '" + out.string() + "'";
        },
        [&](const fs::path& out)
        {
            return "sox -q -m -v 0.8 '" + first.string() + "' -v 0.25 '" + second.string() +
                   "' -C 192 '" + out.string() + "'" + kSoxTarget;
        });
}
BENCHMARK(BM_Combine)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The conversion of a recording that is no MP3 (what ConvertMemoryFileToMP3 runs on its
// temporary copy): the filter that passes the sound on, into the target.
void BM_Convert(benchmark::State& state)
{
    const fs::path input = Tone("ten-minutes.wav", 440, 600, 48000, 2);
    ThreeWays(
        state, "convert 10 min",
        [&](const fs::path& out) { return MP3Utils::FilterAudio(input, "anull", out); },
        [&](const fs::path& out)
        {
            return "ffmpeg -nostdin -y -v error -i '" + input.string() + "' -af 'anull" +
                   kBenchTarget + "' -b:a 192k '" + out.string() + "'";
        },
        [&](const fs::path& out)
        { return "sox -q '" + input.string() + "' -C 192 '" + out.string() + "'" + kSoxTarget; });
}
BENCHMARK(BM_Convert)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
