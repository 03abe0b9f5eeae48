// The spatial audio scene on the rig: capture from the ALSA file plugin, routing of the
// microphone, voices placed at the heads of the world state, tones, device switches and
// refused input.
#include "AudioRig.h"
#include "qeframework/qefilesystem/zip/Scramble.h"
#include "statesync/WorldStateBlock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <glm/gtc/matrix_transform.hpp>
#include <sstream>
#include <thread>

namespace
{
using Block = StateSync::WorldStateBlock;

// A slot's audio frame in the world state, scrambled as a peer sends it (slot 0 plain).
void PutSlotBlock(StateSync::WorldState& world, int slot, const std::vector<int16_t>& samples,
                  double stamp)
{
    AudioScene::AudioBuffer block;
    std::memcpy(block.buffer, samples.data(), std::min<size_t>(samples.size(), 1354) * 2);
    block.timestamp = stamp;
    if (slot != 0)
    {
        const std::string key = ConfigManager::GetStringVariable("audioEncryptionKey");
        Qe::Scramble(block.buffer, 2708, key.c_str());
    }
    std::memcpy(world.m_audio.GetPointer() +
                    size_t(slot) * StateSync::WorldState::k_audioFrameBytes,
                &block, sizeof block);
}

void PutHead(StateSync::WorldState& world, int slot, const glm::vec3& at)
{
    world.Set(Block::HeadTransform + Block::k_mat4 * size_t(slot),
              glm::translate(glm::mat4(1.0f), at));
}

std::vector<int16_t> SceneTone(double hz, int amplitude = 6000)
{
    std::vector<int16_t> tone(1354);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = int16_t(amplitude * std::sin(2.0 * M_PI * hz * double(i) / 12000.0));
    return tone;
}

std::vector<int> NumpyBlockMeans(const std::filesystem::path& raw)
{
    bool ok = false;
    const std::string out = AudioTest::RunCommand(
        "/usr/bin/python3 -c \"import numpy as np, sys\n"
        "a = np.fromfile(sys.argv[1], dtype='<i2').astype(np.int64)\n"
        "n = len(a) // 1354\n"
        "print(' '.join(str(int(np.floor(m))) for m in np.abs(a[:n * 1354]).reshape(n, 1354)"
        ".mean(axis=1)))\" '" +
            raw.string() + "'",
        &ok);
    std::vector<int> means;
    std::istringstream in(out);
    for (int m = 0; in >> m;)
        means.push_back(m);
    return ok ? means : std::vector<int>();
}

int FreeToneBuffers(AudioScene& scene)
{
    return AudioTestAccess::ToneSource(scene).GetFreeBufferCount();
}
} // namespace

TEST(AudioScene, TakesEveryCompleteBlockSoFiveUpdatesASecondLoseNothing)
{
    AudioTest::Rig rig;
    ASSERT_TRUE(AudioTest::MakeSpeech(
        rig, "speech.raw", "show counting points. open the mask. hide the traces", 20.0));
    rig.SetCapture(rig.Fixture("speech.raw"));
    const std::vector<int16_t> speech = AudioTest::ReadSamples(rig.Fixture("speech.raw"));
    const std::vector<int> means = NumpyBlockMeans(rig.Fixture("speech.raw"));
    ASSERT_EQ(means.size(), speech.size() / 1354);
    ASSERT_GE(means.size(), 177u);

    AudioTest::ScriptedServices core;
    core.clientState = 2;
    AudioScene scene(&core);
    core.scene = &scene;
    ASSERT_NE(scene.GetDeviceSelector()->GetCurrentInputDevice(), nullptr);
    // 20 s at 5 updates a second.
    for (int update = 0; update < 100; ++update)
        scene.Update(0.2f);

    ASSERT_GE(core.clientBlocks.size(), means.size());
    for (size_t b = 0; b < means.size(); ++b)
    {
        ASSERT_TRUE(std::equal(core.clientBlocks[b].begin(), core.clientBlocks[b].end(),
                               speech.begin() + ptrdiff_t(b * 1354)))
            << "block " << b << " is not the next 1354 samples";
        ASSERT_EQ(core.clientAmplitudes[b], means[b]) << "block " << b;
        if (b > 0)
        {
            ASSERT_GT(core.clientTimes[b], core.clientTimes[b - 1]);
        }
    }
    EXPECT_LE(core.clientTimes.back(), scene.GetSceneTime());
}

TEST(AudioScene, RoutesEachBlockToWhoeverTakesIt)
{
    AudioTest::Rig rig;
    struct Case
    {
        const char* what;
        int client, narration;
        bool drone, redubbing;
        int recorder;
        bool writing;
        bool toClient, toNarration, toRecorder, toWriter;
    };
    const Case cases[] = {
        {"alone", 0, 0, false, false, 0, false, false, false, false, false},
        {"connected", 2, 0, false, false, 0, false, true, false, false, false},
        {"recording a narration", 0, 1, false, false, 0, false, true, false, false, false},
        {"drone camera", 0, 0, true, false, 0, false, true, false, false, false},
        {"redubbing", 0, 2, false, true, 0, false, false, true, false, false},
        {"playing, not redubbing", 0, 2, false, false, 0, false, false, false, false, false},
        {"recorder", 0, 0, false, false, 1, false, false, false, true, false},
        {"voice command", 0, 0, false, false, 0, true, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioTest::ScriptedServices core;
        WaveWriter writer;
        core.clientState = c.client;
        core.narrationState = c.narration;
        core.drone = c.drone;
        core.redubbing = c.redubbing;
        core.recorderState = c.recorder;
        core.waveWriter = &writer;
        if (c.writing)
            writer.Start();
        AudioScene scene(&core);
        scene.Update(0.5f);
        EXPECT_EQ(!core.clientBlocks.empty(), c.toClient);
        EXPECT_EQ(!core.narrationBlocks.empty(), c.toNarration);
        EXPECT_EQ(core.recorderBytes > 0, c.toRecorder);
        EXPECT_EQ(!writer.GetBlocks().empty(), c.toWriter);
        if (c.toRecorder)
        {
            EXPECT_EQ(core.recorderBytes % 2708, 0);
        }
    }
}

TEST(AudioScene, ANewOutputDeviceRebuildsEverySource)
{
    AudioTest::Rig rig;
    AudioTest::ScriptedServices core;
    AudioScene scene(&core);
    scene.Update(0.01f);
    EXPECT_EQ(core.narrationSourceResets, 0);
    ASSERT_TRUE(scene.GetDeviceSelector()->SetOutputDevice("Wave File Writer"));
    EXPECT_TRUE(scene.GetDeviceSelector()->GetIsContextDirty());
    scene.Update(0.01f);
    EXPECT_FALSE(scene.GetDeviceSelector()->GetIsContextDirty());
    EXPECT_EQ(core.narrationSourceResets, 1);
    std::vector<ALuint> names;
    for (int slot = 0; slot < AudioScene::kSlots; ++slot)
        names.push_back(AudioTestAccess::UserSource(scene, slot).GetSourceName());
    names.push_back(AudioTestAccess::ToneSource(scene).GetSourceName());
    for (ALuint name : names)
        EXPECT_TRUE(alIsSource(name)) << name;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(names.size(), 33u);
    // The sources work in the new context.
    scene.QueueCommandTone();
    EXPECT_EQ(FreeToneBuffers(scene), AudioSource::kBufferCount - 1);
}

TEST(AudioScene, PlaysAPeersVoiceFromItsHead)
{
    AudioTest::Rig rig;
    ConfigManager::SetBoolVariable("useSpatialAudio", true);
    AudioTest::ScriptedServices core;
    core.clientState = 2;
    core.userId = 0;
    core.slots = 0b11;
    AudioScene scene(&core);
    ASSERT_TRUE(AudioTestAccess::UseLoopback(*scene.GetDeviceSelector()));
    ALCdevice* device = alcGetContextsDevice(scene.GetDeviceSelector()->GetCurrentOutputContext());
    PutHead(core.world, 1, glm::vec3(2.0f, 0.0f, 0.0f));
    PutSlotBlock(core.world, 1, SceneTone(440.0), 1.0);
    scene.Update(0.1f);
    // Listening along +y with +z up, as the application places the listener.
    scene.SetListenerPosition(glm::vec3(0.0f));
    scene.SetListenerOrientation(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(core.capturePushes, 1);
    EXPECT_EQ(FreeToneBuffers(scene), AudioSource::kBufferCount) << "no change, no tone";
    const auto [left, right] = AudioTest::ChannelLevels(AudioTest::Render(device, 5000), 500);
    EXPECT_GT(right, 500.0);
    EXPECT_LT(left, right * 0.01);
    // The sender's mean where it reported one, else the block's own.
    EXPECT_EQ(scene.GetUserAmplitude(1),
              []
              {
                  int sum = 0;
                  for (int16_t s : SceneTone(440.0))
                      sum += std::abs(int(s));
                  return sum / 1354;
              }());

    VeTest::LogCapture log;
    // A block already played, or stamped with no number, is not played again.
    scene.Update(0.1f);
    EXPECT_EQ(core.capturePushes, 1);
    AudioScene::AudioBuffer nan;
    nan.timestamp = std::nan("");
    std::memcpy(core.world.m_audio.GetPointer() + StateSync::WorldState::k_audioFrameBytes, &nan,
                sizeof nan);
    scene.Update(0.1f);
    scene.Update(0.1f);
    EXPECT_EQ(core.capturePushes, 1);
    EXPECT_EQ(AudioTest::CountCalls(log, "not a number"), 1u);
    core.world.Set<int32_t>(Block::UserAudioBufferMeans + 4, 1234);
    PutSlotBlock(core.world, 1, SceneTone(440.0), 2.0);
    scene.Update(0.1f);
    EXPECT_EQ(core.capturePushes, 2);
    EXPECT_EQ(scene.GetUserAmplitude(1), 1234);

    // Without spatial audio the voice comes from everywhere.
    ConfigManager::SetBoolVariable("useSpatialAudio", false);
    scene.SetListenerPosition(glm::vec3(0.0f));
    scene.SetListenerOrientation(glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    AudioTest::Render(device, 20000);
    PutSlotBlock(core.world, 1, SceneTone(440.0), 3.0);
    scene.Update(0.1f);
    const auto [flatLeft, flatRight] =
        AudioTest::ChannelLevels(AudioTest::Render(device, 5000), 500);
    EXPECT_GT(flatLeft, 200.0);
    EXPECT_NEAR(flatLeft, flatRight, flatRight * 0.01);
}

TEST(AudioScene, DuringNarrationPlaybackOnlySlotZeroPlays)
{
    AudioTest::Rig rig;
    AudioTest::ScriptedServices core;
    core.narrationState = 2;
    core.narrationFormatVersion = 1;
    AudioScene scene(&core);
    for (int slot : {0, 1, 5})
        PutSlotBlock(core.world, slot, SceneTone(300.0 + slot), 1.0);
    scene.Update(0.1f);
    EXPECT_EQ(core.capturePushes, 1);
    EXPECT_GT(scene.GetUserAmplitude(0), 0);
    EXPECT_EQ(scene.GetUserAmplitude(5), 0);
    // The drone camera measures the others without playing them.
    core.drone = true;
    scene.Update(0.1f);
    EXPECT_EQ(core.capturePushes, 1);
    EXPECT_GT(scene.GetUserAmplitude(5), 0);
    // A narration with its own audio track: only slot 0's reported mean.
    core.narrationFormatVersion = 2;
    core.world.Set<int32_t>(Block::UserAudioBufferMeans, 77);
    scene.Update(0.1f);
    EXPECT_EQ(scene.GetUserAmplitude(0), 77);
}

TEST(AudioScene, OneToneForEachArrivalAndDeparture)
{
    AudioTest::Rig rig;
    AudioTest::ScriptedServices core;
    core.clientState = 2;
    core.userId = 0;
    core.slots = 0b1;
    AudioScene scene(&core);
    ASSERT_TRUE(AudioTestAccess::UseLoopback(*scene.GetDeviceSelector()));
    scene.Update(0.1f);
    EXPECT_EQ(FreeToneBuffers(scene), 8);
    core.slots = 0b101;
    scene.Update(0.1f);
    EXPECT_EQ(FreeToneBuffers(scene), 7) << "the arrival of slot 2";
    scene.Update(0.1f);
    EXPECT_EQ(FreeToneBuffers(scene), 7);
    core.slots = 0b1;
    scene.Update(0.1f);
    EXPECT_EQ(FreeToneBuffers(scene), 6) << "the departure of slot 2";
    scene.Update(0.1f);
    EXPECT_EQ(FreeToneBuffers(scene), 6);
}

TEST(AudioScene, TheCommandChimeHasItsThreePartials)
{
    AudioTest::Rig rig;
    {
        AudioTest::ScriptedServices core;
        AudioScene scene(&core);
        ASSERT_EQ(scene.GetDeviceSelector()->GetCurrentOutputDeviceName(), "Wave File Writer");
        scene.QueueCommandTone();
        // The wave writer mixes in real time: wait until the chime has played.
        const ALuint tone = AudioTestAccess::ToneSource(scene).GetSourceName();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ALint state = AL_PLAYING;
        while (state == AL_PLAYING && std::chrono::steady_clock::now() < end)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            alGetSourcei(tone, AL_SOURCE_STATE, &state);
        }
        ASSERT_NE(state, AL_PLAYING);
    }
    bool ok = false;
    const std::filesystem::path raw = rig.Fixture("chime.raw");
    const std::string out = AudioTest::RunCommand(
        "sox '" + AudioTest::WaveOutputFile().string() + "' -t raw -e signed -b 16 -c 1 '" +
            raw.string() +
            "' && /usr/bin/python3 -c \"import numpy as np, sys\n"
            "a = np.fromfile(sys.argv[1], dtype='<i2').astype(float)\n"
            "rate = float(sys.argv[2])\n"
            "n = 1 << 20\n"
            "s = np.abs(np.fft.rfft(a, n))\n"
            "f = np.fft.rfftfreq(n, 1.0 / rate)\n"
            "for lo, hi in ((400, 700), (900, 1300), (1800, 2400)):\n"
            "    band = (f >= lo) & (f <= hi)\n"
            "    print(round(f[band][np.argmax(s[band])], 1))\" '" +
            raw.string() + "' $(soxi -r '" + AudioTest::WaveOutputFile().string() + "')",
        &ok);
    ASSERT_TRUE(ok) << out;
    std::istringstream in(out);
    double partials[3] = {};
    in >> partials[0] >> partials[1] >> partials[2];
    EXPECT_NEAR(partials[0], 523.26, 5.0) << out;
    EXPECT_NEAR(partials[1], 1046.52, 5.0) << out;
    EXPECT_NEAR(partials[2], 2093.04, 5.0) << out;
}

TEST(AudioScene, RefusesSlotsOutsideTheSession)
{
    AudioTest::Rig rig;
    AudioTest::ScriptedServices core;
    AudioScene scene(&core);
    VeTest::LogCapture log;
    for (int slot : {-1, 32, 40})
    {
        EXPECT_EQ(scene.GetUserAmplitude(slot), 0);
        EXPECT_EQ(scene.GetUserGain(slot), 0.0f);
        scene.SetUserGain(slot, 0.5f);
    }
    EXPECT_TRUE(log.Contains("slot -1 refused"));
    EXPECT_TRUE(log.Contains("slot 40 refused"));
    scene.SetUserGain(3, 0.25f);
    EXPECT_FLOAT_EQ(scene.GetUserGain(3), 0.25f);
    scene.SetUserGain(3, std::nanf(""));
    EXPECT_FLOAT_EQ(scene.GetUserGain(3), 0.25f);
    scene.Update(0.1f);
}

TEST(AudioScene, HearsSpeechOnlyInTorchMode)
{
    AudioTest::Rig rig;
    ASSERT_TRUE(AudioTest::MakeSpeech(rig, "speech.raw", "open the mask", 4.0));
    rig.SetCapture(rig.Fixture("speech.raw"));
    for (const bool torch : {true, false})
    {
        SCOPED_TRACE(torch ? "torch mode" : "without torch mode");
        AudioTest::ScriptedServices core;
        core.torchMode = torch;
        AudioScene scene(&core);
        bool heard = false;
        for (int update = 0; update < 8; ++update)
        {
            scene.Update(0.1f);
            heard = heard || scene.GetIsVoiceDetected();
        }
        EXPECT_EQ(heard, torch);
        EXPECT_GT(scene.GetCaptureAmplitude(), 0);
    }
}
