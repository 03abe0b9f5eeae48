#include "narration/NarrationTestRig.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

using namespace NarrationRig;

namespace
{
// A tone of the seconds given as a 12 kHz mono WAV, made by sox.
std::string ToneWav(const fs::path& folder, double seconds, int frequency = 440)
{
    const fs::path path = folder / ("tone" + std::to_string(frequency) + ".wav");
    bool ok = false;
    VeTest::CommandOutput("sox -n -r 12000 -c 1 -b 16 '" + path.string() + "' synth " +
                              std::to_string(seconds) + " sine " + std::to_string(frequency) +
                              " 2>&1",
                          &ok);
    return ok ? LibraryTest::ReadFile(path) : std::string();
}

double SoxSeconds(const fs::path& path)
{
    bool ok = false;
    const std::string out =
        VeTest::CommandOutput("soxi -D '" + path.string() + "' 2>/dev/null", &ok);
    return ok ? std::stod(out) : -1.0;
}

// The records of a stream: (time, messages).
std::vector<std::pair<double, std::string>> RecordsOf(const Qe::FileHandle& stream)
{
    std::vector<std::pair<double, std::string>> records;
    const std::string bytes = Bytes(stream);
    for (size_t at = 0; at + 12 <= bytes.size();)
    {
        double time = 0.0;
        int32_t size = 0;
        std::memcpy(&time, bytes.data() + at, 8);
        std::memcpy(&size, bytes.data() + at + 8, 4);
        records.emplace_back(time, bytes.substr(at + 12, size_t(size)));
        at += 12 + size_t(size);
    }
    return records;
}
} // namespace

TEST(NarrationEditing, TrimKeepsTheSpanWithEarlierRecordsAtZero)
{
    Fixture rig;
    VeTest::TempDir folder;
    const std::string tone = ToneWav(folder.Path(), 30.0);
    ASSERT_FALSE(tone.empty()) << "sox makes the fixture";
    ASSERT_FALSE(rig.Store("long", SecondsNarration(30, tone)).empty());

    ASSERT_TRUE(rig.player->TrimNarration("long", 10.0f, 20.0f));
    const NarrationFile trimmed = rig.Load("long");
    EXPECT_EQ(trimmed.narration.narrationDurationSeconds, 10);
    EXPECT_EQ(trimmed.header.formatVersion, 5);
    const auto records = RecordsOf(trimmed.narration.recording);
    ASSERT_EQ(records.size(), 21u);
    for (size_t i = 0; i <= 10; ++i)
        EXPECT_EQ(records[i].first, 0.0) << i;
    EXPECT_EQ(records.back().first, 10.0);
    EXPECT_EQ(records.back().second, Skybox(20));
    // Index entries inside the span, moved by the start, their offsets still valid.
    std::vector<double> keys;
    for (const auto& [key, entry] : trimmed.narrationIndex)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<double>{2.0, 5.0, 8.0}));
    EXPECT_EQ(trimmed.seekThumbnails.begin()->first, 0.0);
    EXPECT_EQ(trimmed.seekThumbnails.rbegin()->first, 11.0);

    const fs::path audio = folder / "trimmed.wav";
    LibraryTest::WriteFile(audio, Bytes(trimmed.audioTrack));
    EXPECT_NEAR(SoxSeconds(audio), 10.0, 0.1);
    EXPECT_FALSE(fs::exists(rig.Music() / "long.audio"));
    EXPECT_FALSE(fs::exists(rig.Music() / "long.wav"));
}

TEST(NarrationEditing, TrimRefusalsWriteNothing)
{
    Fixture rig;
    const fs::path path = rig.Store("keep", SecondsNarration(30));
    NarrationFile old = SecondsNarration(5);
    old.header.formatVersion = 3;
    ASSERT_FALSE(rig.Store("old", old).empty());
    const std::string before = LibraryTest::ReadFile(path);
    struct Case
    {
        std::string name;
        float start;
        float end;
        const char* message;
    };
    for (const Case& c :
         {Case{"keep", 10.0f, 10.0f, "Narration must have positive duration. Not trimming."},
          Case{"keep", 40.0f, 50.0f, "Narration must have positive duration. Not trimming."},
          Case{"old", 1.0f, 2.0f, "Narration must be in new format to trim"}})
    {
        VeTest::LogCapture log;
        EXPECT_FALSE(rig.player->TrimNarration(c.name, c.start, c.end));
        EXPECT_TRUE(log.Contains(c.message)) << c.message;
    }
    rig.services->mode = 2;
    VeTest::LogCapture log;
    EXPECT_FALSE(rig.player->TrimNarration("keep", 1.0f, 2.0f));
    EXPECT_TRUE(log.Contains("Narration can only be trimmed when Idle"));
    EXPECT_EQ(LibraryTest::ReadFile(path), before);
}

TEST(NarrationEditing, WholeSpanTrimDropsTheStartEntry)
{
    Fixture rig;
    ASSERT_FALSE(rig.Store("all", SecondsNarration(12)).empty());
    ASSERT_TRUE(rig.player->TrimNarration("all", -5.0f, 1000.0f));
    const NarrationFile all = rig.Load("all");
    EXPECT_EQ(all.narration.narrationDurationSeconds, 12);
    EXPECT_EQ(all.narrationIndex.count(-1.0), 0u);
    EXPECT_EQ(all.narrationIndex.size(), 4u);
    EXPECT_EQ(RecordsOf(all.narration.recording).size(), 13u);
}

TEST(NarrationEditing, ExportNamesTheTrackByItsFormatAndReplaceStoresTheFile)
{
    Fixture rig;
    VeTest::TempDir out;
    ASSERT_FALSE(rig.Store("riff", SecondsNarration(2, "RIFF" + std::string(20, 'x'))).empty());
    ASSERT_FALSE(rig.Store("mp3", SecondsNarration(2, "ID3" + std::string(20, 'y'))).empty());
    rig.player->ExportAudioTrack("riff", out.Path().string());
    rig.player->ExportAudioTrack("mp3", out.Path().string());
    EXPECT_EQ(LibraryTest::ReadFile(out / "riff.wav"), "RIFF" + std::string(20, 'x'));
    EXPECT_EQ(LibraryTest::ReadFile(out / "mp3.mp3"), "ID3" + std::string(20, 'y'));

    LibraryTest::WriteFile(out / "new.bin", "any bytes at all");
    ASSERT_TRUE(rig.player->ReplaceAudioTrack("riff", (out / "new.bin").string()));
    EXPECT_EQ(Bytes(rig.Load("riff").audioTrack), "any bytes at all");

    const fs::path mp3Path = rig.services->library.GetPathFromFilename("mp3.ven");
    const std::string before =
        LibraryTest::ReadFile(Qe::FileSystem::GetAbsolutePath(mp3Path, Qe::Location::ProgramData));
    VeTest::LogCapture log;
    EXPECT_FALSE(rig.player->ReplaceAudioTrack("mp3", (out / "absent.wav").string()));
    EXPECT_TRUE(log.Contains("could not be read"));
    EXPECT_EQ(
        LibraryTest::ReadFile(Qe::FileSystem::GetAbsolutePath(mp3Path, Qe::Location::ProgramData)),
        before);
}

TEST(NarrationEditing, RedubReplacesTheNarratorsVoiceAndKeepsOtherMessages)
{
    Fixture rig;
    NarrationFile file = SecondsNarration(0);
    // The old voice beside a skybox in one record, and a record of voice only.
    file.narration.recording = Memory(Record(0.0, Voice(0, 0.0, 7) + Skybox(3)) +
                                      Record(0.5, Voice(0, 0.5, 7)) + Record(1.0, Skybox(4)));
    ASSERT_FALSE(rig.Store("dub", file).empty());
    ASSERT_TRUE(rig.player->Play("dub"));
    rig.player->SetIsRedubbingAudio(true);
    std::vector<int16_t> voice(1354, 1200);
    rig.player->UpdateAudioBuffer(voice.data(), 2708, 0.01);
    rig.player->Update(0.1f);
    rig.player->UpdateAudioBuffer(voice.data(), 2708, 0.02);
    rig.player->Update(0.5f);
    // A block longer than a message is cut to it.
    std::vector<int16_t> longer(4000, 1200);
    rig.player->UpdateAudioBuffer(longer.data(), 8000, 0.03);
    rig.RunFrames(0.5f, 4);
    ASSERT_EQ(rig.player->GetState(), NarrationPlayer::Idle);

    const auto records = RecordsOf(rig.Load("dub").narration.recording);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].second, Skybox(3)) << "the record keeps its other message, sized to it";
    EXPECT_EQ(records[1].second, Voice(0, 0.0, 1200));
    EXPECT_EQ(records[2].second, Voice(0, 0.5, 1200));
    EXPECT_EQ(records[3].second, Skybox(4));
    EXPECT_EQ(records[4].second, Voice(0, 1.0, 1200));
    EXPECT_FALSE(rig.player->GetIsRedubbingAudio());
}

TEST(NarrationEditing, TrimRemainingKeepsWhatWasPlayed)
{
    Fixture rig;
    ASSERT_FALSE(rig.Store("rest", SecondsNarration(9)).empty());
    ASSERT_TRUE(rig.player->Play("rest"));
    EXPECT_FALSE(rig.player->TrimRemaining());
    rig.RunFrames(0.5f, 7);
    ASSERT_TRUE(rig.player->PausePlaying());
    ASSERT_TRUE(rig.player->TrimRemaining());
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
    const NarrationFile rest = rig.Load("rest");
    EXPECT_EQ(RecordsOf(rest.narration.recording).size(), 4u);
    EXPECT_EQ(rest.narration.narrationDurationSeconds, 3);
    EXPECT_EQ(rig.player->GetAreMenusDirty(), NarrationPlayer::BoolPair(true, true));
}

TEST(NarrationEditing, TheVoicePlaysFromASideFileAtTheNarrationsSpeed)
{
    Fixture rig;
    VeTest::TempDir folder;
    const std::string tone = ToneWav(folder.Path(), 4.0);
    ASSERT_FALSE(tone.empty());
    ASSERT_FALSE(rig.Store("voice", SecondsNarration(4, tone)).empty());
    ASSERT_TRUE(rig.player->Play("voice"));
    const fs::path side = rig.Music() / "voice.audio";
    EXPECT_EQ(LibraryTest::ReadFile(side), tone);
    const AudioPlayer& audio = NarrationPlayerTest::Audio(*rig.player);
    ASSERT_TRUE(audio.IsOpen());
    rig.player->SetNextTimeMultiplier(2.0f);
    EXPECT_FLOAT_EQ(audio.GetTempo(), 2.0f);
    rig.player->ChangePlaybackSpeed(false);
    EXPECT_FLOAT_EQ(audio.GetTempo(), 1.5f);
    const auto magnitudes = rig.player->GetFrameMagnitudesOfPlayingScene();
    EXPECT_EQ(magnitudes.second.size(), 160u) << "25 ms each over four seconds";
    ASSERT_TRUE(rig.player->StopPlaying());
    EXPECT_FALSE(audio.IsOpen());
    EXPECT_FALSE(fs::exists(side)) << "the side file goes with the playback";
}
