#include "configsettings/ConfigManager.h"
#include "presentations/PresentationTestRig.h"
#include "statesync/IStateProcessor.h"

#include <gtest/gtest.h>

using namespace PresentationRig;

namespace
{

// Narrations of 10.4 s and 20 s with a module between them; thumbnails of the second start
// at value 100.
void StoreTimeline(Fixture& rig, uint16_t version = 5)
{
    rig.Store(Presentation("Timeline", version,
                           {TimedNarration("first", 10.4), TimedNarration("second", 20.0, 100)},
                           {Module("between")}, {N, L, N}));
}

// The bytes of a message that names the project opened (its string field).
std::string OpenedProject(const std::string& name)
{
    std::string bytes(4, '\0');
    const int32_t code = IStateProcessor::OpenedProject;
    std::memcpy(bytes.data(), &code, 4);
    const int32_t length = int32_t(name.size());
    bytes.append(reinterpret_cast<const char*>(&length), 4);
    return bytes + name;
}
} // namespace

TEST(PresentationTimeline, SeekingFindsTheNarrationAndStopsPastTheEnd)
{
    Fixture rig;
    StoreTimeline(rig);
    ASSERT_TRUE(rig.manager->PlayPresentation("Timeline"));
    const std::vector<float> durations = rig.manager->GetCurrentPresentationNarrationDurations();
    ASSERT_EQ(durations.size(), 2u);
    EXPECT_FLOAT_EQ(rig.manager->GetCurrentPlayingPresentationDuration(), 30.4f);
    EXPECT_TRUE(rig.manager->GetIsSeekEnabled());

    EXPECT_TRUE(rig.manager->Seek(15.0));
    EXPECT_EQ(rig.narration.player->GetPlayingNarrationName(), "second");
    EXPECT_EQ(rig.manager->GetPresentationIndex(), 2);
    EXPECT_NEAR(rig.narration.player->GetElapsedSeconds(), 4.6, 1e-4);
    EXPECT_NEAR(rig.manager->GetElapsedSeconds(), 15.0, 1e-4);

    EXPECT_TRUE(rig.manager->Seek(30.4));
    EXPECT_EQ(rig.manager->GetState(), PresentationManager::Idle);
    EXPECT_EQ(rig.narration.player->GetState(), NarrationPlayer::Idle);
    VeTest::LogCapture log;
    EXPECT_FALSE(rig.manager->Seek(1.0));
    EXPECT_TRUE(log.Contains("Presentation is not in correct state for seeking."));
}

TEST(PresentationTimeline, OldFormatsCannotSeek)
{
    Fixture rig;
    StoreTimeline(rig, 3);
    ASSERT_TRUE(rig.manager->PlayPresentation("Timeline"));
    VeTest::LogCapture log;
    EXPECT_FALSE(rig.manager->Seek(15.0));
    EXPECT_TRUE(log.Contains("Narration file with version 3 does not support seeking."));
    EXPECT_EQ(rig.narration.player->GetPlayingNarrationName(), "first");
}

TEST(PresentationTimeline, SeekThumbnailsWalkWholeSeconds)
{
    Fixture rig;
    StoreTimeline(rig);
    ASSERT_TRUE(rig.manager->PlayPresentation("Timeline"));
    struct Case
    {
        float seconds;
        int value; // -1: no picture
    };
    // 10.2 lies past the first narration's whole 10 s: the second's first thumbnail.
    for (const Case& c : {Case{0.5f, 1}, Case{10.2f, 100}, Case{12.0f, 102}, Case{40.0f, -1}})
    {
        const Raster picture = rig.manager->GetSeekThumbnail(c.seconds);
        if (c.value < 0)
            EXPECT_EQ(picture.GetData(), nullptr) << c.seconds;
        else
        {
            ASSERT_NE(picture.GetData(), nullptr) << c.seconds;
            EXPECT_EQ(picture.GetData()[0], c.value) << c.seconds;
        }
    }
}

TEST(PresentationTimeline, AMovieIsNumberedAfterTheFilesThereAndSizedByTheSettings)
{
    Fixture rig;
    const fs::path videos = Qe::FileSystem::GetAbsolutePath("", Qe::Location::UserVideos);
    fs::create_directories(videos);
    LibraryTest::WriteFile(videos / "Tour.mp4", "x");
    LibraryTest::WriteFile(videos / "Tour2.mp4", "x");
    rig.manager->RecordVideo("Tour");
    ASSERT_EQ(rig.services.videos.size(), 1u);
    EXPECT_EQ(rig.services.videos[0].path, (videos / "Tour3").string());
    EXPECT_EQ(rig.services.videos[0].width,
              16 * ConfigManager::GetIntVariable("videoCaptureResolution") / 9);
    // A name that would leave the folder stays inside it.
    rig.manager->RecordVideo("../up");
    EXPECT_EQ(rig.services.videos[1].path, (videos / "___up").string());

    struct Case
    {
        const char* mode;
        int width;
        int height;
    };
    for (const Case& c : {Case{"Normal", 1920, 1080}, Case{"Stereo 180", 540, 1080},
                          Case{"Mono 360", 2160, 1080}, Case{"Stereo 360", 1080, 1080}})
        EXPECT_EQ(PresentationManager::VideoFrameSize(1080, c.mode),
                  std::make_pair(c.width, c.height))
            << c.mode;
}

TEST(PresentationTimeline, MissingProjectsAreNamedByTheirHash)
{
    Fixture rig;
    PresentationFile file = Presentation("Needs", 5, {TimedNarration("n", 1.0)});
    file.projects = {{"Brain", "h1", ""}, {"Heart", "h2", ""}};
    rig.Store(file);
    rig.services.knownHashes = {"h1"};
    EXPECT_EQ(rig.manager->CheckProjects("Needs.vep"), std::vector<std::string>{"Heart"});
    EXPECT_EQ(rig.services.notifications.back().first,
              "You are missing projects \nshown in this presentation");
    EXPECT_TRUE(rig.manager->CheckProjects("Other.vep").empty());
    EXPECT_FLOAT_EQ(rig.manager->GetPresentationDuration("Needs"), 1.0f);
}

TEST(PresentationTimeline, TheOpeningRecordsTellWhetherTheProjectsChange)
{
    struct Case
    {
        std::string recording;
        std::string open;
        bool changes;
    };
    const std::string brain = OpenedProject("Brain");
    const std::vector<Case> cases = {
        {Record(0.0, brain) + Record(0.2, Skybox(1)), "Brain", false},
        {Record(0.0, brain) + Record(0.2, Skybox(1)), "", true},
        // The project named after 0.1 s is not looked at.
        {Record(0.0, Skybox(1)) + Record(0.2, Skybox(2)) + Record(0.3, brain), "", false},
        // A stream that ends early or lies about a record's size stops at its end.
        {Record(0.0, brain), "Brain", false},
        {Record(0.0, brain).substr(0, 10), "", false},
        {Record(0.0, Skybox(1)).replace(8, 4, std::string("\xff\xff\xff\x7f", 4)), "", false},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        Fixture rig;
        PresentationFile::Narration narration = TimedNarration("n", 1.0);
        narration.narrationRecording = Memory(cases[i].recording);
        rig.Store(Presentation("Projects", 5, {narration}));
        rig.services.boundProject = cases[i].open;
        VeTest::LogCapture log;
        rig.manager->PlayPresentation("Projects");
        rig.manager->StopPlaying();
        EXPECT_EQ(rig.manager->WillNarrationChangeProjects(), cases[i].changes) << i;
    }
}
