// Recorded message streams: records applied in order, a damaged message dropping only the
// rest of its record, and the local participant's voice frames gathered from them.
#include "statesync/RecordedStreams.h"
#include "WorldStateTestSupport.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "statesync/IStateProcessor.h"
#include "statesync/WorldState.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
using StateSync::WorldState;
using StateSync::WorldStateBlock;
using WorldStateTest::Bytes;
using WorldStateTest::Writer;

Qe::FileHandle OwnedStream(const Bytes& bytes)
{
    auto file = std::make_unique<MemoryFileAppenable>();
    file->Write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    file->Seek(0);
    return Qe::FileHandle(std::move(file), "");
}

Writer& AddRecord(Writer& recording, double time, const Bytes& messages)
{
    recording.Put<double>(time).Put<int32_t>(int32_t(messages.size()));
    return recording.Raw(messages);
}

Bytes Skybox(int32_t value)
{
    return Writer().Put<int32_t>(IStateProcessor::SkyboxID).Put<int32_t>(value).bytes;
}

Bytes Voice(int32_t slot, double time, const Bytes& samples)
{
    return Writer()
        .Put<int32_t>(IStateProcessor::UserAudioBuffer)
        .Put<int32_t>(slot)
        .Put<double>(time)
        .Put<int32_t>(int32_t(samples.size()))
        .Raw(samples)
        .bytes;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}
} // namespace

TEST(RecordedStreams, DamagedMessagesDropOnlyTheRestOfTheirRecord)
{
    Writer recording;
    AddRecord(recording, 0.5, Skybox(1));
    // An unknown code: the rest of this record cannot be decoded and is dropped.
    AddRecord(recording, 0.6, Join({Writer().Put<int32_t>(999).bytes, Skybox(2)}));
    AddRecord(recording, std::numeric_limits<double>::quiet_NaN(), Skybox(3));
    AddRecord(recording, 0.7,
              Join({Writer().Put<int32_t>(IStateProcessor::FrameHz).Put<uint8_t>(24).bytes}));
    WorldState state;
    state.Reset();
    const Ve::Status status = StateSync::ApplyRecordedStream(OwnedStream(recording.bytes), state);
    EXPECT_FALSE(status);
    EXPECT_NE(status.Reason().find("Unknown state processor type 999"), std::string::npos);
    EXPECT_EQ(state.Get<int32_t>(WorldStateBlock::SkyboxID), 1);
    EXPECT_EQ(state.Get<uint8_t>(WorldStateBlock::FrameHz), 24);

    // A sound recording applies whole.
    Writer sound;
    AddRecord(sound, 0.1, Join({Skybox(5), Skybox(6)}));
    EXPECT_TRUE(StateSync::ApplyRecordedStream(OwnedStream(sound.bytes), state).IsOk());
    EXPECT_EQ(state.Get<int32_t>(WorldStateBlock::SkyboxID), 6);
}

TEST(RecordedStreams, RecordLengthsBeyondTheStreamStopTheWalk)
{
    for (int32_t length : {-1, 100, 0x7FFFFFFF})
    {
        Writer recording;
        AddRecord(recording, 0.5, Skybox(4));
        recording.Put<double>(1.0).Put<int32_t>(length).Raw(Skybox(9));
        WorldState state;
        state.Reset();
        EXPECT_FALSE(StateSync::ApplyRecordedStream(OwnedStream(recording.bytes), state));
        EXPECT_EQ(state.Get<int32_t>(WorldStateBlock::SkyboxID), 4) << length;
    }
    Writer cutHeader;
    AddRecord(cutHeader, 0.5, Skybox(4)).Put<double>(1.0);
    WorldState state;
    state.Reset();
    EXPECT_FALSE(StateSync::ApplyRecordedStream(OwnedStream(cutHeader.bytes), state));
}

TEST(RecordedStreams, GathersTheLocalVoiceAndStepsOverEverythingElse)
{
    Writer first;
    AddRecord(first, 0.1,
              Join({Skybox(1), Voice(0, 1.5, Bytes{1, 0, 2, 0}), Voice(3, 1.6, Bytes(8, 1))}));
    AddRecord(first, 0.2, Voice(0, 1.7, Bytes(2708, 3)));
    // Longer than a frame: read past and left out.
    AddRecord(first, 0.3, Join({Voice(0, 1.8, Bytes(2710, 4)), Voice(0, 1.9, Bytes{5, 0})}));
    Writer second;
    AddRecord(second, 0.1, Voice(0, 2.5, Bytes{6, 0}));
    const StateSync::RecordedAudio audio =
        StateSync::CollectRecordedAudio({OwnedStream(first.bytes), OwnedStream(second.bytes)});
    // The frame longer than one is the only fault: read past, the rest kept.
    EXPECT_NE(audio.fault.Reason().find("longer than 2708"), std::string::npos);
    const std::vector<StateSync::RecordedAudioFrame>* frames = &audio.frames;
    ASSERT_EQ(frames->size(), 4u);
    EXPECT_EQ((*frames)[0].timestamp, 1.5);
    EXPECT_EQ((*frames)[0].samples[0], 1);
    EXPECT_EQ((*frames)[0].samples[1], 2);
    EXPECT_EQ((*frames)[0].samples[2], 0);
    EXPECT_EQ((*frames)[1].samples[1353], 0x0303);
    EXPECT_EQ((*frames)[2].timestamp, 1.9);
    EXPECT_EQ((*frames)[3].samples[0], 6);

    Writer others;
    AddRecord(others, 0.1, Join({Voice(1, 1.0, Bytes(4, 1)), Voice(31, 1.0, Bytes(4, 1))}));
    const StateSync::RecordedAudio none =
        StateSync::CollectRecordedAudio({OwnedStream(others.bytes)});
    EXPECT_TRUE(none.fault.IsOk());
    EXPECT_TRUE(none.frames.empty());
}
