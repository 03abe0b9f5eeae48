// The player on a loopback device, driven frame by frame as the frame thread drives it:
// tempo without a change of pitch, seeking, gain, the end of the file and the bounded
// look-ahead of a long file.
#include "audio/audioplayer/AudioPlayer.h"
#include "AudioFileFixtures.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace
{
constexpr int kPlayerRate = 48000;
constexpr double kPlayerStep = 0.01;

class PlayerCapture final : public AudioPlayerServices
{
public:
    void PushCaptureAudioBuffer(const int16_t*, int bytes) override { pushedBytes += bytes; }
    int64_t pushedBytes = 0;
};

// Waits (bounded) until the decode thread has `seconds` queued.
bool AwaitQueued(const AudioPlayer& player, double seconds)
{
    for (int i = 0; i < 5000; ++i)
    {
        if (player.GetQueuedSeconds() >= seconds)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Plays `seconds` of frames: an update, then that step rendered. The left channel.
std::vector<int16_t> PlayFor(AudioPlayer& player, ALCdevice* device, double seconds)
{
    std::vector<int16_t> left;
    const int frames = int(kPlayerStep * kPlayerRate);
    for (int step = 0; step < int(std::lround(seconds / kPlayerStep)); ++step)
    {
        player.Update(kPlayerStep);
        const std::vector<int16_t> stereo = AudioTest::Render(device, frames);
        for (size_t i = 0; i < stereo.size(); i += 2)
            left.push_back(stereo[i]);
    }
    return left;
}

// The span from the first to the last sample louder than the threshold, in seconds.
double SoundingSeconds(const std::vector<int16_t>& samples, int threshold = 300)
{
    size_t first = samples.size(), last = 0;
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int(samples[i])) > threshold)
        {
            first = std::min(first, i);
            last = i;
        }
    return first < samples.size() ? double(last - first + 1) / kPlayerRate : 0.0;
}

class AudioPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_loopback.Valid()); }
    std::filesystem::path Tone(const std::string& name, double frequency, double seconds)
    {
        const std::filesystem::path path = m_rig.Fixture(name);
        EXPECT_TRUE(AudioFiles::MakeTone(path, frequency, seconds, kPlayerRate, 1, 4.0));
        return path;
    }

    AudioTest::Rig m_rig;
    AudioTest::LoopbackContext m_loopback{kPlayerRate};
};
} // namespace

TEST_F(AudioPlayerTest, DoubleTempoPlaysInHalfTheTimeAtTheSamePitch)
{
    const auto file = Tone("a440.wav", 440, 2.0);
    PlayerCapture capture;
    AudioPlayer player(&capture);
    ASSERT_TRUE(player.Open(file.c_str()));
    EXPECT_FALSE(player.IsPlaying());
    player.SetTempo(2.0f);
    ASSERT_TRUE(AwaitQueued(player, 0.99));
    player.Play();
    const std::vector<int16_t> out = PlayFor(player, m_loopback.Device(), 1.6);
    EXPECT_NEAR(SoundingSeconds(out), 1.0, 0.025);
    EXPECT_NEAR(player.GetPosition(), 3.2, 1e-9);
    const double at440 = AudioFiles::ToneLevel(out, 440, kPlayerRate, 4800, 24000);
    EXPECT_GT(at440, 1000.0);
    EXPECT_LT(AudioFiles::ToneLevel(out, 880, kPlayerRate, 4800, 24000), at440 * 0.05);
    // Every block released also went to the capture: one second of mono 16-bit.
    EXPECT_NEAR(double(capture.pushedBytes), 2.0 * kPlayerRate, 2.0 * 2048);
}

TEST_F(AudioPlayerTest, SeekingPlaysFromThereAndPastTheEndIsSilent)
{
    const auto first = Tone("first.wav", 440, 1.0);
    const auto second = Tone("second.wav", 1000, 1.0);
    const auto both = m_rig.Fixture("both.wav");
    ASSERT_TRUE(AudioFiles::Run("sox " + AudioFiles::Quote(first) + " " +
                                AudioFiles::Quote(second) + " " + AudioFiles::Quote(both)));
    AudioPlayer player;
    EXPECT_FALSE(player.Seek(1.0));
    ASSERT_TRUE(player.Open(both.c_str()));
    ASSERT_TRUE(player.Seek(1.0));
    ASSERT_TRUE(AwaitQueued(player, 0.99));
    player.Play();
    const std::vector<int16_t> out = PlayFor(player, m_loopback.Device(), 1.5);
    EXPECT_NEAR(SoundingSeconds(out), 1.0, 0.025);
    const double at1000 = AudioFiles::ToneLevel(out, 1000, kPlayerRate, 2400, 38400);
    EXPECT_GT(at1000, 1000.0);
    EXPECT_LT(AudioFiles::ToneLevel(out, 440, kPlayerRate, 2400, 38400), at1000 * 0.02);

    ASSERT_TRUE(player.Seek(10.0));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(player.GetQueuedFrameCount(), 0u);
    EXPECT_EQ(SoundingSeconds(PlayFor(player, m_loopback.Device(), 0.3)), 0.0);
}

TEST_F(AudioPlayerTest, HalfTheGainHalvesTheLevel)
{
    const auto file = Tone("level.wav", 440, 1.0);
    double rms[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        AudioPlayer player;
        ASSERT_TRUE(player.Open(file.c_str()));
        player.SetGain(i == 0 ? 1.0f : 0.5f);
        ASSERT_TRUE(AwaitQueued(player, 0.99));
        player.Play();
        rms[i] = AudioFiles::Rms(PlayFor(player, m_loopback.Device(), 0.8), 4800, 33600);
    }
    ASSERT_GT(rms[0], 1000.0);
    EXPECT_NEAR(rms[1] / rms[0], 0.5, 0.01);
}

TEST_F(AudioPlayerTest, TheSameTempoAgainResetsNothingAndANewFileStartsPaused)
{
    const auto file = Tone("steady.wav", 440, 2.0);
    AudioPlayer player;
    ASSERT_TRUE(player.Open(file.c_str()));
    player.SetTempo(1.5f);
    ASSERT_TRUE(AwaitQueued(player, 1.2));
    player.Play();
    PlayFor(player, m_loopback.Device(), 0.3);
    const double position = player.GetPosition();
    const size_t queued = player.GetQueuedFrameCount();
    player.SetTempo(1.5f);
    EXPECT_EQ(player.GetPosition(), position);
    EXPECT_EQ(player.GetQueuedFrameCount(), queued);
    // The sound goes on without a break.
    const std::vector<int16_t> more = PlayFor(player, m_loopback.Device(), 0.2);
    EXPECT_GT(AudioFiles::Rms(more), 1000.0);

    ASSERT_TRUE(player.Open(file.c_str()));
    EXPECT_TRUE(player.IsOpen());
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.GetPosition(), 0.0);
    EXPECT_FALSE(player.Open(m_rig.Fixture("missing.wav").c_str()));
    EXPECT_FALSE(player.IsOpen());
}

TEST_F(AudioPlayerTest, AnHourLongFileKeepsAtMostTwoSecondsQueued)
{
    // An hour of 48 kHz stereo silence: the header and a sparse file.
    const auto file = m_rig.Fixture("hour.wav");
    const uint32_t bytes = 3600u * kPlayerRate * 4;
    AudioFiles::WriteWave(file, kPlayerRate, 2, bytes, 0);
    std::filesystem::resize_file(file, 44 + uint64_t(bytes));
    AudioPlayer player;
    ASSERT_TRUE(player.Open(file.c_str()));
    ASSERT_TRUE(AwaitQueued(player, 1.9));
    player.Play();
    for (int round = 0; round < 3; ++round)
    {
        PlayFor(player, m_loopback.Device(), 0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_LE(player.GetQueuedSeconds(), AudioPlayer::kLookAheadSeconds + 0.05);
    }
    // A seek near the end goes there at once and plays what is left.
    ASSERT_TRUE(player.Seek(3599.5));
    ASSERT_TRUE(AwaitQueued(player, 0.45));
    EXPECT_LE(player.GetQueuedSeconds(), 0.55);
}

TEST_F(AudioPlayerTest, ALongFrameFillsTheSourceAndKeepsTheRestForLater)
{
    const auto file = Tone("long.wav", 440, 1.5);
    AudioPlayer player;
    ASSERT_TRUE(player.Open(file.c_str()));
    ASSERT_TRUE(AwaitQueued(player, 1.49));
    const size_t before = player.GetQueuedFrameCount();
    ASSERT_GT(before, size_t(AudioSource::kBufferCount) + 4);
    player.Play();
    // A whole second passes in one frame: eight blocks fit in the source, the rest waits.
    player.Update(1.0);
    EXPECT_EQ(player.GetQueuedFrameCount(), before - AudioSource::kBufferCount);
    // Played out, the file sounds whole: nothing was dropped.
    std::vector<int16_t> out = PlayFor(player, m_loopback.Device(), 2.0);
    EXPECT_EQ(player.GetQueuedFrameCount(), 0u);
    EXPECT_NEAR(SoundingSeconds(out), 1.5, 0.05);
}
