#include "configsettings/ConfigManager.h"
#include "narration/NarrationTestRig.h"
#include "support/CommandOutput.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace NarrationRig;

namespace
{
// A version-1 narration: the narrator's voice as messages (a 300 Hz tone), another
// participant's voice and a skybox change each second.
NarrationFile VoiceNarration(int seconds, std::vector<int16_t>& samples)
{
    NarrationFile file;
    file.header.formatVersion = 1;
    file.header.minBuildNumber = 3;
    std::string stream;
    for (int block = 0; block < seconds * 12000 / 1354; ++block)
    {
        const double time = block * 1354.0 / 12000.0;
        std::string voice = Voice(0, time, 0);
        for (int i = 0; i < 1354; ++i)
        {
            const int16_t sample =
                int16_t(8000.0 * std::sin(2.0 * M_PI * 300.0 * (block * 1354 + i) / 12000.0));
            std::memcpy(voice.data() + 20 + 2 * i, &sample, 2);
            samples.push_back(sample);
        }
        stream += Record(time, voice);
        if (block % 9 == 0)
            stream += Record(time, Skybox(block) + Voice(3, time, 5));
    }
    file.narration.recording = Memory(stream);
    file.narration.narrationDurationSeconds = seconds;
    return file;
}

// A file's samples as sox decodes them, 12 kHz mono 16-bit.
std::vector<int16_t> SoxSamples(const fs::path& file)
{
    const fs::path raw = file.string() + ".raw";
    bool ok = false;
    VeTest::CommandOutput("sox '" + file.string() + "' -t raw -r 12000 -c 1 -b 16 -e signed '" +
                              raw.string() + "' 2>&1",
                          &ok);
    const std::string bytes = ok ? LibraryTest::ReadFile(raw) : std::string();
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

double Rms(const std::vector<int16_t>& samples)
{
    double sum = 0.0;
    for (int16_t s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / double(samples.size()));
}
} // namespace

TEST(NarrationConversion, VersionOneBecomesFiveWithItsVoiceAsAnMp3Track)
{
    Fixture rig;
    std::vector<int16_t> samples;
    ASSERT_FALSE(rig.Store("old", VoiceNarration(4, samples)).empty());
    ASSERT_TRUE(rig.player->ConvertNarrationToNewFormat("old"));
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Playing);
    // Nothing steps while the scene still loads.
    rig.services->projectPending = true;
    rig.RunFrames(0.1f, 3);
    EXPECT_TRUE(rig.services->captures.empty());
    rig.services->projectPending = false;
    for (int frame = 0; frame < 20 && rig.player->GetState() != NarrationPlayer::Idle; ++frame)
    {
        rig.player->Update(0.1f);
        rig.services->DeliverCaptures();
    }
    ASSERT_EQ(rig.player->GetState(), NarrationPlayer::Idle);

    const NarrationFile converted = rig.Load("old");
    EXPECT_EQ(converted.header.formatVersion, 5);
    EXPECT_EQ(uint32_t(converted.header.minBuildNumber), 3u);
    std::vector<double> thumbnails;
    for (const auto& [key, picture] : converted.seekThumbnails)
        thumbnails.push_back(key);
    ASSERT_GE(thumbnails.size(), 3u);
    EXPECT_NEAR(thumbnails[0], 0.1, 1e-5);
    EXPECT_NEAR(thumbnails[1], 1.1, 1e-5);
    EXPECT_NEAR(thumbnails[2], 2.1, 1e-5);
    ASSERT_FALSE(converted.narrationIndex.empty());
    EXPECT_NEAR(converted.narrationIndex.begin()->first, 2.1, 1e-5);

    // No slot-0 voice is left in the records; the other voice and the skybox stay.
    const std::string stream = Bytes(converted.narration.recording);
    EXPECT_EQ(stream.find(Voice(0, 0.0, 0).substr(0, 8)), std::string::npos);
    EXPECT_NE(stream.find(Skybox(9)), std::string::npos);
    EXPECT_NE(stream.find(Voice(3, 0.0, 5).substr(0, 8)), std::string::npos);
    EXPECT_FALSE(fs::exists(rig.Music() / "old.mp3"));

    // The track is an MP3 of the voice messages' samples: sox decodes it to the level of
    // the same samples through the same encoder (the codec's own loss at 12 kHz is
    // about 5 % on a tone).
    VeTest::TempDir out;
    LibraryTest::WriteFile(out / "track.mp3", Bytes(converted.audioTrack));
    LibraryTest::WriteFile(
        out / "voice.raw",
        std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2));
    bool ok = false;
    VeTest::CommandOutput("ffmpeg -v error -y -f s16le -ar 12000 -ac 1 -i '" +
                              (out / "voice.raw").string() + "' -c:a libmp3lame -b:a 64k '" +
                              (out / "reference.mp3").string() + "' 2>&1",
                          &ok);
    ASSERT_TRUE(ok);
    const std::vector<int16_t> decoded = SoxSamples(out / "track.mp3");
    const std::vector<int16_t> reference = SoxSamples(out / "reference.mp3");
    ASSERT_GT(decoded.size(), samples.size());
    EXPECT_LT(decoded.size(), samples.size() + 3000);
    // The encoder's delay and padding are silence at the ends: the level is compared inside.
    auto inner = [](const std::vector<int16_t>& all)
    { return std::vector<int16_t>(all.begin() + 3000, all.end() - 3000); };
    EXPECT_NEAR(Rms(inner(decoded)), Rms(inner(reference)), Rms(inner(reference)) * 0.01);
    EXPECT_NEAR(Rms(inner(decoded)), Rms(samples), Rms(samples) * 0.06);
}

TEST(NarrationConversion, PresentationNarrationsGoBackToThePresentationNotTheLibrary)
{
    Fixture rig;
    std::vector<int16_t> samples;
    const NarrationFile old = VoiceNarration(3, samples);
    PresentationFile::Narration narration;
    narration.narrationName = "talk";
    narration.narrationFormatVersion = 1;
    narration.narrationDurationSeconds = 3;
    narration.narrationRecording = old.narration.recording;
    narration.narrationThumbnail = Memory("preview");
    rig.services->presentationState = 2;
    ASSERT_TRUE(rig.player->ConvertPresentationNarrationToNewFormat(narration));
    for (int frame = 0; frame < 20 && rig.player->GetState() != NarrationPlayer::Idle; ++frame)
    {
        rig.player->Update(0.1f);
        rig.services->DeliverCaptures();
    }
    ASSERT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
    EXPECT_TRUE(rig.player->GetRecordingNames().empty());
    ASSERT_EQ(rig.services->presentationNarrations.size(), 1u);
    const PresentationFile::Narration& converted = rig.services->presentationNarrations[0];
    EXPECT_EQ(converted.narrationName, "talk");
    EXPECT_EQ(converted.narrationFormatVersion, 5);
    EXPECT_EQ(converted.narrationDurationSeconds, 3);
    EXPECT_EQ(Bytes(converted.narrationThumbnail), "preview");
    // The voice left the records for an MP3 track; the skybox stays.
    const std::string stream = Bytes(converted.narrationRecording);
    EXPECT_EQ(stream.find(Voice(0, 0.0, 0).substr(0, 8)), std::string::npos);
    EXPECT_NE(stream.find(Skybox(9)), std::string::npos);
    EXPECT_GT(converted.narrationAudioTrack.GetSize(), 1000u);
    ASSERT_GE(converted.seekThumbnails.size(), 3u);
    EXPECT_NEAR(converted.seekThumbnails.begin()->first, 0.1, 1e-5);
    ASSERT_FALSE(converted.narrationIndex.empty());
    EXPECT_NEAR(converted.narrationIndex.begin()->first, 2.1, 1e-5);
    EXPECT_FALSE(fs::exists(rig.Music() / "talk.mp3"));

    // Played as a presentation's narration, its fields are those of a narration file.
    rig.services->presentationState = 1;
    ASSERT_TRUE(rig.player->PlayPresentation(converted));
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Playing);
    EXPECT_EQ(rig.player->GetPlayingNarrationName(), "talk");
    EXPECT_EQ(rig.player->GetNarrationFormatVersion(), 5);
    rig.player->StopPlaying();
}

TEST(NarrationConversion, CurrentNarrationsAreRefused)
{
    Fixture rig;
    const fs::path path = rig.Store("new", SecondsNarration(3));
    const std::string before = LibraryTest::ReadFile(path);
    VeTest::LogCapture log;
    EXPECT_FALSE(rig.player->ConvertNarrationToNewFormat("new"));
    EXPECT_TRUE(log.Contains("Scene 'new' is already in new format."));
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
    EXPECT_EQ(LibraryTest::ReadFile(path), before);
}

TEST(NarrationConversion, VideoFilesTakeTheFirstFreeNumberAndTheModesSize)
{
    Fixture rig;
    ASSERT_FALSE(rig.Store("A", SecondsNarration(3)).empty());
    const fs::path videos = Qe::FileSystem::GetAbsolutePath("", Qe::Location::UserVideos);
    fs::create_directories(videos);
    LibraryTest::WriteFile(videos / "A.mp4", "x");
    LibraryTest::WriteFile(videos / "A2.mp4", "x");
    EXPECT_FALSE(rig.player->RecordVideo()) << "only a playing narration is recorded";
    ASSERT_TRUE(rig.player->Play("A"));
    struct Case
    {
        const char* mode;
        glm::ivec2 size;
    };
    ConfigManager::SetIntVariable("videoCaptureResolution", 2048);
    for (const Case& c : {Case{"Stereo 180", {1024, 2048}}, Case{"Stereo 360", {2048, 2048}},
                          Case{"Mono 360", {4096, 2048}}, Case{"Normal", {3640, 2048}}})
    {
        ConfigManager::SetStringVariable("videoCaptureMode", c.mode);
        ASSERT_TRUE(rig.player->RecordVideo());
        EXPECT_EQ(rig.services->videos.back().size, c.size) << c.mode;
        EXPECT_EQ(fs::path(rig.services->videos.back().path).filename(), "A3") << c.mode;
    }
    // The end of the narration ends the capture.
    rig.services->keyFrameCapturing = true;
    rig.RunFrames(0.5f, 10);
    EXPECT_EQ(rig.services->videoEnds, 1);
    EXPECT_EQ(rig.player->GetState(), NarrationPlayer::Idle);
}
