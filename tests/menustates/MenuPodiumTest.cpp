// The viewer podium with the engine's own narration player: what it shows while a narration
// plays, and what its controls do to the player.
#include "MenuFixture.h"
#include "MenuPictures.h"

#include "audio/AudioScene.h"
#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "keyframes/KeyFrameManager.h"
#include "narration/NarrationPlayer.h"
#include "narration/NarrationTestRig.h"
#include "presentations/PresentationManager.h"
#include "presentations/PresentationTestRig.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qetexture/Texture.h"
#include "qeframework/qevr/shared/StereoScene.h"
#include "support/LogCapture.h"
#include "taskmanager/TaskManager.h"

namespace
{
class PodiumTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        m_home = std::make_unique<LibraryTest::ScopedHome>();
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        Start("");
        m_player = m_core->GetNarrationPlayer();
        ASSERT_NE(m_player, nullptr);
        ASSERT_FALSE(m_core->GetNarrationLibrary()
                         ->CreateNarrationFile(NarrationRig::SecondsNarration(90), "Ninety")
                         .empty());
    }
    void TearDown() override
    {
        if (m_player && m_player->GetState() != 0)
            m_player->StopPlaying();
        MenuFixture::TearDown();
        m_home.reset();
    }
    GuiElement* Podium(const char* name) { return m_menus->GetViewerPodiumRoot()->FindChild(name); }
    float SeekValue()
    {
        auto* bar = dynamic_cast<Slider*>(Podium("seek_bar"));
        return bar ? bar->GetValue() : -1.0f;
    }
    glm::ivec4 TextColour(const char* name)
    {
        auto* label = dynamic_cast<Label*>(Podium(name));
        return label ? label->GetColor() : glm::ivec4(-1);
    }
    bool Enabled(const char* name)
    {
        auto* widget = dynamic_cast<GuiWidget*>(Podium(name));
        return widget && widget->IsEnabled();
    }
    // The podium as the frame leaves it: laid out, so that its marks have a place.
    void Tick() { m_menus->OnTick(1.0f / 60.0f); }

    std::unique_ptr<LibraryTest::ScopedHome> m_home;
    NarrationPlayer* m_player = nullptr;
};

TEST_F(PodiumTest, APlayingNarrationFillsTheTimesNameAndSpeed)
{
    m_menus->ReloadViewerPodium();
    EXPECT_EQ(Text(Podium("end_time")), "0:00");
    EXPECT_EQ(Text(Podium("presentation_name")), "");
    const glm::vec4 white = GUILoader::Instance().GetColorVariable("White");
    const glm::ivec4 dimmed(int(white.r * 0.4f * 255.0f), int(white.g * 0.4f * 255.0f),
                            int(white.b * 0.4f * 255.0f), int(white.a * 0.4f * 255.0f));
    EXPECT_EQ(TextColour("PlaybackSpeedLabel"), dimmed) << "nothing plays: dimmed";
    EXPECT_EQ(TextColour("end_time"), dimmed);
    for (const char* name : {"PlayPauseButton", "BackTenButton", "NextSpeedButton", "seek_bar"})
        EXPECT_FALSE(Enabled(name)) << name;

    ASSERT_TRUE(m_player->Play("Ninety"));
    // The player reloads the podium itself when it starts.
    EXPECT_EQ(Text(Podium("end_time")), "1:30");
    EXPECT_EQ(Text(Podium("presentation_name")), "Ninety");
    EXPECT_EQ(Text(Podium("PlaybackSpeedLabel")), "1.00");
    const glm::ivec4 full(int(white.r * 255.0f), int(white.g * 255.0f), int(white.b * 255.0f),
                          int(white.a * 255.0f));
    EXPECT_EQ(TextColour("PlaybackSpeedLabel"), full);
    EXPECT_EQ(TextColour("current_time"), full);
    for (const char* name : {"PlayPauseButton", "BackTenButton", "NextSpeedButton", "seek_bar"})
        EXPECT_TRUE(Enabled(name)) << name;

    ASSERT_TRUE(m_player->Seek(75.4));
    m_menus->UpdateCurrentPresentationTime();
    EXPECT_EQ(Text(Podium("current_time")), "1:15");
    EXPECT_NEAR(SeekValue(), 0.838f, 0.0005f);

    struct Clamp
    {
        float seconds;
        const char* shown;
        float value;
    };
    for (const Clamp c : {Clamp{-4.0f, "0:00", 0.0f}, Clamp{500.0f, "1:30", 1.0f},
                          Clamp{65.7f, "1:05", 65.7f / 90.0f}})
    {
        m_menus->UpdateCurrentPresentationTime(c.seconds);
        EXPECT_EQ(Text(Podium("current_time")), c.shown) << c.seconds;
        EXPECT_NEAR(SeekValue(), c.value, 1e-5f) << c.seconds;
    }

    // The player tells the podium of every change of speed.
    m_player->ChangePlaybackSpeed(true);
    EXPECT_EQ(Text(Podium("PlaybackSpeedLabel")), "1.25");
    ASSERT_TRUE(m_player->PausePlaying());
    m_menus->ReloadViewerPodium();
    EXPECT_EQ(TextColour("PlaybackSpeedLabel"), full) << "a paused narration keeps its controls";
}

TEST_F(PodiumTest, TimeTextTruncatesTowardsZero)
{
    struct Case
    {
        float seconds;
        const char* text;
    };
    for (const Case c : {Case{65.7f, "1:05"}, Case{0.0f, "0:00"}, Case{3600.0f, "60:00"},
                         Case{59.999f, "0:59"}, Case{std::nanf(""), "0:00"}})
        EXPECT_EQ(MenuStateMachine::PodiumTimeText(c.seconds), c.text) << c.seconds;
}

TEST_F(PodiumTest, ControlsDriveThePlayer)
{
    ASSERT_TRUE(m_player->Play("Ninety"));
    m_player->Update(0.1f);

    // Dragging the seek bar pauses; the release seeks and resumes.
    Qe::BasicEvents::GUIAction drag;
    drag.action = "viewer_podium_seek";
    drag.valueA = 0.5f;
    drag.ongoing = true;
    m_core->GetEventManager()->Dispatch(drag,
                                        VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium));
    EXPECT_EQ(m_player->GetState(), NarrationPlayer::Paused);
    EXPECT_EQ(Text(Podium("current_time")), "0:45");
    drag.ongoing = false;
    m_core->GetEventManager()->Dispatch(drag,
                                        VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium));
    EXPECT_EQ(m_player->GetState(), NarrationPlayer::Playing);
    EXPECT_NEAR(m_player->GetElapsedSeconds(), 45.0, 1e-4);

    // Ten seconds back from 4 s lands on the start.
    ASSERT_TRUE(m_player->Seek(4.0));
    SendAction("viewer_podium_back_10", "", VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium));
    EXPECT_NEAR(m_player->GetElapsedSeconds(), 0.0, 1e-6);
    EXPECT_EQ(Text(Podium("current_time")), "0:00");
    SendAction("viewer_podium_forward_10", "",
               VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium));
    EXPECT_NEAR(m_player->GetElapsedSeconds(), 10.0, 1e-4);

    SendAction("viewer_podium_play_pause", "",
               VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium));
    EXPECT_EQ(m_player->GetState(), NarrationPlayer::Paused);
    SendAction("viewer_podium_play_pause", "",
               VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium));
    EXPECT_EQ(m_player->GetState(), NarrationPlayer::Playing);

    SendAction("viewer_podium_next_speed", "",
               VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium));
    EXPECT_FLOAT_EQ(m_player->GetNextTimeMultiplier(), 1.25f);
    EXPECT_EQ(Text(Podium("PlaybackSpeedLabel")), "1.25");
    SendAction("viewer_podium_previous_speed", "",
               VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium));
    EXPECT_EQ(Text(Podium("PlaybackSpeedLabel")), "1.00");
}

TEST_F(PodiumTest, TheVolumeButtonMutesAndRestores)
{
    AudioScene* audio = m_core->GetAudioScene();
    ASSERT_NE(audio, nullptr);
    ASSERT_TRUE(m_player->Play("Ninety"));
    const uint64_t mask = VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium);
    audio->SetUserGain(0, 0.6f);
    SendAction("viewer_podium_volume_button", "", mask);
    EXPECT_EQ(audio->GetUserGain(0), 0.0f);
    SendAction("viewer_podium_volume_button", "", mask);
    EXPECT_FLOAT_EQ(audio->GetUserGain(0), 0.6f);

    Qe::BasicEvents::GUIAction slider;
    slider.action = "viewer_podium_volume_slider_change";
    slider.valueA = 0.0f;
    m_core->GetEventManager()->Dispatch(slider, mask);
    EXPECT_EQ(audio->GetUserGain(0), 0.0f);
    SendAction("viewer_podium_volume_button", "", mask);
    EXPECT_FLOAT_EQ(audio->GetUserGain(0), 0.1f) << "a slider at 0 leaves nothing to restore";
    audio->SetUserGain(0, 1.0f);
}

TEST_F(PodiumTest, APlayingNarrationShowsThePodiumButACaptureHidesIt)
{
    Tick();
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kViewerPodium));
    ASSERT_TRUE(m_player->Play("Ninety"));
    Tick();
    EXPECT_TRUE(m_display->IsViewVisible(VirtualDisplay::kViewerPodium));
    KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
    keyFrames->SetIsCapturing(true);
    Tick();
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kViewerPodium));
    keyFrames->SetIsCapturing(false);
    Tick();
    EXPECT_TRUE(m_display->IsViewVisible(VirtualDisplay::kViewerPodium));
}

TEST_F(PodiumTest, APresentationOfThreeItemsGetsTwoMarksAndItsTotal)
{
    using namespace PresentationRig;
    const auto N = PresentationFile::NarrationItem;
    PresentationFile file = Presentation(
        "Three", 5,
        {TimedNarration("a", 10.0), TimedNarration("b", 20.0), TimedNarration("c", 30.0)}, {},
        {N, N, N});
    const std::filesystem::path folder = m_home->Root() / "presentation";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(PresentationWriters::WritePresentationFileTo(file, folder / "Three.vep").IsOk());
    // The library lists what its folder holds when it has no index of its own.
    std::error_code ignored;
    std::filesystem::remove(m_home->Root() / "presentationLibrary.json", ignored);
    m_core->GetPresentationLibrary()->ReloadLibrary();
    PresentationManager* presentations = m_core->GetPresentationManager();
    // The podium's last layout places the marks: lay it out at its view's size first.
    m_display->SetViewVisible(VirtualDisplay::kViewerPodium, true);
    VeTest::LogCapture log;
    ASSERT_TRUE(presentations->PlayPresentation("Three")) << log.Text();
    Tick();
    m_menus->ReloadViewerPodium();
    EXPECT_EQ(Text(Podium("end_time")), "1:00");
    EXPECT_EQ(Text(Podium("presentation_name")), "Three");

    GuiElement* background = Podium("seek_bar_background");
    GuiElement* bar = Podium("seek_bar");
    ASSERT_NE(background, nullptr);
    std::vector<float> lefts;
    for (size_t i = 0; i < background->GetChildCount(); ++i)
        if (background->GetChild(i)->GetName() == "tick_mark")
            for (const LayoutRule& rule : background->GetChild(i)->GetLayoutRules())
                if (rule.kind == LayoutRule::Left)
                    lefts.push_back(rule.value);
    ASSERT_EQ(lefts.size(), 2u);
    // In points: the bar's left end, then a sixth and a half of its length.
    const float dpi = float(m_display->GetDPI().x);
    const float halfBackground =
        background->GetHalfSize().x / background->GetUnitsPerPixel().x * 72.0f / dpi;
    const float halfBar = bar->GetHalfSize().x / bar->GetUnitsPerPixel().x * 72.0f / dpi;
    ASSERT_GT(halfBar, 0.0f);
    const float start = halfBackground - halfBar;
    EXPECT_NEAR((lefts[0] - start) / (2.0f * halfBar), 1.0f / 6.0f, 1e-4f);
    EXPECT_NEAR((lefts[1] - start) / (2.0f * halfBar), 0.5f, 1e-4f);

    // A second reload replaces the marks instead of adding to them.
    m_menus->ReloadViewerPodium();
    size_t marks = 0;
    for (size_t i = 0; i < background->GetChildCount(); ++i)
        marks += background->GetChild(i)->GetName() == "tick_mark";
    EXPECT_EQ(marks, 2u);
    presentations->StopPlaying(false);
}
class PodiumPictureTest : public MenuPictures<PodiumTest>
{
};

TEST_F(PodiumPictureTest, ThePodiumOfAPlayingNarrationMatchesItsStoredPicture)
{
    ASSERT_TRUE(m_player->Play("Ninety"));
    ASSERT_TRUE(m_player->Seek(75.4));
    ASSERT_TRUE(m_player->PausePlaying());
    m_menus->ReloadViewerPodium();
    int width = 0;
    int height = 0;
    const std::vector<VeTest::RGBA8> pixels =
        DrawView(VirtualDisplay::kViewerPodium, width, height);
    ASSERT_EQ(width, 1202);
    ASSERT_EQ(height, 383);
    CompareWithStored("viewer_podium.png", pixels, width, height);
}
TEST_F(PodiumPictureTest, HoveringTheSeekBarPreviewsThatMomentWithItsTime)
{
    ASSERT_TRUE(m_player->Play("Ninety"));
    ASSERT_TRUE(m_player->PausePlaying());
    GeometryRenderer* renderer = m_core->GetGeometryRenderer();
    auto preview = [&](float fraction)
    {
        Qe::BasicEvents::GUIHover hover;
        hover.text = "viewer_podium_seek";
        hover.hovered = true;
        hover.value = fraction;
        hover.pointer = 0;
        m_core->GetEventManager()->Dispatch(hover,
                                            VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium));
        renderer->Clear(false);
        Tick();
        EXPECT_TRUE(m_menus->IsSeekHovered());
        const auto& billboards = renderer->GetRoundedBillboards();
        if (billboards.empty() || !billboards.back().texture)
            return VeTest::TextureContents{};
        return VeTest::ReadTexture(billboards.back().texture->GetId());
    };
    const VeTest::TextureContents early = preview(0.1f);
    const VeTest::TextureContents half = preview(0.5f);
    ASSERT_EQ(half.width, 320);
    ASSERT_EQ(half.height, 225);
    ASSERT_EQ(early.pixels.size(), half.pixels.size());
    // The picture of 45 s is brighter than that of 9 s (each second's thumbnail is its grey).
    const VeTest::RGBA8 at45 = half.pixels[size_t(130 * 320 + 160)];
    const VeTest::RGBA8 at9 = early.pixels[size_t(130 * 320 + 160)];
    EXPECT_GT(int(at45.r), int(at9.r));
    EXPECT_EQ(at45.r, at45.g);
    CompareWithStored("seek_preview.png", half.pixels, half.width, half.height);

    Qe::BasicEvents::GUIHover leave;
    leave.text = "viewer_podium_seek";
    leave.hovered = false;
    leave.pointer = 0;
    m_core->GetEventManager()->Dispatch(leave,
                                        VirtualDisplay::GetMask(VirtualDisplay::kViewerPodium));
    renderer->Clear(false);
    Tick();
    EXPECT_TRUE(renderer->GetRoundedBillboards().empty()) << "no preview once the pointer leaves";
}
} // namespace
