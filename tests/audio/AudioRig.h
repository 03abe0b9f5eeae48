#pragma once
// The sound rig of the audio tests, without a sound card: OpenAL Soft plays through its
// wave-file back end (one file per process, since OpenAL reads its configuration once)
// and captures through ALSA, whose default device in each test's HOME is an `asym` PCM
// whose capture side is the `file` plugin reading a fixture. Renders that the tests
// measure go through OpenAL Soft's loopback device.
#include "audio/AudioDeviceSelector.h"
#include "audio/AudioScene.h"
#include "audio/AudioSceneServices.h"
#include "audio/AudioSource.h"
#include "audio/detail/LoopbackAttributes.h"
#include "audio/wavewriter/WaveWriter.h"
#include "configsettings/ConfigManager.h"
#include "statesync/WorldState.h"
#include "support/CommandOutput.h"
#include "support/ConfigSandbox.h"
#include "support/EngineSandbox.h"
#include "support/TempDir.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Reaches the internals the rig needs: the selector's device switch, the scene's sources.
class AudioTestAccess
{
public:
    // Replaces the selector's output by a loopback device that renders on request.
    static bool UseLoopback(AudioDeviceSelector& selector, int rate = 48000)
    {
        ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
        return device &&
               selector.AdoptOutputDevice(device, AudioDetail::LoopbackAttributes(rate).data());
    }
    static AudioSource& UserSource(AudioScene& scene, int slot)
    {
        return *scene.m_userSources[size_t(slot)];
    }
    static AudioSource& ToneSource(AudioScene& scene) { return *scene.m_toneSource; }
};

namespace AudioTest
{
inline void SetEnv(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

inline std::optional<std::string> GetEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The process's OpenAL configuration: the wave-file writer plays, ALSA captures.
inline const std::filesystem::path& WaveOutputFolder()
{
    static VeTest::TempDir folder;
    static const bool written = []
    {
        std::filesystem::create_directories(folder / "wave");
        std::ofstream(folder / "alsoft.conf")
            << "[general]\ndrivers = wave,alsa\nhrtf = false\n[wave]\nfile = "
            << (folder / "wave" / "out.wav").string() << "\n";
        return true;
    }();
    (void)written;
    return folder.Path();
}

inline std::filesystem::path WaveOutputFile()
{
    return WaveOutputFolder() / "wave" / "out.wav";
}

// Runs a command and returns its standard output ("" when it failed).
inline std::string RunCommand(const std::string& command, bool* ok = nullptr)
{
    return VeTest::CommandOutput(command, ok);
}

inline std::vector<int16_t> ReadSamples(const std::filesystem::path& raw)
{
    std::ifstream in(raw, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// One test's sandbox: HOME, the settings store, the ALSA capture fixture and the
// process's OpenAL configuration; all environment comes back at the end.
class Rig
{
public:
    // `capture`: raw 12 kHz 16-bit mono the microphone reads (silence when empty).
    explicit Rig(const std::filesystem::path& capture = {})
        : m_savedConf((WaveOutputFolder(), GetEnv("ALSOFT_CONF"))),
          m_savedAlsa(GetEnv("ALSA_CONFIG_PATH"))
    {
        const std::filesystem::path conf = WaveOutputFolder() / "alsoft.conf";
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        SetCapture(capture);
    }
    ~Rig()
    {
        SetEnv("ALSOFT_CONF", m_savedConf);
        SetEnv("ALSA_CONFIG_PATH", m_savedAlsa);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    // Points the microphone at another fixture (for the next capture device opened).
    void SetCapture(const std::filesystem::path& capture)
    {
        std::filesystem::path input = capture;
        if (input.empty())
        {
            input = Home() / "silence.raw";
            std::ofstream(input, std::ios::binary) << std::string(size_t(12000 * 2 * 30), '\0');
        }
        const std::filesystem::path asoundrc = Home() / ".asoundrc";
        std::ofstream(asoundrc) << "pcm.!default { type asym playback.pcm \"rignull\" "
                                   "capture.pcm \"rigfile\" }\n"
                                   "pcm.rignull { type null }\n"
                                   "pcm.rigfile { type file slave.pcm \"rignull\" file "
                                   "\"/dev/null\" infile \""
                                << input.string() << "\" format \"raw\" }\n";
        // A list of configuration files of its own makes ALSA read them again (it
        // otherwise keeps the first HOME's for the whole process).
        ++m_generation;
        const std::filesystem::path marker = Home() / (".asound-" + std::to_string(m_generation));
        std::ofstream(marker) << "\n";
        setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + marker.string()).c_str(), 1);
    }

    const std::filesystem::path& Home() const { return m_sandbox.Home(); }
    std::filesystem::path Fixture(const std::string& name) const { return Home() / name; }

private:
    std::optional<std::string> m_savedConf;
    std::optional<std::string> m_savedAlsa;
    VeTest::EngineSandbox m_sandbox{std::filesystem::path()};
    VeTest::ConfigSandbox m_config;
    int m_generation = 0;
};

// Makes `name` in the rig's HOME with sox/espeak-ng; false when the tools failed.
inline bool MakeSpeech(const Rig& rig, const std::string& name, const std::string& text,
                       double seconds)
{
    const std::filesystem::path wav = rig.Fixture(name + ".wav");
    const std::string command = "espeak-ng -w '" + wav.string() + "' '" + text + "' && sox '" +
                                wav.string() + "' -r 12000 -b 16 -c 1 -e signed -t raw '" +
                                rig.Fixture(name).string() + "' repeat 40 trim 0 " +
                                std::to_string(seconds);
    bool ok = false;
    RunCommand(command + " 2>&1", &ok);
    return ok;
}

// The rig's raw microphone fixture `raw` of the spoken text (espeak-ng), with 0.4 s of
// silence before and 1.5 s after; false when the tools failed.
inline bool MakeSpokenCommand(const Rig& rig, const std::string& text,
                              const std::filesystem::path& raw)
{
    const std::filesystem::path spoken = rig.Fixture("spoken.wav");
    bool ok = false;
    RunCommand("espeak-ng -w '" + spoken.string() + "' '" + text + "' && sox '" + spoken.string() +
                   "' -r 12000 -b 16 -c 1 -e signed -t raw '" + raw.string() + "' pad 0.4 1.5 2>&1",
               &ok);
    return ok;
}

inline bool MakeNoise(const Rig& rig, const std::string& name, double seconds, double volume)
{
    bool ok = false;
    RunCommand("sox -n -r 12000 -b 16 -c 1 -e signed -t raw '" + rig.Fixture(name).string() +
                   "' synth " + std::to_string(seconds) + " whitenoise vol " +
                   std::to_string(volume) + " 2>&1",
               &ok);
    return ok;
}

// The application as the scene sees it, scripted by the test; what the scene hands it is
// kept.
class ScriptedServices final : public AudioSceneServices
{
public:
    ScriptedServices() { world.Reset(); }

    int GetNarrationState() const override { return narrationState; }
    bool GetIsRedubbingAudio() const override { return redubbing; }
    int GetNarrationFormatVersion() const override { return narrationFormatVersion; }
    void UpdateNarrationAudioBuffer(const int16_t* samples, int bytes, double) override
    {
        narrationBlocks.emplace_back(samples, samples + bytes / 2);
    }
    void ResetNarrationAudioSource() override { ++narrationSourceResets; }
    int GetClientState() const override { return clientState; }
    bool IsClientActive() const override { return clientState == 2 || clientState == 3; }
    int GetUserId() const override { return userId; }
    uint32_t GetClientSlots() const override { return slots; }
    void UpdateClientAudioBuffer(const int16_t* samples, int bytes, double time) override
    {
        clientBlocks.emplace_back(samples, samples + bytes / 2);
        clientTimes.push_back(time);
        clientAmplitudes.push_back(scene ? scene->GetCaptureAmplitude() : -1);
    }
    bool GetIsDroneEnabled() const override { return drone; }
    int GetRecorderState() const override { return recorderState; }
    void WriteRecorderSamples(const int16_t*, int bytes) override { recorderBytes += bytes; }
    bool GetIsKeyFrameCapturing() const override { return keyFrameCapturing; }
    void PushCaptureAudioBuffer(const int16_t*, int) override { ++capturePushes; }
    bool GetTorchMode() const override { return torchMode; }
    WaveWriter* GetWaveWriter() const override { return waveWriter; }
    const StateSync::WorldState* GetWorldState() const override { return &world; }
    glm::vec3 GetTrackedHeadPosition() const override { return tracked; }
    glm::mat4 ComputeSeatTransform(const glm::mat4& head, int, int) const override { return head; }

    int narrationState = 0;
    bool redubbing = false;
    int narrationFormatVersion = 0;
    int clientState = 0;
    int userId = -1;
    uint32_t slots = 0;
    bool drone = false;
    int recorderState = 0;
    bool keyFrameCapturing = false;
    bool torchMode = true;
    WaveWriter* waveWriter = nullptr;
    StateSync::WorldState world;
    glm::vec3 tracked{0.0f, 0.0f, 100.0f};
    const AudioScene* scene = nullptr;

    std::vector<std::vector<int16_t>> clientBlocks;
    std::vector<double> clientTimes;
    std::vector<int> clientAmplitudes;
    std::vector<std::vector<int16_t>> narrationBlocks;
    int narrationSourceResets = 0;
    int recorderBytes = 0;
    int capturePushes = 0;
};

// A loopback device and its context, current for the object's lifetime.
class LoopbackContext
{
public:
    explicit LoopbackContext(int rate = 48000)
    {
        m_device = alcLoopbackOpenDeviceSOFT(nullptr);
        m_context = m_device
                        ? alcCreateContext(m_device, AudioDetail::LoopbackAttributes(rate).data())
                        : nullptr;
        m_previous = alcGetCurrentContext();
        if (m_context)
            alcMakeContextCurrent(m_context);
    }
    ~LoopbackContext()
    {
        alcMakeContextCurrent(m_previous);
        if (m_context)
            alcDestroyContext(m_context);
        if (m_device)
            alcCloseDevice(m_device);
    }
    LoopbackContext(const LoopbackContext&) = delete;
    LoopbackContext& operator=(const LoopbackContext&) = delete;
    bool Valid() const { return m_context != nullptr; }
    ALCdevice* Device() const { return m_device; }

private:
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    ALCcontext* m_previous = nullptr;
};

// How many log calls contain `needle`.
template <typename Log> size_t CountCalls(const Log& log, const std::string& needle)
{
    size_t count = 0;
    for (const std::string& call : log.Calls())
        count += call.find(needle) != std::string::npos;
    return count;
}

// Renders `frames` stereo frames of the current loopback device.
inline std::vector<int16_t> Render(ALCdevice* device, int frames)
{
    std::vector<int16_t> out(size_t(frames) * 2);
    alcRenderSamplesSOFT(device, out.data(), frames);
    return out;
}

// Mean absolute value of the left and right channels, from frame `skip` on (past the
// mixer's fade-in of a new source).
inline std::pair<double, double> ChannelLevels(const std::vector<int16_t>& stereo, size_t skip = 0)
{
    double left = 0.0, right = 0.0;
    for (size_t i = 2 * skip; i + 1 < stereo.size(); i += 2)
    {
        left += std::abs(double(stereo[i]));
        right += std::abs(double(stereo[i + 1]));
    }
    const double n = double(stereo.size() / 2 - std::min(skip, stereo.size() / 2));
    return {left / n, right / n};
}
} // namespace AudioTest
