#include "generated/support/CSharpCallback.h"
#include "narration/NarrationTestRig.h"
#include "statesync/RecordedStreams.h"

#include <gtest/gtest.h>

using namespace NarrationRig;

namespace
{
int32_t SkyboxOf(const Services& services)
{
    return services.world.Get<int32_t>(StateSync::WorldStateBlock::SkyboxID);
}

glm::mat4 Turn(float angle)
{
    glm::mat4 m(1.0f);
    m[0][0] = std::cos(angle);
    m[0][1] = std::sin(angle);
    m[1][0] = -std::sin(angle);
    m[1][1] = std::cos(angle);
    m[3] = glm::vec4(angle, 0.0f, 1.0f, 1.0f);
    return m;
}
} // namespace

TEST(NarrationPlayback, ReplayEndsWithTheRecordedWorldStateFieldByField)
{
    Fixture rig;
    NarrationFile file = SecondsNarration(0);
    std::string stream;
    for (int i = 0; i < 50; ++i)
        stream +=
            Record(i * 0.1, (i % 7 == 0 ? Skybox(i) : std::string()) + Transform(Turn(i * 0.05f)));
    file.narration.recording = Memory(stream);
    ASSERT_FALSE(rig.Store("scene", file).empty());

    StateSync::WorldState expected;
    expected.Reset();
    ASSERT_TRUE(StateSync::ApplyRecordedStream(Memory(stream), expected).IsOk());

    ASSERT_TRUE(rig.player->Play("scene"));
    EXPECT_EQ(rig.services->announced.back(), NarrationPlayer::Playing);
    EXPECT_TRUE(rig.services->clientPlaying);
    int frames = 0;
    while (rig.player->GetState() == NarrationPlayer::Playing && frames++ < 200)
        rig.player->Update(1.0f / 30.0f);
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
    EXPECT_EQ(std::memcmp(expected.GetFieldData(), rig.services->world.GetFieldData(),
                          StateSync::WorldStateBlock::k_size),
              0);
    EXPECT_EQ(rig.services->announced.back(), NarrationPlayer::Idle);
    EXPECT_FALSE(rig.services->clientPlaying);
}

TEST(NarrationPlayback, ClockAppliesDueRecordsOnlyAndSkipsHitches)
{
    Fixture rig;
    ASSERT_FALSE(rig.Store("clock", SecondsNarration(9)).empty());
    ASSERT_TRUE(rig.player->Play("clock"));
    rig.RunFrames(0.25f, 4);
    EXPECT_EQ(SkyboxOf(*rig.services), 1) << "a record at the clock is applied at once";
    rig.player->Update(0.6f);
    EXPECT_FLOAT_EQ(float(rig.player->GetElapsedSeconds()), 1.0f) << "a hitch does not count";
    rig.player->SetNextTimeMultiplier(2.0f);
    rig.player->Update(0.1f);
    EXPECT_NEAR(rig.player->GetElapsedSeconds(), 1.2, 1e-5);
    ASSERT_TRUE(rig.player->PausePlaying());
    rig.player->Update(1.0f);
    EXPECT_NEAR(rig.player->GetElapsedSeconds(), 1.2, 1e-5);
    ASSERT_TRUE(rig.player->ResumePlaying());
    EXPECT_GT(rig.player->GetPlaybackPercentage(), 0.0f);
    EXPECT_LT(rig.player->GetPlaybackPercentage(), 1.0f);
}

TEST(NarrationPlayback, SeekRestoresTheSnapshotBeforeAndReplaysToTheTime)
{
    Fixture rig;
    ASSERT_FALSE(rig.Store("seek", SecondsNarration(9)).empty());
    ASSERT_TRUE(rig.player->Play("seek"));
    rig.player->Update(0.2f);
    struct Case
    {
        double to;
        int32_t skybox;
    };
    for (const Case c : {Case{2.5, 2}, Case{7.0, 7}, Case{0.4, 0}, Case{-3.0, 0}, Case{3.0, 3}})
    {
        ASSERT_TRUE(rig.player->Seek(c.to)) << c.to;
        EXPECT_EQ(SkyboxOf(*rig.services), c.skybox) << c.to;
        EXPECT_NEAR(rig.player->GetElapsedSeconds(), std::max(c.to, 0.0), 1e-5) << c.to;
    }
    VeTest::LogCapture log;
    ASSERT_TRUE(rig.player->Seek(9.0));
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
    EXPECT_TRUE(log.Contains("Seeking to end of narration. Stopping narration."));
}

TEST(NarrationPlayback, DrawingsComeBackFromVersionFiveSnapshotsOnly)
{
    for (const int version : {3, 4, 5})
    {
        Fixture rig;
        rig.services->hasProject = true;
        NarrationFile file = SecondsNarration(9);
        file.header.formatVersion = uint16_t(version);
        AnnotationRecords::DrawingNode node{};
        node.position = glm::vec3(1.0f, 2.0f, 3.0f);
        file.narrationIndex[3.0].drawingNodes = {{node}};
        ASSERT_FALSE(rig.Store("draw", file).empty()) << version;
        ASSERT_TRUE(rig.player->Play("draw"));
        rig.services->drawingsSet = 0;
        ASSERT_TRUE(rig.player->Seek(4.0));
        if (version == 5)
        {
            ASSERT_EQ(rig.services->drawings.size(), 1u);
            EXPECT_EQ(rig.services->drawings[0][0].position, node.position);
        }
        else
            EXPECT_EQ(rig.services->drawingsSet, 0) << version;
    }
}

TEST(NarrationPlayback, OldVersionsCannotSeek)
{
    Fixture rig;
    NarrationFile file = SecondsNarration(5);
    file.header.formatVersion = 2;
    ASSERT_FALSE(rig.Store("old", file).empty());
    ASSERT_TRUE(rig.player->Play("old"));
    VeTest::LogCapture log;
    EXPECT_FALSE(rig.player->Seek(1.0));
    EXPECT_TRUE(log.Contains("Narration file with version 2 does not support seeking."));
}

TEST(NarrationPlayback, DamagedStreamsStopWithAReasonAndLeaveTheFile)
{
    const std::string good = Record(0.0, Skybox(4));
    auto withSize = [](double time, int32_t size, const std::string& body)
    {
        std::string bytes(12, '\0');
        std::memcpy(bytes.data(), &time, 8);
        std::memcpy(bytes.data() + 8, &size, 4);
        return bytes + body;
    };
    struct Case
    {
        const char* what;
        std::string stream;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"negative size", good + withSize(0.5, -8, Skybox(5)), "negative or runs past"},
        {"huge size", good + withSize(0.5, 1 << 30, Skybox(5)), "negative or runs past"},
        {"unknown code", good + Record(0.5, Message(int32_t(9999), int32_t(1))),
         "unknown state message 9999"},
        {"cut in a record", good + Record(0.5, Skybox(5)).substr(0, 14), "negative or runs past"},
        {"cut in a time stamp", good + std::string(5, '\0'), "inside a time stamp"},
        {"message cut", good + Record(0.5, Skybox(5).substr(0, 6)), "State 225"},
    };
    for (const Case& c : cases)
    {
        Fixture rig;
        NarrationFile file = SecondsNarration(0);
        file.narration.recording = Memory(c.stream);
        const fs::path path = rig.Store("bad", file);
        ASSERT_FALSE(path.empty()) << c.what;
        const std::string before = LibraryTest::ReadFile(path);
        VeTest::LogCapture log;
        ASSERT_TRUE(rig.player->Play("bad")) << c.what;
        rig.RunFrames(0.1f, 12);
        EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle) << c.what;
        EXPECT_NE(rig.player->GetLastPlaybackFault().find(c.reason), std::string::npos)
            << c.what << ": " << rig.player->GetLastPlaybackFault();
        EXPECT_EQ(SkyboxOf(*rig.services), 4) << c.what;
        EXPECT_EQ(LibraryTest::ReadFile(path), before) << c.what;
    }
}

TEST(NarrationPlayback, ConnectedRecordsGoToTheRelayNeverTheLocalState)
{
    Fixture rig;
    NarrationFile file = SecondsNarration(0);
    // A record of 200 small messages and a voice message too large for one datagram.
    std::string small;
    for (int i = 0; i < 200; ++i)
        small += Skybox(i);
    const std::string voice = Voice(0, 0.1, 900);
    ASSERT_GT(34 + voice.size(), 1400u);
    file.narration.recording = Memory(Record(0.0, Skybox(6)) +
                                      Record(0.1, small.substr(0, 80) + voice + small.substr(80)));
    ASSERT_FALSE(rig.Store("relay", file).empty());
    ASSERT_TRUE(rig.player->Play("relay"));
    rig.services->mode = 2;
    // The session plays the narration too.
    rig.services->world.Set<uint8_t>(StateSync::WorldStateBlock::NarrationState, 2);
    const int32_t before = SkyboxOf(*rig.services);
    rig.RunFrames(0.1f, 3);
    EXPECT_EQ(SkyboxOf(*rig.services), before);
    ASSERT_GE(rig.services->packets.size(), 3u);
    const std::vector<char>& packet = rig.services->packets[0];
    // The header and exactly the record: no padding the session would read as messages.
    EXPECT_EQ(packet.size(), 34u + Skybox(6).size());
    EXPECT_EQ(std::string(packet.data(), 4), "ve01");
    EXPECT_EQ(uint8_t(packet[16]), 104);
    EXPECT_EQ(std::string(packet.data() + 34, 8), Skybox(6));
    // The large record: every message once, in order, the voice message as a group of its
    // own and the small ones in datagrams that fit.
    std::string relayed;
    for (size_t i = 1; i < rig.services->packets.size(); ++i)
    {
        const std::vector<char>& p = rig.services->packets[i];
        EXPECT_LE(p.size(), 1400u);
        EXPECT_EQ(uint8_t(p[16]), 104);
        EXPECT_EQ((p.size() - 34) % 8, 0u) << "whole messages only";
        relayed.append(p.data() + 34, p.size() - 34);
    }
    EXPECT_EQ(relayed, small);
    ASSERT_EQ(rig.services->fragments.size(), 1u);
    EXPECT_EQ(rig.services->fragments[0], voice);
}

TEST(NarrationPlayback, SpeedStepsThroughTheTableAndFollowsTheAudio)
{
    Fixture rig;
    int calls = 0;
    struct Counter : CSharpCallback
    {
        int* count;
        explicit Counter(int* c) : count(c) {}
        void PerformVoidCallback() override { ++*count; }
    } counter(&calls);
    rig.player->SetPlaybackSpeedCallback(&counter);
    for (int i = 0; i < 5; ++i)
        rig.player->ChangePlaybackSpeed(true);
    EXPECT_EQ(NarrationPlayerTest::Multiplier(*rig.player), 2.0f);
    EXPECT_EQ(calls, 3) << "2.0 is the last step";
    rig.player->SetNextTimeMultiplier(3.0f);
    EXPECT_EQ(NarrationPlayerTest::SpeedIndex(*rig.player), 5);
    EXPECT_EQ(rig.player->GetNextTimeMultiplier(), 3.0f);
    rig.player->ChangePlaybackSpeed(false);
    EXPECT_EQ(rig.player->GetNextTimeMultiplier(), 1.5f);
    for (int i = 0; i < 6; ++i)
        rig.player->ChangePlaybackSpeed(false);
    EXPECT_EQ(rig.player->GetNextTimeMultiplier(), 0.5f);
    const int before = calls;
    rig.player->ChangePlaybackSpeed(false);
    EXPECT_EQ(calls, before);
    EXPECT_EQ(rig.services->speedLabels, calls);

    ASSERT_FALSE(rig.Store("fast", SecondsNarration(9)).empty());
    ASSERT_TRUE(rig.player->Play("fast"));
    rig.player->SetNextTimeMultiplier(1.5f);
    rig.player->SetFastForwardPressed(true);
    rig.player->Update(0.1f);
    EXPECT_EQ(rig.player->GetNextTimeMultiplier(), 1.0f);
    EXPECT_EQ(NarrationPlayerTest::SpeedIndex(*rig.player), 4) << "the index stays";
    rig.player->SetPlaybackSpeedCallback(nullptr);
}
