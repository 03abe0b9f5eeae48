// The microphone's blocks handed to a client outside a session: the loudness mean of each
// block (over the samples given, rounded toward zero) and slot 0's frame, which keeps the
// samples as they are (the wire copy is scrambled; the update-method tests check it).
#include "multiplayer/MultiplayerClient.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using B = StateSync::WorldStateBlock;

struct MeanCase
{
    const char* what;
    std::vector<int16_t> samples;
    int32_t mean;
};

std::vector<int16_t> Alternating(size_t count, int16_t value)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = i % 2 ? int16_t(-value) : value;
    return samples;
}

std::vector<int16_t> ZerosWithOne(size_t count, int16_t value)
{
    std::vector<int16_t> samples(count, 0);
    samples[count / 2] = value;
    return samples;
}

TEST(SessionAudio, TheMeanIsTheBlocksLoudnessAndSlotZeroKeepsTheSamples)
{
    const std::vector<MeanCase> cases = {
        {"alternating 100 and -100", Alternating(1354, 100), 100},
        {"zeros and one 1,353", ZerosWithOne(1354, 1353), 0},
        {"zeros and one 1,354", ZerosWithOne(1354, 1354), 1},
        {"the extremes", Alternating(1354, -32768), 32768},
        {"a short block: the mean of what was given", Alternating(100, 50), 50},
        {"a longer block: the first 1,354 samples",
         []
         {
             std::vector<int16_t> s(1356, 10);
             s[1354] = s[1355] = 30000;
             return s;
         }(),
         10},
    };
    StateSync::WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    for (const MeanCase& c : cases)
    {
        client.UpdateAudioBuffer(c.samples.data(), int(c.samples.size() * 2), 2.5);
        EXPECT_EQ(world.Get<int32_t>(B::UserAudioBufferMeans), c.mean) << c.what;
        // Slot 0's frame: the samples, zero-padded to the frame, and the time behind them.
        const char* frame = world.m_audio.GetPointer();
        const size_t given = std::min<size_t>(c.samples.size() * 2, 2708);
        EXPECT_EQ(std::memcmp(frame, c.samples.data(), given), 0) << c.what;
        for (size_t i = given; i < 2708; ++i)
            ASSERT_EQ(frame[i], 0) << c.what << " at " << i;
        double time = 0;
        std::memcpy(&time, frame + 2712, sizeof time);
        EXPECT_EQ(time, 2.5) << c.what;
    }
}

TEST(SessionAudio, AMutedClientKeepsTheMeanButStoresSilence)
{
    StateSync::WorldState world;
    world.Reset();
    MultiplayerClient client(&world);
    client.SetIsMuted(true);
    const std::vector<int16_t> samples = Alternating(1354, 700);
    client.UpdateAudioBuffer(samples.data(), 2708, 1.0);
    EXPECT_EQ(world.Get<int32_t>(B::UserAudioBufferMeans), 700);
    const char* frame = world.m_audio.GetPointer();
    for (size_t i = 0; i < 2708; ++i)
        ASSERT_EQ(frame[i], 0) << i;
}
} // namespace
