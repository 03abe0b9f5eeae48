// The streaming source on a loopback device: its pool of buffers, its restart after a
// drain, the clamped gain and placement with and without spatial audio.
#include "AudioRig.h"

#include <gtest/gtest.h>

namespace
{
// A steady 1 kHz tone of `samples` mono samples at 12 kHz.
std::vector<int16_t> SourceTone(int samples, int amplitude = 8000)
{
    std::vector<int16_t> tone(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        tone[size_t(i)] = int16_t(amplitude * std::sin(2.0 * M_PI * 1000.0 * i / 12000.0));
    return tone;
}

ALint SourceInt(const AudioSource& source, ALenum what)
{
    ALint value = 0;
    alGetSourcei(source.GetSourceName(), what, &value);
    return value;
}
} // namespace

TEST(AudioSource, KeepsEightBlocksDropsTheNinthAndRestartsAfterDraining)
{
    AudioTest::Rig rig;
    AudioTest::LoopbackContext loopback(12000);
    ASSERT_TRUE(loopback.Valid());
    AudioSource source;
    const std::vector<int16_t> block = SourceTone(120);
    for (int i = 0; i < 9; ++i)
        source.Queue(block.data(), int(block.size() * 2), 12000, AL_FORMAT_MONO16);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 8);
    EXPECT_EQ(source.GetFreeBufferCount(), 0);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PLAYING);

    // Eight blocks of 10 ms play, then the source runs dry and stops.
    AudioTest::Render(loopback.Device(), 8 * 120 + 600);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_STOPPED);
    source.Update();
    EXPECT_EQ(source.GetFreeBufferCount(), 8);
    EXPECT_EQ(SourceInt(source, AL_BUFFERS_QUEUED), 0);

    source.Queue(block.data(), int(block.size() * 2), 12000, AL_FORMAT_MONO16);
    EXPECT_EQ(SourceInt(source, AL_SOURCE_STATE), AL_PLAYING);
    const auto [left, right] = AudioTest::ChannelLevels(AudioTest::Render(loopback.Device(), 100));
    EXPECT_GT(left + right, 1000.0);
}

TEST(AudioSource, GainAboveOneIsClampedAndDistanceNeverAttenuates)
{
    AudioTest::Rig rig;
    AudioTest::LoopbackContext loopback(12000);
    ASSERT_TRUE(loopback.Valid());
    const std::vector<int16_t> block = SourceTone(1200, 4000);
    auto level = [&](float gain, const glm::vec3& at)
    {
        AudioSource source;
        source.SetGain(gain);
        source.SetPosition(at);
        source.Queue(block.data(), int(block.size() * 2), 12000, AL_FORMAT_MONO16);
        const auto [l, r] =
            AudioTest::ChannelLevels(AudioTest::Render(loopback.Device(), 1000), 400);
        return l + r;
    };
    const double unit = level(1.0f, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_GT(unit, 1000.0);
    EXPECT_NEAR(level(4.0f, glm::vec3(0.0f, 1.0f, 0.0f)), unit, unit * 0.01);
    EXPECT_NEAR(level(0.5f, glm::vec3(0.0f, 1.0f, 0.0f)), unit * 0.5, unit * 0.02);
    EXPECT_NEAR(level(1.0f, glm::vec3(0.0f, 50.0f, 0.0f)), unit, unit * 0.01);
}

TEST(AudioSource, PlacesOnlyWithSpatialAudio)
{
    AudioTest::Rig rig;
    AudioTest::LoopbackContext loopback(12000);
    ASSERT_TRUE(loopback.Valid());
    const std::vector<int16_t> block = SourceTone(1200, 4000);
    // Listening along +y with +z up: +x is to the right.
    const float orientation[6] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    alListenerfv(AL_ORIENTATION, orientation);
    auto levels = [&](bool spatial)
    {
        ConfigManager::SetBoolVariable("useSpatialAudio", spatial);
        AudioSource source;
        source.SetPosition(glm::vec3(2.0f, 0.0f, 0.0f));
        source.SetDirection(glm::vec3(-1.0f, 0.0f, 0.0f));
        source.Queue(block.data(), int(block.size() * 2), 12000, AL_FORMAT_MONO16);
        ALfloat direction[3] = {};
        alGetSourcefv(source.GetSourceName(), AL_DIRECTION, direction);
        EXPECT_EQ(direction[0], -1.0f);
        return AudioTest::ChannelLevels(AudioTest::Render(loopback.Device(), 1000), 400);
    };
    const auto [placedLeft, placedRight] = levels(true);
    EXPECT_LT(placedLeft, placedRight * 0.01);
    const auto [left, right] = levels(false);
    EXPECT_GT(left, 100.0);
    EXPECT_NEAR(left, right, right * 0.01);
}
