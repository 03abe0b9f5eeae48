// The live sound's per-frame cost and its speech detector beside a peer.
//
// SceneUpdate: AudioScene::Update with 32 connected slots, each with a new voice block every
// frame, on OpenAL Soft's loopback device (rendered between frames, outside the figure);
// the thread's processor time per update and the allocations made during updates.
// Goal: at most 0.2 ms per update and nothing allocated.
//
// Detector: the speech detector over 60 s of capture blocks (spoken words, silence and quiet
// noise in turns) beside pocketsphinx's get_in_speech on the same audio with the same check
// schedule (bench/peer_pocketsphinx_vad.py, Debian's Python); prints the time of each, their
// ratio and the share of checks on which they agree.
#include "BenchFigures.h"
#include "CountedAllocations.h"
#include "PeerResults.h"
#include "audio/AudioDeviceSelector.h"
#include "audio/AudioScene.h"
#include "audio/AudioSceneServices.h"
#include "audio/AudioSource.h"
#include "audio/VoiceActivityDetector.h"
#include "audio/detail/LoopbackAttributes.h"
#include "configsettings/ConfigFiles.h"
#include "configsettings/ConfigManager.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// The selector's device switch, to render the scene on a loopback device.
class AudioTestAccess
{
public:
    static ALCdevice* UseLoopback(AudioDeviceSelector& selector)
    {
        ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
        return device &&
                       selector.AdoptOutputDevice(device, AudioDetail::LoopbackAttributes().data())
                   ? device
                   : nullptr;
    }
};

namespace
{
using Block = StateSync::WorldStateBlock;

const fs::path& Folder()
{
    static const fs::path folder = []
    {
        const fs::path f =
            fs::temp_directory_path() / ("veltrin-audio-bench-" + std::to_string(getpid()));
        fs::create_directories(f / "settings");
        std::ofstream(f / "alsoft.conf") << "[general]\ndrivers = null\n";
        setenv("ALSOFT_CONF", (f / "alsoft.conf").c_str(), 1);
        ConfigFiles::SetSettingsFolder(f / "settings");
        ConfigFiles::SetResourceReader(
            ConfigFiles::FolderReader(fs::path(VE_PROJECT_DIR) / "data"));
        ConfigManager::Init();
        ConfigManager::LoadConfig();
        return f;
    }();
    return folder;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A session of 32: every slot occupied, the local user in slot 0.
class Session final : public AudioSceneServices
{
public:
    Session() { world.Reset(); }
    int GetNarrationState() const override { return 0; }
    bool GetIsRedubbingAudio() const override { return false; }
    int GetNarrationFormatVersion() const override { return 0; }
    void UpdateNarrationAudioBuffer(const int16_t*, int, double) override {}
    void ResetNarrationAudioSource() override {}
    int GetClientState() const override { return 2; }
    bool IsClientActive() const override { return true; }
    int GetUserId() const override { return 0; }
    uint32_t GetClientSlots() const override { return 0xFFFFFFFFu; }
    void UpdateClientAudioBuffer(const int16_t*, int, double) override {}
    bool GetIsDroneEnabled() const override { return false; }
    int GetRecorderState() const override { return 0; }
    void WriteRecorderSamples(const int16_t*, int) override {}
    bool GetIsKeyFrameCapturing() const override { return false; }
    void PushCaptureAudioBuffer(const int16_t*, int) override {}
    bool GetTorchMode() const override { return true; }
    WaveWriter* GetWaveWriter() const override { return nullptr; }
    const StateSync::WorldState* GetWorldState() const override { return &world; }
    glm::vec3 GetTrackedHeadPosition() const override { return glm::vec3(0.0f, 0.0f, 1.6f); }
    glm::mat4 ComputeSeatTransform(const glm::mat4& head, int, int) const override { return head; }

    StateSync::WorldState world;
};

void BM_SceneUpdate(benchmark::State& state)
{
    Folder();
    Session session;
    AudioScene scene(&session);
    ALCdevice* device = AudioTestAccess::UseLoopback(*scene.GetDeviceSelector());
    if (!device)
    {
        state.SkipWithError("no loopback device");
        return;
    }
    scene.Update(0.0f);
    const std::string key = ConfigManager::GetStringVariable("audioEncryptionKey");
    for (int slot = 0; slot < AudioScene::kSlots; ++slot)
    {
        const float angle = float(slot) * 0.19634954f;
        session.world.Set(Block::HeadTransform + Block::k_mat4 * size_t(slot),
                          glm::translate(glm::mat4(1.0f), glm::vec3(2.0f * std::cos(angle),
                                                                    2.0f * std::sin(angle), 1.6f)));
        AudioScene::AudioBuffer block;
        for (int i = 0; i < AudioScene::AudioBuffer::kSamples; ++i)
            block.buffer[i] = int16_t(3000.0 * std::sin(0.05 * (slot + 1) * i));
        if (slot != 0)
            Qe::Scramble(block.buffer, 2708, key.c_str());
        std::memcpy(session.world.m_audio.GetPointer() +
                        size_t(slot) * StateSync::WorldState::k_audioFrameBytes,
                    &block, sizeof block);
    }
    std::vector<int16_t> mix(5416 * 2);
    double stamp = 1.0;
    double busy = 0.0;
    long updates = 0;
    BenchAllocations::count = 0;
    for (auto _ : state)
    {
        // Every slot's next block arrives.
        stamp += 1354.0 / 12000.0;
        for (int slot = 0; slot < AudioScene::kSlots; ++slot)
            std::memcpy(session.world.m_audio.GetPointer() +
                            size_t(slot) * StateSync::WorldState::k_audioFrameBytes + 2712,
                        &stamp, sizeof stamp);
        const double start = ThreadSeconds();
        BenchAllocations::counting = true;
        scene.Update(1354.0f / 12000.0f);
        BenchAllocations::counting = false;
        const double spent = ThreadSeconds() - start;
        busy += spent;
        ++updates;
        state.SetIterationTime(spent);
        // What OpenAL's mixer does on its own thread: play the blocks queued.
        alcRenderSamplesSOFT(device, mix.data(), 5416);
    }
    state.counters["cpu_ms_per_update"] = busy / double(updates) * 1000.0;
    state.counters["allocations_per_update"] =
        double(BenchAllocations::count.load()) / double(updates);
    Print("scene_update_cpu", busy / double(updates) * 1000.0, "ms");
    Print("scene_update_allocations", double(BenchAllocations::count.load()) / double(updates),
          "per update");
}
BENCHMARK(BM_SceneUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

// 60 s of 12 kHz audio: spoken words, silence and quiet noise, five seconds each in turn.
bool MakeSixtySeconds(const fs::path& raw)
{
    const fs::path dir = raw.parent_path();
    const std::string speech = (dir / "speech.raw").string();
    const std::string noise = (dir / "noise.raw").string();
    const std::string command =
        "espeak-ng -w '" + (dir / "speech.wav").string() +
        "' 'show counting points. open the mask. hide the traces. reset the room.' && sox '" +
        (dir / "speech.wav").string() + "' -r 12000 -b 16 -c 1 -e signed -t raw '" + speech +
        "' repeat 5 trim 0 5 && sox -n -r 12000 -b 16 -c 1 -e signed -t raw '" + noise +
        "' synth 5 whitenoise vol 0.003";
    if (std::system(command.c_str()) != 0)
        return false;
    auto read = [](const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string words = read(speech), hiss = read(noise), quiet(size_t(5 * 12000 * 2), '\0');
    std::ofstream out(raw, std::ios::binary);
    for (int turn = 0; turn < 3; ++turn)
        out << words << quiet << words << hiss;
    return true;
}

void BM_Detector(benchmark::State& state)
{
    const fs::path raw = Folder() / "sixty.raw";
    if (!fs::exists(raw) && !MakeSixtySeconds(raw))
    {
        state.SkipWithError("espeak-ng or sox failed");
        return;
    }
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t blocks = bytes.size() / 2708;
    std::string ours;
    double seconds = 0.0;
    for (auto _ : state)
    {
        VoiceActivityDetector detector;
        ours.clear();
        AudioScene::AudioBuffer block;
        const double start = ThreadSeconds();
        for (size_t b = 0; b < blocks; ++b)
        {
            std::memcpy(block.buffer, bytes.data() + b * 2708, 2708);
            const double t = double(b + 1) * 1354.0 / 12000.0;
            const double before = detector.GetLastCheckTime();
            detector.Process(block, float(t));
            if (detector.GetLastCheckTime() != before)
                ours.push_back(detector.GetIsVoiceDetected() ? '1' : '0');
        }
        seconds = ThreadSeconds() - start;
        state.SetIterationTime(seconds);
    }
    const fs::path decisions = Folder() / "peer-decisions.txt";
    bool ok = false;
    const auto peer = RunPeer("/usr/bin/python3 '" + std::string(VE_PROJECT_DIR) +
                                  "/bench/peer_pocketsphinx_vad.py' '" + raw.string() + "' '" +
                                  decisions.string() + "'",
                              ok);
    std::ifstream peerIn(decisions);
    std::string theirs;
    std::getline(peerIn, theirs);
    if (!ok || theirs.size() != ours.size() || !peer.count("seconds"))
    {
        state.SkipWithError("the pocketsphinx peer failed");
        return;
    }
    size_t agree = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        agree += ours[i] == theirs[i];
    Print("detector_seconds", seconds, "s");
    Print("pocketsphinx_seconds", peer.at("seconds"), "s");
    Print("ratio_ours_over_pocketsphinx", seconds / peer.at("seconds"), "");
    Print("agreement", double(agree) / double(ours.size()), "of checks");
    Print("checks", double(ours.size()), "");
    state.counters["ratio"] = seconds / peer.at("seconds");
    state.counters["agreement"] = double(agree) / double(ours.size());
}
BENCHMARK(BM_Detector)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
