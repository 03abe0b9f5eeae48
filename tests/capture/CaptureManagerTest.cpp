#include "capture/CaptureManager.h"

#include "capture/CallbackCaptureReciever.h"
#include "capture/CaptureServices.h"
#include "capture/CaptureTestSupport.h"
#include "capture/DroneCaptureReciever.h"
#include "capture/KeyFrameCaptureReceiver.h"
#include "configsettings/ConfigManager.h"
#include "narration/NarrationPlayer.h"
#include "narration/NarrationTestRig.h"
#include "presentations/PresentationManager.h"
#include "qeframework/qescene/Camera.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "studio/DroneCamera.h"
#include "support/ConfigSandbox.h"
#include "support/FakeCaptureRenderer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"
#include "vrroom/RoomManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The key-frame manager's capture flags and the times an export sets.
class FakeKeyFrames : public CaptureKeyFrames
{
public:
    bool GetShouldStartCapture() const override { return shouldStart; }
    void SetShouldStartCapture(bool start) override { shouldStart = start; }
    bool GetIsCapturing() const override { return capturing; }
    void SetIsCapturing(bool on) override { capturing = on; }
    bool GetIsCapturingPreview() const override { return preview; }
    void SetIsCapturingPreview(bool on) override { preview = on; }
    void SetAreMenusDirty(bool left, bool right) override { menusDirty = left && right; }
    void SetTime(int32_t time, bool apply) override { times.push_back(apply ? time : -1 - time); }

    bool shouldStart = false;
    bool capturing = false;
    bool preview = false;
    bool menusDirty = false;
    std::vector<int32_t> times;
};

class FakeServices : public CaptureServices
{
public:
    FakeServices() : narration(nullptr), presentations(nullptr), drone(nullptr) {}
    CaptureManager* GetCaptureManager() const override { return manager; }
    CaptureKeyFrames* GetKeyFrameManager() const override { return &keyFrames; }
    NarrationPlayer* GetNarrationPlayer() const override { return player ? player : &narration; }
    PresentationManager* GetPresentationManager() const override { return &presentations; }
    RoomManager* GetRoom() const override { return &room; }
    DroneCamera* GetDroneCamera() const override { return &drone; }
    Qe::Camera* GetCamera() const override { return &camera; }
    StateSync::WorldState* GetWorldState() const override { return world; }
    bool IsCaptureContentLoading() const override { return loading; }
    void SetCaptureFullResolution(bool on) override { fullResolution.push_back(on); }
    void ShowCapturePrompt(const std::string& text, float /*seconds*/) override
    {
        prompts.push_back(text);
    }

    CaptureManager* manager = nullptr;
    mutable FakeKeyFrames keyFrames;
    mutable NarrationPlayer narration;
    NarrationPlayer* player = nullptr; // a playing one, when a test has one
    StateSync::WorldState* world = nullptr;
    mutable PresentationManager presentations;
    mutable RoomManager room;
    mutable DroneCamera drone;
    mutable Qe::Camera camera;
    bool loading = false;
    std::vector<bool> fullResolution;
    std::vector<std::string> prompts;
};

class CaptureManagerTest : public ::testing::Test
{
protected:
    CaptureManagerTest() { m_services.manager = &m_capture; }
    ~CaptureManagerTest() override { TaskManager::GetInstance().RunMainThreadTasks(); }

    // One application frame: update, then the draw's two hooks.
    void Frame()
    {
        m_capture.Update(1.0f / 30.0f);
        m_capture.DoOffScreenRender(&m_renderer);
        m_capture.OnScreenRenderDone(&m_renderer);
    }
    std::shared_ptr<CallbackCaptureReciever> Shot(glm::ivec2 size, std::vector<glm::ivec3>& got)
    {
        return std::make_shared<CallbackCaptureReciever>(
            size, false, [&got](Raster r) { got.push_back(r.GetSize()); });
    }
    std::shared_ptr<KeyFrameCaptureReceiver> Movie(int durationMs)
    {
        ConfigManager::SetIntVariable("captureFrameRate", 30);
        ConfigManager::SetFloatVariable("captureBitRateMbps", 5.0f);
        return std::make_shared<KeyFrameCaptureReceiver>(
            (m_folder / "movie").string(), glm::ivec2(160, 90), durationMs, &m_services);
    }
    // What a starter does: install the movie and ask the key frames to start.
    void StartExport(const std::shared_ptr<KeyFrameCaptureReceiver>& movie)
    {
        ASSERT_TRUE(movie->IsValid()) << movie->GetError();
        m_capture.SetReciever(movie);
        m_services.keyFrames.SetShouldStartCapture(true);
    }

    VeTest::SettingsRestore m_settings;
    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_folder;
    FakeServices m_services;
    CaptureManager m_capture{&m_services};
    VeTest::FakeCaptureRenderer m_renderer;
};

TEST_F(CaptureManagerTest, WithoutAReceiverNothingRendersAndTheLastPictureStays)
{
    std::vector<glm::ivec3> got;
    m_capture.SetReciever(Shot({64, 32}, got));
    Frame();
    ASSERT_EQ(got.size(), 1u);
    Frame();
    EXPECT_EQ(m_capture.GetCaptureReceiver(), nullptr);
    m_renderer.calls.clear();
    Frame();
    m_capture.PushAudioBuffer("\0\0", 2);
    EXPECT_TRUE(m_renderer.calls.empty());
    EXPECT_EQ(m_capture.GetLastRaster().GetSize(), glm::ivec3(64, 32, 1));
}

TEST_F(CaptureManagerTest, AOneShotReceiverGetsOnePictureInItsFrameAndLeavesAtTheNextUpdate)
{
    std::vector<glm::ivec3> got;
    m_capture.SetReciever(Shot({256, 256}, got));
    m_capture.DoOffScreenRender(&m_renderer);
    ASSERT_EQ(got, std::vector<glm::ivec3>{glm::ivec3(256, 256, 1)});
    EXPECT_EQ(m_renderer.calls, std::vector<std::string>{"flat"});
    EXPECT_FLOAT_EQ(m_renderer.lastFov, 60.0f);
    // A second draw before the update renders nothing more.
    m_capture.DoOffScreenRender(&m_renderer);
    EXPECT_EQ(got.size(), 1u);
    m_capture.Update(0.0f);
    EXPECT_EQ(m_capture.GetCaptureReceiver(), nullptr);
}

TEST_F(CaptureManagerTest, PanoramaModesRenderPanoramasOnlyDuringAnExport)
{
    for (const char* mode : {"Stereo 360", "Stereo 180", "Mono 360"})
    {
        SCOPED_TRACE(mode);
        ConfigManager::SetStringVariable("videoCaptureMode", mode);
        std::vector<glm::ivec3> got;
        m_renderer.calls.clear();
        m_capture.SetReciever(Shot({128, 128}, got));
        Frame();
        EXPECT_EQ(m_renderer.calls, std::vector<std::string>{"flat"});
        Frame();

        bool panoramaFlag = false;
        m_renderer.render = [&](glm::ivec2 size, bool)
        {
            panoramaFlag = m_services.camera.IsPanoramicCapture();
            return CaptureTest::Pattern(size.x, size.y, 0);
        };
        auto movie = Movie(1000);
        StartExport(movie);
        m_renderer.calls.clear();
        Frame(); // the start: nothing rendered
        EXPECT_TRUE(m_renderer.calls.empty());
        EXPECT_TRUE(m_services.keyFrames.capturing);
        Frame();
        const std::string expected = std::string(mode) == "Mono 360" ? "mono" : "stereo";
        EXPECT_EQ(m_renderer.calls, std::vector<std::string>{expected});
        EXPECT_TRUE(panoramaFlag);
        EXPECT_FALSE(m_services.camera.IsPanoramicCapture());
        m_capture.SetReciever(nullptr);
        m_renderer.render = nullptr;
        TaskManager::GetInstance().RunMainThreadTasks();
    }
}

TEST_F(CaptureManagerTest, AnExportDrivesTheTimeLineAndEndsComplete)
{
    ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
    m_renderer.render = [](glm::ivec2 size, bool)
    { return CaptureTest::Pattern(size.x, size.y, 1); };
    auto movie = Movie(200);
    StartExport(movie);
    int frames = 0;
    while (m_capture.GetCaptureReceiver() && frames < 100)
    {
        Frame();
        ++frames;
    }
    // The start frame, 7 captured frames (more than 6 = 30 x 0.2), the frame that ends it.
    EXPECT_EQ(frames, 9);
    EXPECT_EQ(movie->GetEncodedFrameCount(), 7);
    const std::vector<int32_t> expected{0, 33, 66, 100, 133, 166, 200, -1};
    EXPECT_EQ(m_services.keyFrames.times, expected);
    EXPECT_FALSE(m_services.keyFrames.capturing);
    EXPECT_TRUE(m_services.keyFrames.menusDirty);
    EXPECT_TRUE(m_services.prompts.empty());
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_EQ(m_services.prompts, std::vector<std::string>{"Video export complete"});
    movie.reset();
    EXPECT_EQ(CaptureTest::Probe(m_folder / "movie.mp4", "v:0").at("nb_read_frames"), "7");
}

TEST_F(CaptureManagerTest, AThumbnailDuringAnExportArrivesAndTheMovieKeepsAllFrames)
{
    ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
    m_renderer.render = [](glm::ivec2 size, bool)
    { return CaptureTest::Pattern(size.x, size.y, 2); };
    auto movie = Movie(200);
    StartExport(movie);
    Frame();
    Frame();
    std::vector<glm::ivec3> got;
    m_capture.SetReciever(Shot({64, 64}, got));
    EXPECT_EQ(m_capture.GetCaptureReceiver(), movie);
    Frame();
    EXPECT_EQ(got, std::vector<glm::ivec3>{glm::ivec3(64, 64, 1)});
    while (m_capture.GetCaptureReceiver())
        Frame();
    EXPECT_EQ(movie->GetEncodedFrameCount(), 7);
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_EQ(m_services.prompts, std::vector<std::string>{"Video export complete"});
}

TEST_F(CaptureManagerTest, ReplacingARunningExportEndsItAndSaysSo)
{
    ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
    auto movie = Movie(5000);
    StartExport(movie);
    Frame();
    Frame();
    VeTest::LogCapture log;
    m_capture.SetReciever(std::make_shared<DroneCaptureReciever>(glm::ivec2(64, 64)));
    EXPECT_TRUE(log.Contains("Video export stopped before its end"));
    EXPECT_FALSE(m_services.keyFrames.capturing);
    TaskManager::GetInstance().RunMainThreadTasks();
    EXPECT_EQ(m_services.prompts, std::vector<std::string>{"Video export stopped before its end"});
}

TEST_F(CaptureManagerTest, AnExportWaitsWhileContentLoads)
{
    ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
    auto movie = Movie(1000);
    StartExport(movie);
    m_services.loading = true;
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(movie->GetEncodedFrameCount() + movie->GetSkippedFrameCount(), 0);
    EXPECT_TRUE(m_services.keyFrames.times.empty());
    m_services.loading = false;
    Frame();
    EXPECT_EQ(movie->GetEncodedFrameCount(), 1);
    m_capture.SetReciever(nullptr);
}

TEST_F(CaptureManagerTest, ANarrationFrameIsSkippedUntilTheViewerIsPlacedAndTheHeadIsApplied)
{
    ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
    NarrationRig::Fixture rig;
    ASSERT_FALSE(rig.Store("tour", NarrationRig::SecondsNarration(30)).empty());
    StateSync::WorldState& world = rig.services->world;
    m_services.player = rig.player.get();
    m_services.world = &world;
    ASSERT_TRUE(rig.player->Play("tour"));
    ASSERT_EQ(rig.player->GetState(), NarrationPlayer::Playing);
    auto movie = Movie(5000);
    StartExport(movie);
    Frame(); // the export starts
    const auto frame = [&]
    {
        rig.player->Update(1.0f / 30.0f);
        Frame();
    };

    // Neither placed nor a head yet.
    frame();
    EXPECT_EQ(movie->GetEncodedFrameCount(), 0);
    EXPECT_EQ(movie->GetSkippedFrameCount(), 1);

    // The viewer is placed, but the head transform was never applied: its fourth column
    // is still all zero.
    world.Set<glm::vec3>(StateSync::WorldStateBlock::NarrationViewerPosition, {1.0f, 2.0f, 3.0f});
    frame();
    ASSERT_TRUE(rig.player->GetHasAppliedViewerPosition());
    ASSERT_EQ(world.Get<glm::mat4>(StateSync::WorldStateBlock::HeadTransform)[3], glm::vec4(0.0f));
    frame();
    EXPECT_EQ(movie->GetEncodedFrameCount(), 0);
    EXPECT_EQ(movie->GetSkippedFrameCount(), 3);

    world.Set<glm::mat4>(StateSync::WorldStateBlock::HeadTransform, glm::mat4(1.0f));
    frame();
    EXPECT_EQ(movie->GetEncodedFrameCount(), 1);
    EXPECT_EQ(movie->GetSkippedFrameCount(), 3);
    m_capture.SetReciever(nullptr);
    rig.player->StopPlaying();
    m_services.player = nullptr;
}

TEST_F(CaptureManagerTest, PicturesNoRenderCanMakeAreRefusedAndThumbnailsStillWork)
{
    for (const glm::ivec2& size : {glm::ivec2(0, 0), glm::ivec2(20000, 20000), glm::ivec2(-4, 8)})
    {
        VeTest::LogCapture log;
        std::vector<glm::ivec3> got;
        m_capture.SetReciever(Shot(size, got));
        EXPECT_EQ(m_capture.GetCaptureReceiver(), nullptr);
        EXPECT_TRUE(log.Contains("Capture refused"));
    }
    std::vector<glm::ivec3> got;
    m_capture.SetReciever(Shot({32, 32}, got));
    Frame();
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(CaptureManagerTest, FullResolutionSurroundsOnlyPicturesThatAreNoThumbnails)
{
    struct Case
    {
        bool highRes;
        bool thumbnail;
        bool preview;
        std::vector<bool> expected;
    };
    const Case cases[] = {
        {true, false, false, {true, false}},
        {true, true, false, {}},
        {true, false, true, {}},
        {false, false, false, {}},
    };
    for (const Case& c : cases)
    {
        ConfigManager::SetBoolVariable("highResCameraCapture", c.highRes);
        m_capture.SetIsThumbnailCapture(c.thumbnail);
        m_services.keyFrames.preview = c.preview;
        m_services.fullResolution.clear();
        std::vector<glm::ivec3> got;
        m_capture.SetReciever(Shot({32, 32}, got));
        Frame();
        Frame();
        EXPECT_EQ(got.size(), 1u);
        EXPECT_EQ(m_services.fullResolution, c.expected);
    }
    m_capture.SetIsThumbnailCapture(false);
}

TEST_F(CaptureManagerTest, AudioReachesTheInstalledReceiver)
{
    auto movie = Movie(1000);
    m_capture.SetReciever(movie);
    std::vector<char> block(2708, 0);
    m_capture.PushAudioBuffer(block.data(), int(block.size()));
    EXPECT_EQ(movie->GetCarriedAudioBytes(), 660);
    m_capture.SetReciever(nullptr);
}
} // namespace
