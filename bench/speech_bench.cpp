// Speech to text of a spoken command ("show the masks", said by espeak-ng), from the end of
// the command (the request to the runner) to its text, through WhisperRunner with the
// command recogniser that stands in for the whisper package; beside the bare decoder:
// the same recogniser's load_audio and transcribe called directly by Debian's Python on
// the same file. Goal: ours within the decoder's time + 150 ms.
#include "PeerResults.h"
#include "foundation/voxels/autoannotation/voicetotext/WhisperRunner.h"
#include "python/EmbeddedPython.h"

#include <benchmark/benchmark.h>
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
} // namespace
