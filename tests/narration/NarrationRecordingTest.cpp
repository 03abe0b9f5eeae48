#include "narration/NarrationTestRig.h"

#include <gtest/gtest.h>

using namespace NarrationRig;

namespace
{
// A short RIFF file standing for the microphone's recording.
const std::string k_microphoneWav = std::string("RIFF") + std::string(40, '\x01');

// Records name for the seconds given at 10 frames a second, the session client writing a
// skybox record each second (as its recording mode does); the last skybox written.
int RecordSeconds(Fixture& rig, const std::string& name, int seconds)
{
    rig.services->microphoneWav = k_microphoneWav;
    rig.player->RecordWithCountdown(name);
    rig.RunFrames(0.25f, 12);
    int skybox = 0;
    for (int frame = 1; frame <= seconds * 10; ++frame)
    {
        rig.services->clientTime = frame * 0.1;
        rig.player->Update(0.1f);
        rig.services->DeliverCaptures();
        if (frame % 10 == 0)
        {
            skybox = frame / 10;
            const std::string record = Record(frame * 0.1, Skybox(skybox));
            rig.services->clientStream.Seek(rig.services->clientStream.GetSize());
            rig.services->clientStream.Write(record.data(), record.size());
        }
    }
    return skybox;
}
} // namespace

TEST(NarrationRecording, CountdownShowsEachNumberOnceThenRecords)
{
    Fixture rig;
    rig.player->RecordWithCountdown("count");
    rig.player->RecordWithCountdown("other"); // ignored during the countdown
    for (int frame = 0; frame < 11; ++frame)
        rig.player->Update(0.25f);
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
    rig.player->Update(0.25f);
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Recording);
    std::vector<std::string> shown;
    for (const Services::HudText& text : rig.services->hud)
        shown.push_back(text.text);
    EXPECT_EQ(shown, (std::vector<std::string>{" 3 ", " 2 ", " 1 "}));
    EXPECT_EQ(rig.player->GetCurrentRecordingName(), "count");
    EXPECT_EQ(rig.services->mode, 3);
    EXPECT_EQ(rig.services->initialPublished, 1);
    rig.player->StopRecording();
    rig.player->DiscardRecording();
}

TEST(NarrationRecording, SavedNarrationHoldsStreamIndexThumbnailsPreviewAndVoice)
{
    Fixture rig;
    RecordSeconds(rig, "walk", 5);
    const auto& index = NarrationPlayerTest::IndexEntries(*rig.player);
    ASSERT_EQ(index.size(), 2u);
    EXPECT_EQ(index.begin()->first, -1.0);
    EXPECT_EQ(index.begin()->second.fileOffset, 0u);
    EXPECT_NEAR(std::next(index.begin())->first, 3.0, 0.11);
    // The snapshot is a copy: later changes of the live state leave it alone.
    rig.services->world.Set<int32_t>(StateSync::WorldStateBlock::SkyboxID, 99);
    EXPECT_NE(
        std::next(index.begin())->second.state.Get<int32_t>(StateSync::WorldStateBlock::SkyboxID),
        99);

    ASSERT_TRUE(rig.player->StopRecording());
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::AwaitingSave);
    EXPECT_EQ(rig.services->promptTitle, "Save narration?");
    EXPECT_EQ(rig.services->annotationReloads, 1);
    // Playing over an unsaved recording is refused.
    {
        VeTest::LogCapture log;
        EXPECT_FALSE(rig.player->Play("walk"));
        EXPECT_TRUE(log.Contains("wrong state"));
    }
    ASSERT_TRUE(rig.services->onSave);
    rig.services->onSave();
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
    EXPECT_EQ(rig.player->GetHidePrompt(), NarrationPlayer::BoolPair(true, true));
    EXPECT_EQ(rig.player->GetNameHighlightedInToolMenus(), "walk");
    EXPECT_EQ(rig.services->announced.back(), 0);
    ASSERT_EQ(rig.services->uploads.size(), 1u);

    const fs::path file = rig.ProgramData() / "narration" / "walk.ven";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(NarrationLibrary::GetNarrationFormatVersion(
                  rig.services->library.GetPathFromFilename("walk.ven")),
              5);
    const NarrationFile saved = rig.Load("walk");
    EXPECT_EQ(uint32_t(saved.header.minBuildNumber), 77u);
    EXPECT_EQ(saved.narration.narrationDurationSeconds, 5);
    EXPECT_EQ(Bytes(saved.audioTrack), k_microphoneWav);
    EXPECT_FALSE(fs::exists(rig.services->microphonePath + ".wav")) << "saving removes the wav";
    ASSERT_EQ(saved.narrationIndex.size(), 2u);
    EXPECT_EQ(saved.narrationIndex.begin()->first, -1.0);
    EXPECT_GE(saved.seekThumbnails.size(), 4u);
    EXPECT_LE(saved.seekThumbnails.size(), 5u);
    for (const auto& [key, picture] : saved.seekThumbnails)
        EXPECT_EQ(picture.GetSize(), glm::ivec3(160, 90, 1)) << key;
    EXPECT_GT(saved.preview.GetSize(), 160u * 90u * 3u);
    EXPECT_NEAR(NarrationPlayer::GetTrueRecordingDuration(saved.narration.recording), 5.0f, 1e-4f);
}

TEST(NarrationRecording, WithoutItsWavTheNarrationIsSavedSilentAndSaysSo)
{
    Fixture rig;
    RecordSeconds(rig, "quiet", 1);
    rig.services->microphoneWav.clear();
    fs::remove(rig.services->microphonePath + ".wav");
    ASSERT_TRUE(rig.player->StopRecording());
    VeTest::LogCapture log;
    rig.player->SaveRecording();
    EXPECT_TRUE(log.Contains("saved without audio")) << log.Text();
    EXPECT_EQ(rig.Load("quiet").audioTrack.GetSize(), 0u);
}

TEST(NarrationRecording, SaveOutsideAwaitingSaveWritesNothing)
{
    Fixture rig;
    VeTest::LogCapture log;
    rig.player->SaveRecording();
    EXPECT_TRUE(log.Contains("no recording to save"));
    EXPECT_TRUE(rig.player->GetRecordingNames().empty());
}

TEST(NarrationRecording, CancelAndDiscardKeepTheMicrophoneFile)
{
    for (const bool cancel : {true, false})
    {
        Fixture rig;
        RecordSeconds(rig, "gone", 1);
        ASSERT_TRUE(rig.player->StopRecording());
        if (cancel)
            rig.services->onCancel();
        else
            rig.player->DiscardRecording();
        EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
        EXPECT_EQ(rig.player->GetHidePrompt(), NarrationPlayer::BoolPair(cancel, cancel));
        EXPECT_TRUE(fs::exists(rig.services->microphonePath + ".wav"));
        EXPECT_TRUE(rig.player->GetRecordingNames().empty());
    }
}

TEST(NarrationRecording, NoRecordingInsideASession)
{
    Fixture rig;
    rig.services->mode = 2;
    VeTest::LogCapture log;
    rig.player->RecordWithCountdown("session");
    rig.RunFrames(0.5f, 8);
    EXPECT_TRUE(log.Contains("while connected"));
    EXPECT_NE(rig.player->GetState(), NarrationPlayer::Recording);
    EXPECT_TRUE(rig.services->microphonePath.empty());
}

TEST(NarrationRecording, SupplementalFilesAreKeptOnceAndEmptyPathsIgnored)
{
    Fixture rig;
    RecordSeconds(rig, "slides", 1);
    rig.player->RequireSupplementalFile("");
    rig.player->RequireSupplementalFile("a.png");
    rig.player->RequireSupplementalFile("a.png");
    rig.player->StopRecording();
    rig.services->onSave();
    EXPECT_EQ(rig.player->GetRecordingRequiredSupplementalFiles("slides"),
              std::vector<std::string>{"a.png"});
}

TEST(NarrationRecording, NamesBecomeFileNamesWithoutSeparators)
{
    Fixture rig;
    RecordSeconds(rig, "../up/and:out", 1);
    EXPECT_EQ(rig.services->microphonePath.find(".."), std::string::npos);
    EXPECT_EQ(fs::path(rig.services->microphonePath).filename(), "___up_and_out");
    rig.player->StopRecording();
    rig.player->DiscardRecording();
}
