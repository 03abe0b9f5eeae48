#include "narration/NarrationTestRig.h"

#include <gtest/gtest.h>

using namespace NarrationRig;

TEST(NarrationPlayerState, RefusedCallsSayWhyAndChangeNothing)
{
    Fixture rig;
    struct Case
    {
        const char* message;
        std::function<bool(NarrationPlayer&)> call;
    };
    const std::vector<Case> cases = {
        {"Must be playing to pause. Not pausing.",
         [](NarrationPlayer& p) { return p.PausePlaying(); }},
        {"Must be paused to resume. Not resuming.",
         [](NarrationPlayer& p) { return p.ResumePlaying(); }},
        {"NarrationPlayer is in wrong state to stop playing.",
         [](NarrationPlayer& p) { return p.StopPlaying(); }},
        {"Narration is not in correct state for seeking.",
         [](NarrationPlayer& p) { return p.Seek(1.0); }},
        {"NarrationPlayer is in wrong state to stop recording.",
         [](NarrationPlayer& p) { return p.StopRecording(); }},
        {"Must be paused to trim narration. Not trimming.",
         [](NarrationPlayer& p) { return p.TrimRemaining(); }},
        {"Recording named 'absent' not found. Not playing.",
         [](NarrationPlayer& p) { return p.Play("absent"); }},
        {"Narration could not be trimmed because it doesn't exist.",
         [](NarrationPlayer& p) { return p.TrimNarration("absent", 0, 1); }},
        {"Corrupted scene file.",
         [](NarrationPlayer& p) { return p.ConvertNarrationToNewFormat("absent"); }},
    };
    for (const Case& c : cases)
    {
        VeTest::LogCapture log;
        EXPECT_FALSE(c.call(*rig.player)) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle) << c.message;
    }
    // The narration menu is left even when the stop is refused.
    EXPECT_FALSE(rig.services->menuStates.empty());
    EXPECT_EQ(rig.services->menuStates.back(), 0);
}

TEST(NarrationPlayerState, ReadsAnswerNeutrallyOutsidePlayback)
{
    Fixture rig;
    EXPECT_EQ(rig.player->GetNarrationFormatVersion(), -1);
    EXPECT_EQ(rig.player->GetPlaybackPercentage(), 0.0f);
    EXPECT_FALSE(rig.player->InterfacesShouldHide());
    {
        VeTest::LogCapture log;
        EXPECT_EQ(NarrationPlayer::GetTrueRecordingDuration(Qe::FileHandle()), -1.0f);
        EXPECT_TRUE(log.Contains("Invalid narration file"));
    }
    {
        VeTest::LogCapture log;
        const NarrationFile file = rig.player->ReadNarrationFile("missing");
        EXPECT_FALSE(file.narration.recording.Valid());
        EXPECT_TRUE(log.Contains("Narration Library does not contain file 'missing.ven'"));
    }
    EXPECT_EQ(NarrationPlayer::GetSerializedSize(std::string("abc")), 7u);
    EXPECT_EQ(NarrationPlayer::GetSerializedSize(std::vector<std::string>{"a", "bc"}),
              4u + 5u + 6u);
    EXPECT_EQ(NarrationPlayer::GetPlaybackSpeeds(),
              (std::vector<float>{0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f}));
    EXPECT_EQ(NarrationPlayer::GetTimeStampFilename().size(), 19u);
}

TEST(NarrationPlayerState, LibraryReadsOfAStoredNarration)
{
    Fixture rig;
    NarrationFile file = SecondsNarration(6);
    file.projectNames = {"cells"};
    file.supplementaryFilePaths = {"slide.png"};
    ASSERT_FALSE(rig.Store("walk", file).empty());
    EXPECT_EQ(rig.player->GetRecordingNames(), std::vector<std::string>{"walk"});
    EXPECT_EQ(rig.player->GetRecordingDurationInt("walk"), 6);
    EXPECT_EQ(rig.player->GetRecordingRequiredProjects("walk"), std::vector<std::string>{"cells"});
    EXPECT_EQ(rig.player->GetRecordingRequiredSupplementalFiles("walk"),
              std::vector<std::string>{"slide.png"});
    EXPECT_FLOAT_EQ(rig.player->GetTrueRecordingDuration("walk"), 6.0f);

    ASSERT_TRUE(rig.player->Play("walk"));
    EXPECT_EQ(rig.player->GetNarrationFormatVersion(), 5);
    // The first thumbnail whose key is not below the time; none after the last.
    EXPECT_EQ(rig.player->GetSeekThumbnail(2.5).GetData()[0], 3);
    EXPECT_EQ(rig.player->GetSeekThumbnail(0.0).GetData()[0], 0);
    EXPECT_EQ(rig.player->GetSeekThumbnail(6.5).GetSize(), glm::ivec3(0));
}

TEST(NarrationPlayerState, ModeChangeDirtiesMenusOnceAndTheSessionStateRules)
{
    Fixture rig;
    rig.player->Update(0.01f);
    rig.player->SetAreMenusDirty({false, false});
    rig.services->mode = 2;
    rig.services->world.Set<uint8_t>(StateSync::WorldStateBlock::NarrationState, 2);
    rig.player->Update(0.01f);
    EXPECT_EQ(rig.player->GetAreMenusDirty(), NarrationPlayer::BoolPair(true, true));
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Playing);
    rig.player->SetAreMenusDirty({false, false});
    rig.player->Update(0.01f);
    EXPECT_EQ(rig.player->GetAreMenusDirty(), NarrationPlayer::BoolPair(false, false));
    // The session ends its narration: the menu is left.
    rig.services->menuStates.clear();
    rig.services->world.Set<uint8_t>(StateSync::WorldStateBlock::NarrationState, 0);
    rig.player->Update(0.01f);
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
    ASSERT_FALSE(rig.services->menuStates.empty());
    EXPECT_EQ(rig.services->menuStates.front(), 0);
}

TEST(NarrationPlayerState, SpinTurnsTheProjectHalfARadianPerSecondAboutItsPosition)
{
    Fixture rig;
    glm::mat4 start(1.0f);
    start[3] = glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    rig.services->world.Set(StateSync::WorldStateBlock::ProjectTransformation, start);
    rig.services->world.Set(StateSync::WorldStateBlock::SpinData, true);
    rig.player->Update(0.5f);
    const glm::mat4 turned =
        rig.services->world.Get<glm::mat4>(StateSync::WorldStateBlock::ProjectTransformation);
    EXPECT_NEAR(turned[0][0], std::cos(-0.25f), 1e-5f);
    EXPECT_NEAR(turned[0][1], std::sin(-0.25f), 1e-5f);
    EXPECT_EQ(glm::vec3(turned[3]), glm::vec3(1.0f, 2.0f, 3.0f));
    ASSERT_EQ(rig.services->sharedTransforms.size(), 1u);
}

TEST(NarrationPlayerState, InterfacesHideForTheFirstTwoFramesOfARecording)
{
    Fixture rig;
    rig.player->RecordWithCountdown("hide");
    rig.player->Update(3.0f);
    ASSERT_EQ(rig.player->GetState(), NarrationPlayer::Recording);
    EXPECT_TRUE(rig.player->InterfacesShouldHide());
    rig.player->Update(0.01f);
    EXPECT_TRUE(rig.player->InterfacesShouldHide());
    rig.player->Update(0.01f);
    EXPECT_FALSE(rig.player->InterfacesShouldHide());
    EXPECT_EQ(NarrationPlayerTest::HideFrames(*rig.player), 0);
    rig.player->StopRecording();
    rig.player->DiscardRecording();
}
