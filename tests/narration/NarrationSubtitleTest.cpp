#include "configsettings/ConfigManager.h"
#include "narration/NarrationTestRig.h"

#include <gtest/gtest.h>

using namespace NarrationRig;

namespace
{
// Plays a presentation narration with that transcription beside it; past the fade.
void PlayWithSubtitles(Fixture& rig, const std::string& transcription)
{
    const fs::path folder = rig.ProgramData() / "whisperTranscriptions";
    fs::create_directories(folder);
    LibraryTest::WriteFile(folder / "TourTranscription.json", transcription);
    rig.services->presentationPath = (rig.ProgramData() / "presentation" / "Tour.vep").string();
    ASSERT_TRUE(rig.player->PlayPresentation("intro", SecondsNarration(30)));
    // Two seconds of fade before the clock runs.
    rig.RunFrames(0.5f, 4);
    EXPECT_NEAR(rig.player->GetElapsedSeconds(), 0.0, 1e-6);
    EXPECT_FLOAT_EQ(rig.services->fades.back(), 1.0f);
}

std::vector<std::string> Shown(const Services& services)
{
    std::vector<std::string> texts;
    for (const Services::HudText& text : services.hud)
        texts.push_back(text.text);
    return texts;
}

const char* k_transcription =
    R"({"0": {"end": 1.5, "text": "first"}, "1": {"end": 3.0, "text": "second"}})";
} // namespace

TEST(NarrationSubtitles, EntriesFollowThePresentationClockThenStop)
{
    Fixture rig;
    ConfigManager::SetBoolVariable("enableSubtitles", true);
    PlayWithSubtitles(rig, k_transcription);
    rig.services->hud.clear();
    rig.services->presentationClock = 0.5f;
    rig.player->Update(0.1f);
    ASSERT_EQ(Shown(*rig.services), std::vector<std::string>{"first"});
    EXPECT_EQ(rig.services->hud.back().durationMs, 2000);
    EXPECT_EQ(rig.services->hud.back().position, glm::vec2(-0.15f, -0.45f));
    // While the HUD shows it, nothing more; when it is free again, the rest of its time.
    rig.services->hudBusy = true;
    rig.services->presentationClock = 1.0f;
    rig.player->Update(0.1f);
    EXPECT_EQ(rig.services->hud.size(), 1u);
    rig.services->hudBusy = false;
    rig.player->Update(0.1f);
    EXPECT_EQ(rig.services->hud.back().durationMs, 1500);
    rig.services->hudBusy = true;
    rig.services->presentationClock = 2.0f;
    rig.services->selectorState = 3;
    rig.player->Update(0.1f);
    EXPECT_EQ(rig.services->hud.back().text, "second");
    EXPECT_EQ(rig.services->hud.back().position, glm::vec2(0.0f, -0.35f));
    // Past the last entry: nothing is shown again.
    const size_t shown = rig.services->hud.size();
    rig.services->hudBusy = false;
    rig.services->presentationClock = 5.0f;
    rig.RunFrames(0.1f, 3);
    EXPECT_EQ(rig.services->hud.size(), shown);
    EXPECT_EQ(NarrationPlayerTest::SubtitleEnd(*rig.player), 2147483648.0f);
}

TEST(NarrationSubtitles, NothingWithTheSettingOffOrAFileThatDoesNotParse)
{
    struct Case
    {
        bool enabled;
        const char* transcription;
        bool loaded;
        bool error;
    };
    for (const Case& c : {Case{false, k_transcription, true, false},
                          Case{true, "{not json", false, true}, Case{true, "[1, 2]", false, true},
                          Case{true, R"({"0": {"end": "late", "text": 5}})", true, false}})
    {
        Fixture rig;
        ConfigManager::SetBoolVariable("enableSubtitles", c.enabled);
        VeTest::LogCapture log;
        PlayWithSubtitles(rig, c.transcription);
        EXPECT_EQ(NarrationPlayerTest::HasSubtitles(*rig.player), c.loaded) << c.transcription;
        EXPECT_EQ(log.Contains("We failed to properly process subtitles for the narration"),
                  c.error)
            << c.transcription;
        rig.services->hud.clear();
        rig.services->presentationClock = 0.5f;
        rig.RunFrames(0.1f, 3);
        EXPECT_TRUE(rig.services->hud.empty()) << c.transcription;
    }
}

TEST(NarrationSubtitles, SeekMovesToTheEntryOfTheTimeWithoutShowingIt)
{
    Fixture rig;
    ConfigManager::SetBoolVariable("enableSubtitles", true);
    PlayWithSubtitles(rig, k_transcription);
    rig.services->hud.clear();
    rig.services->presentationClock = 2.0f;
    ASSERT_TRUE(rig.player->Seek(2.0));
    EXPECT_TRUE(rig.services->hud.empty());
    EXPECT_EQ(NarrationPlayerTest::SubtitleEnd(*rig.player), 3.0f);
    rig.player->ClearSubtitles();
    EXPECT_FALSE(NarrationPlayerTest::HasSubtitles(*rig.player));
}
