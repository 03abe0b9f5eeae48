// Speech to text of a spoken command ("show the masks", said by espeak-ng), from the end of
// the command (the request to the runner) to its text, through WhisperRunner with the
// command recogniser that stands in for the whisper package; beside the bare decoder:
// the same recogniser's load_audio and transcribe called directly by Debian's Python on
// the same file. Goal: ours within the decoder's time + 150 ms.
//
// The real-time factor (seconds of work per second of speech) of the same recogniser's
// general English model on a narration of ordinary sentences (espeak-ng, a second of quiet
// between them), as the subtitles transcribe it: on one core, WhisperRunner's whole-file
// route; on all cores of the machine's affinity mask, as many processes of Debian's Python
// transcribing the narration at once (the recogniser serves one request at a time per
// process), the wall time of all of them over all the speech they heard.
#include "PeerResults.h"
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "python/EmbeddedPython.h"

#include <benchmark/benchmark.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr const char* kBareDecoder = R"(
import importlib.util, sys, time
spec = importlib.util.spec_from_file_location("recogniser", sys.argv[1])
recogniser = importlib.util.module_from_spec(spec)
spec.loader.exec_module(recogniser)
model = recogniser.load_model("base.en")
best = 1e9
for _ in range(int(sys.argv[3])):
    start = time.perf_counter()
    text = model.transcribe(recogniser.load_audio(sys.argv[2]))["text"]
    best = min(best, time.perf_counter() - start)
print("decoder_ms: %f ms" % (best * 1000.0))
print("understood: %d" % (text == "show the masks"))
)";

void BM_CommandToText(benchmark::State& state)
{
    const fs::path home = fs::temp_directory_path() / "veltrin-speech-bench";
    fs::create_directories(home / "data");
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("PYTHONMALLOC", "malloc", 1);
    const fs::path spoken = home / "show-the-masks.wav";
    const fs::path exchange = home / "data" / "Veltrin" / "whisperInput";
    fs::create_directories(exchange);
    if (std::system(("espeak-ng -w '" + spoken.string() + "' 'show the masks'").c_str()) != 0)
    {
        state.SkipWithError("espeak-ng failed");
        return;
    }
    Dorvask::InitThreads();
    WhisperRunner::Services services;
    services.torchMode = true;
    services.writeRecording = [&]
    {
        fs::copy_file(spoken, exchange / "voiceCommand.wav", fs::copy_options::overwrite_existing);
        return true;
    };
    WhisperRunner runner(services);
    while (runner.IsLoading())
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double best = 1e9;
    bool understood = true;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        understood = runner.Transcribe(L"voiceCommand", true) == "show the masks" && understood;
        best =
            std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    bool ok = false;
    const fs::path script = home / "decoder.py";
    std::ofstream(script) << kBareDecoder;
    std::map<std::string, double> peer =
        RunPeer("/usr/bin/python3 '" + script.string() + "' '" VE_COMMAND_RECOGNIZER_PY "' '" +
                    spoken.string() + "' " + std::to_string(state.iterations()),
                ok);
    if (!ok || !understood || peer["understood"] != 1.0)
    {
        state.SkipWithError("the command was not understood");
        return;
    }
    state.counters["ours_ms"] = best;
    state.counters["decoder_ms"] = peer["decoder_ms"];
    state.counters["overhead_ms"] = best - peer["decoder_ms"];
}
BENCHMARK(BM_CommandToText)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kNarrationWorker = R"(
import importlib.util, sys, time
spec = importlib.util.spec_from_file_location("recogniser", sys.argv[1])
recogniser = importlib.util.module_from_spec(spec)
spec.loader.exec_module(recogniser)
model = recogniser.load_model("base.en")
audio = recogniser.load_audio(sys.argv[2])
time.sleep(max(0.0, float(sys.argv[3]) - time.time()))
text = model.transcribe(audio)["text"]
print("end%s: %f s" % (sys.argv[4], time.time()))
print("words%s: %d" % (sys.argv[4], len(text.split())))
)";

// The narration, made once: its path and its seconds.
const fs::path& Narration(double& seconds)
{
    static double length = 0.0;
    static const fs::path narration = []
    {
        const fs::path folder = fs::temp_directory_path() / "veltrin-speech-bench";
        fs::create_directories(folder);
        const char* sentences[] = {"the weather is nice today",  "i would like a cup of coffee",
                                   "we are going to the market", "where is the nearest station",
                                   "she has three children",     "he likes to read books"};
        std::string parts;
        const fs::path gap = folder / "gap.wav";
        bool ok = std::system(
                      ("sox -n -r 16000 -b 16 -c 1 '" + gap.string() + "' trim 0 1").c_str()) == 0;
        for (size_t n = 0; n < std::size(sentences) && ok; ++n)
        {
            const fs::path raw = folder / ("sentence" + std::to_string(n) + ".raw.wav");
            const fs::path spoken = folder / ("sentence" + std::to_string(n) + ".wav");
            ok = std::system(("espeak-ng -v en-us+klatt4 -s 160 -w '" + raw.string() + "' '" +
                              sentences[n] + "' && sox '" + raw.string() +
                              "' -r 16000 -b 16 -c 1 '" + spoken.string() + "'")
                                 .c_str()) == 0;
            parts += " '" + spoken.string() + "' '" + gap.string() + "'";
        }
        const fs::path joined = folder / "narration.wav";
        ok =
            ok &&
            std::system(
                ("sox '" + gap.string() + "'" + parts + " '" + joined.string() + "'").c_str()) == 0;
        if (!ok)
            return fs::path();
        length = double(fs::file_size(joined) - 44) / 32000.0;
        return joined;
    }();
    seconds = length;
    return narration;
}

// The narration, or the empty path with the benchmark skipped.
fs::path Narration(benchmark::State& state, double& seconds)
{
    const fs::path narration = Narration(seconds);
    if (narration.empty())
        state.SkipWithError("the narration could not be spoken");
    return narration;
}

void BM_SubtitlesOneCore(benchmark::State& state)
{
    double seconds = 0.0;
    const fs::path narration = Narration(state, seconds);
    if (narration.empty())
        return;
    setenv("PYTHONMALLOC", "malloc", 1);
    Dorvask::InitThreads();
    WhisperRunner runner(WhisperRunner::Services{});
    const fs::path subtitles = narration.parent_path() / "narration.json";
    // The first request loads the model.
    bool ok = runner.TranscribeFile(narration.string(), subtitles.string());
    double work = 0.0;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        ok = runner.TranscribeFile(narration.string(), subtitles.string()) && ok;
        work += std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (!ok || fs::file_size(subtitles) < 100)
    {
        state.SkipWithError("no subtitles were written");
        return;
    }
    state.counters["speech_s"] = seconds;
    state.counters["real_time_factor"] = work / double(state.iterations()) / seconds;
}
BENCHMARK(BM_SubtitlesOneCore)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SubtitlesAllCores(benchmark::State& state)
{
    double seconds = 0.0;
    const fs::path narration = Narration(state, seconds);
    if (narration.empty())
        return;
    cpu_set_t mask;
    const int cores = sched_getaffinity(0, sizeof mask, &mask) == 0 ? CPU_COUNT(&mask) : 1;
    const fs::path script = narration.parent_path() / "narration-worker.py";
    std::ofstream(script) << kNarrationWorker;
    double factor = 0.0;
    bool ok = true;
    for (auto _ : state)
    {
        // Every worker loads its model first; they start transcribing together.
        const double start =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count() +
            8.0;
        std::string command = "for n in $(seq 1 " + std::to_string(cores) +
                              "); do /usr/bin/python3 '" + script.string() + "' '" +
                              VE_COMMAND_RECOGNIZER_PY "' '" + narration.string() + "' " +
                              std::to_string(start) + " $n & done; wait";
        bool ran = false;
        std::map<std::string, double> results = RunPeer(command, ran);
        double last = 0.0;
        for (int n = 1; n <= cores; ++n)
        {
            ok = ok && ran && results["words" + std::to_string(n)] > 10.0;
            last = std::max(last, results["end" + std::to_string(n)]);
        }
        factor += (last - start) / (seconds * cores);
    }
    if (!ok)
    {
        state.SkipWithError("a worker heard nothing");
        return;
    }
    state.counters["cores"] = cores;
    state.counters["speech_s"] = seconds * cores;
    state.counters["real_time_factor"] = factor / double(state.iterations());
}
BENCHMARK(BM_SubtitlesAllCores)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
