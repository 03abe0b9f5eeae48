// The key-frame tool in the engine, held by simulated hands: a trigger release records one
// world-state key frame at the current time with the controller as its camera; the tablet sets
// holds in whole 100 ms, gives a transition a rotation about an axis without moving its key
// frame, shows a bar per key frame and "No Frame" between them, and exports the sequence as a
// video of the chosen size that ffprobe reads (a second export command cancels); the
// controller's screen reads the time and the key frame under it.
#include "support/TempDir.h"
#include "support/ToolSessionMenus.h"

#include "capture/CaptureManager.h"
#include "capture/KeyFrameCaptureReceiver.h"
#include "configsettings/ConfigManager.h"
#include "keyframes/ITrack.h"
#include "keyframes/KeyFrameManager.h"
#include "keyframes/TrackStorage.h"
#include "menustates/MenuStateMachine.h"
#include "projectfileio/ProjectIO.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qescene/RenderProxy.h"
#include "qeframework/qevr/IController.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/keyframetool/KeyFrameToolLogic.h"
#include "toolchain/tools/keyframetool/KeyFrameToolMenuHandler.h"
#include "toolchain/tools/keyframetool/KeyFrameToolScene.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kTrigger = 4;
constexpr int kTrack = KeyFrameToolLogic::kWorldStateTrack;

// Width, height and duration (seconds) of a video file's first stream, as ffprobe reads them.
struct Probe
{
    int width = -1;
    int height = -1;
    double seconds = -1.0;
};
Probe ProbeVideo(const std::filesystem::path& file)
{
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries "
                                "stream=width,height:format=duration "
                                "-of default=noprint_wrappers=1 '" +
                                file.string() + "' 2>/dev/null";
    Probe probe;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return probe;
    char line[256];
    while (fgets(line, sizeof line, pipe))
    {
        const std::string text(line);
        if (text.rfind("width=", 0) == 0)
            probe.width = std::atoi(text.c_str() + 6);
        else if (text.rfind("height=", 0) == 0)
            probe.height = std::atoi(text.c_str() + 7);
        else if (text.rfind("duration=", 0) == 0)
            probe.seconds = std::atof(text.c_str() + 9);
    }
    pclose(pipe);
    return probe;
}

class KeyFrameToolSession : public VeTest::SharedToolMenuSessionTest<KeyFrameToolMenuHandler>
{
protected:
    void SetUp() override
    {
        VE_SKIP_UNLESS_SESSION_READY(S());
        S().SelectTool("KeyFrame Tool");
        ASSERT_NE(Logic(), nullptr);
        ASSERT_NE(Menu(), nullptr);
        // The right hand's menu is loaded, as the tablet shows it: a menu an earlier case
        // loaded would otherwise be refreshed, and take its dirty flag, in some orders only.
        m_root = Load(kPrimary);
        ASSERT_NE(m_root, nullptr);
        Clear();
    }
    void TearDown() override
    {
        if (!s_session || !s_session->Ready())
            return;
        Clear();
        Keys().SetAreKeyFramesActive(false);
    }
    // No key frames, the time at the start, and so no transition to turn: neither its turn in
    // the shared state nor the pivot handle, which would take the trigger from the tool.
    static void Clear()
    {
        Keys().DeleteAllKeyFrames();
        Keys().SetTime(0, false);
        if (Menu())
            Act("360", 0.0f, "", false);
        Keys().SetShowRotationHandle(false);
        S().Frames(1);
        // A full-quality export turns the headset off for the monitor: it comes back, its
        // hands announced again, with the tool in the right hand.
        if (S().GetCore().GetVRSelectorState() != VRSelector::Vive)
        {
            ASSERT_TRUE(S().GetCore().GetVRSelector()->TrySetState(VRSelector::Vive));
            S().Runtime().Send(Platform::kOpenVREventDeviceActivated, VeTest::ToolSession::kRight);
            S().Frames(2);
            S().SelectTool("KeyFrame Tool");
        }
        Keys().SetAreMenusDirty(false, false);
    }
    static KeyFrameManager& Keys() { return *S().GetCore().GetKeyFrameManager(); }
    static KeyFrameToolLogic* Logic() { return S().Find<KeyFrameToolLogic>(kPrimary); }
    static KeyFrameToolMenuHandler* Menu() { return S().Find<KeyFrameToolMenuHandler>(kPrimary); }
    static std::map<int32_t, int32_t> Frames()
    {
        return Keys().GetKeyFrameTrack(kTrack)->GetKeyFrames();
    }
    // A world-state key frame at the time, as the trigger records it (the trigger itself has a
    // test of its own).
    static void Record(int32_t time)
    {
        Keys().SetTime(time, false);
        Keys().GetKeyFrameTrack(kTrack)->AddKeyFrame(time, 0, true);
        Keys().SetAreMenusDirty(true, true);
    }
    static bool Enabled(GuiElement* root, const char* name)
    {
        auto* widget = dynamic_cast<GuiWidget*>(root->FindChild(name));
        return widget && widget->IsEnabled();
    }
    static void Act(const std::string& name, float value = 0.0f, const std::string& argument = "",
                    bool checked = false)
    {
        Qe::BasicEvents::GUIAction action;
        action.action = name;
        action.argument = argument;
        action.valueA = value;
        action.checked = checked;
        Menu()->OnEvent(action);
    }

    // The right hand's tool menu as the tablet draws it (RGB), after the
    // handler was given the shown menu again (the tests' own copies drew nowhere).
    static Raster DrawPanel(const std::string& name)
    {
        MenuStateMachine& menus = *S().GetCore().GetMenuStateMachine();
        menus.SetIsMenuOpen(true, false);
        S().Frames(1);
        VirtualDisplay& display = *S().GetCore().GetVirtualDisplay();
        Raster image = VeTest::ReadTarget(*display.GetFrameBuffer(VirtualDisplay::kRightToolMenu));
        S().KeepPicture(image, name);
        return image;
    }
    // An element's laid-out rectangle in pixels of the picture of a view of that size: left,
    // lowest row, right, highest row (the picture's rows go bottom first, as the view's).
    static glm::ivec4 PixelRect(const GuiElement& element, const glm::ivec2& size)
    {
        const glm::vec4 r = element.GetRect();
        const float aspect = float(size.x) / float(size.y);
        auto x = [&](float v) { return int((v / aspect + 1.0f) * 0.5f * float(size.x)); };
        auto y = [&](float v) { return int((v + 1.0f) * 0.5f * float(size.y)); };
        return {x(r.x), y(r.w), x(r.z), y(r.y)};
    }
    static glm::ivec3 PixelAt(const Raster& image, int x, int y)
    {
        const uint8_t* p = image.GetScanLinePtr(y, 0, true) + 3 * x;
        return {p[0], p[1], p[2]};
    }
    // A GUI colour variable as the menu's target holds it (linear, 0-255).
    static glm::ivec3 Stored(const char* variable)
    {
        RenderProxy probe;
        probe.SetColor(GUILoader::Instance().GetColorVariable(variable));
        return glm::ivec3(glm::vec3(probe.GetColor()) * 255.0f + 0.5f);
    }
    static bool Near(const glm::ivec3& a, const glm::ivec3& b, int tolerance)
    {
        const glm::ivec3 d = glm::abs(a - b);
        return d.x <= tolerance && d.y <= tolerance && d.z <= tolerance;
    }
    static std::string CursorMaterial(GuiElement* root)
    {
        GuiElement* cursor = root->FindChild("keyframe_timeline_cursor");
        const MaterialPtr material = cursor ? cursor->GetRenderProxy().GetMaterial() : nullptr;
        return material ? material->m_template->GetName() : "<none>";
    }

    GuiElement* m_root = nullptr;
};
} // namespace

TEST(KeyFrameToolRules, SeeksSizesAxesAndDialSteps)
{
    EXPECT_EQ(KeyFrameToolMenuHandler::SeekTarget(12345, 0), 12300);
    EXPECT_EQ(KeyFrameToolMenuHandler::SeekTarget(120000, 5000), 105000);
    EXPECT_EQ(KeyFrameToolMenuHandler::SeekTarget(150000, 0), 100000);
    struct Size
    {
        const char* mode;
        int resolution;
        glm::ivec2 size;
    };
    for (const Size& c :
         {Size{"Mono 360", 1024, {2048, 1024}}, Size{"Normal", 1080, {1920, 1080}},
          Size{"Stereo 180", 1081, {540, 1081}}, Size{"Stereo 360", 1000, {1000, 1000}}})
        EXPECT_EQ(KeyFrameToolMenuHandler::VideoSize(c.mode, c.resolution), c.size) << c.mode;
    // What the video file gets of a size asked for: even sides, multiples of 4 in stereo.
    EXPECT_EQ(KeyFrameCaptureReceiver::EncodableSize({540, 1081}, true), glm::ivec2(540, 1080));
    EXPECT_EQ(KeyFrameCaptureReceiver::EncodableSize({2048, 1024}, false), glm::ivec2(2048, 1024));
    EXPECT_EQ(KeyFrameCaptureReceiver::EncodableSize({1921, 1081}, false), glm::ivec2(1920, 1080));
    EXPECT_EQ(KeyFrameCaptureReceiver::EncodableSize({542, 1081}, true), glm::ivec2(540, 1080));
    EXPECT_EQ(KeyFrameToolMenuHandler::AxisName({0, 0, -1}), "z_neg");
    EXPECT_EQ(KeyFrameToolMenuHandler::AxisName({1, 0, 0}), "x_pos");
    EXPECT_EQ(KeyFrameToolMenuHandler::AxisName({0.5f, 0.5f, 0}), "custom");
    EXPECT_EQ(KeyFrameToolMenuHandler::AxisName({0, 0, 0}), "");
    // Clockwise (steps counting down) advances the time, across the wrap as well.
    struct Step
    {
        int from;
        int to;
        int delta;
    };
    for (const Step& c :
         {Step{5, 4, 100}, Step{0, 11, 100}, Step{11, 0, -100}, Step{4, 5, -100}, Step{3, 3, 0}})
        EXPECT_EQ(KeyFrameToolScene::StepDelta(c.from, c.to), c.delta) << c.from << "->" << c.to;
}

// A whole-size panorama frame through the writer (the scaler once read past the end of the
// picture's last row).
TEST(KeyFrameToolRules, AFullSizePanoramaFrameIsEncoded)
{
    VeTest::TempDir folder;
    // The writer's settings come back as they were.
    VeTest::SettingsRestore settings;
    ConfigManager::SetStringVariable("videoCaptureMode", "Mono 360");
    ConfigManager::SetIntVariable("captureFrameRate", 10);
    ConfigManager::SetFloatVariable("captureBitRateMbps", 8.0f);
    {
        KeyFrameCaptureReceiver movie((folder.Path() / "panorama").string(), {2048, 1024}, 100,
                                      nullptr);
        ASSERT_TRUE(movie.IsValid()) << movie.GetError();
        Raster frame = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(2048, 1024, 1));
        std::memset(frame.GetData(), 90, frame.GetDataSize());
        for (int i = 0; i < 2; ++i)
            movie.PushFrame(frame);
        EXPECT_EQ(movie.GetEncodedFrameCount(), 2);
    }
    const Probe probe = ProbeVideo(folder.Path() / "panorama.mp4");
    EXPECT_EQ(glm::ivec2(probe.width, probe.height), glm::ivec2(2048, 1024));
}

TEST_F(KeyFrameToolSession, ATriggerReleaseRecordsOneKeyFrameWithTheControllerAsCamera)
{
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(0.0f, 1.0f, 0.0f));
    S().Pose(kPrimary, glm::vec3(0.2f, 1.3f, -0.3f), turned);
    Keys().SetTime(1500, false);
    Keys().SetAreMenusDirty(false, false);
    Keys().SetAreKeyFramesActive(false);
    S().Press(kPrimary, kTrigger);
    EXPECT_TRUE(Logic()->IsTriggerHeld());
    EXPECT_TRUE(Frames().empty());
    S().Release(kPrimary, kTrigger);
    EXPECT_EQ(Frames(), (std::map<int32_t, int32_t>{{1500, 0}}));
    EXPECT_TRUE(Keys().GetAreKeyFramesActive());
    // Both menus are told: the left hand's keeps its flag; the right hand's, shown, took its
    // own in the same frame and shows the new key frame.
    EXPECT_EQ(Keys().GetAreMenusDirty(), std::make_pair(false, true));
    auto* label = dynamic_cast<Label*>(m_root->FindChild("current_keyframe_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "<b>Frame 1</b>");
    // The camera is the controller's pose in the world.
    const Qe::VR::IControllerPtr controller = S().Controller(kPrimary);
    const glm::mat4 pose = Logic()->ControllerWorldPose(*controller);
    // The key frame took it as its head.
    const glm::mat4 head = Keys().GetLastAddedCameraTransform();
    const glm::vec3 expected = S().GetCore().GetVRWorldTransform()->TransformPoint(
        controller->GetPosition() + glm::vec3(controller->GetOrientation()[3]));
    EXPECT_LT(glm::distance(glm::vec3(pose[3]), expected), 1e-5f);
    for (int c = 0; c < 4; ++c)
        EXPECT_LT(glm::distance(glm::vec4(head[c]), glm::vec4(pose[c])), 1e-5f) << c;
}

TEST_F(KeyFrameToolSession, HoldsAreWholeTenthsAndARotationKeepsItsKeyFrame)
{
    Record(0);
    Record(3000);
    ASSERT_EQ(Frames().size(), 2u);
    // On the second key frame: holds of 2.37 s and of 0.05 s.
    Keys().SetTime(3000, false);
    Act("keyframe_hold", 2.37f);
    EXPECT_EQ(Frames().at(3000), 2300);
    Keys().SetTime(3000, false);
    Act("keyframe_hold", 0.05f);
    EXPECT_EQ(Frames().at(3000), 0);
    Act("keyframe_hold", 1.0f);
    ASSERT_EQ(Frames().at(3000), 1000);
    // A value that is no hold changes nothing.
    Act("keyframe_hold", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Frames().at(3000), 1000);

    // Inside the hold the rotation goes to that key frame, which keeps its time and hold.
    Keys().SetTime(3500, false);
    Act("360", 0.0f, "y_neg", true);
    StateSync::WorldState& world = *S().GetCore().GetWorldState();
    EXPECT_EQ(world.Get<int32_t>(StateSync::WorldStateBlock::RotationCount), 1);
    EXPECT_EQ(world.Get<glm::vec3>(StateSync::WorldStateBlock::RotationDirection),
              glm::vec3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(Frames(), (std::map<int32_t, int32_t>{{0, 0}, {3000, 1000}}));
    Act("360", 0.0f, "", false);
    EXPECT_EQ(world.Get<int32_t>(StateSync::WorldStateBlock::RotationCount), 0);
    EXPECT_EQ(world.Get<glm::vec3>(StateSync::WorldStateBlock::RotationDirection), glm::vec3(0.0f));
    // A one-letter axis is no axis: the direction stays.
    Act("360", 0.0f, "x", true);
    EXPECT_EQ(world.Get<glm::vec3>(StateSync::WorldStateBlock::RotationDirection), glm::vec3(0.0f));
    EXPECT_EQ(Frames(), (std::map<int32_t, int32_t>{{0, 0}, {3000, 1000}}));
}

TEST_F(KeyFrameToolSession, TheScreenAndTheTimelineShowTheTimeAndTheKeyFrames)
{
    GuiElement* root = Load(kPrimary);
    ASSERT_NE(root, nullptr);
    auto* label = dynamic_cast<Label*>(root->FindChild("current_keyframe_label"));
    ASSERT_NE(label, nullptr);
    Menu()->Refresh();
    EXPECT_EQ(label->GetText(), "<b>No Frame</b>");
    EXPECT_FALSE(Enabled(root, "export_button"));

    Record(0);
    Record(12000);
    Keys().SetTime(12000, false);
    Act("keyframe_hold", 1.0f);
    Menu()->Refresh();
    for (const char* name : {"keyframe_event_0", "keyframe_event_12000"})
        EXPECT_NE(root->FindChild(name), nullptr) << name;
    auto* second = dynamic_cast<Label*>(root->FindChild("keyframe_event_12000_label"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetText(), " F2 ");
    EXPECT_NE(root->FindChild("keyframe_event_12000_background"), nullptr);
    EXPECT_EQ(label->GetText(), "<b>Frame 2</b>");
    EXPECT_TRUE(Enabled(root, "export_button"));

    auto* scene = S().Find<KeyFrameToolScene>(kPrimary);
    ASSERT_NE(scene, nullptr);
    Keys().SetTime(12345, false);
    EXPECT_NE(scene->ScreenText().find("Time (s):  </c></b>12.3\n"), std::string::npos)
        << scene->ScreenText();
    EXPECT_EQ(scene->GetFrameLabel(), " #2 ");
    Keys().SetTime(6000, false);
    EXPECT_EQ(scene->GetFrameLabel(), "None");
    Menu()->Refresh();
    EXPECT_EQ(label->GetText(), "<b>No Frame</b>");
    // A time moved over the same key frames moves the highlight and keeps the bars.
    EXPECT_EQ(root->FindChild("keyframe_event_12000_background"), nullptr);
    Keys().SetTime(0, false);
    Menu()->Refresh();
    EXPECT_NE(root->FindChild("keyframe_event_0_background"), nullptr);
    EXPECT_EQ(root->FindChild("keyframe_event_12000_background"), nullptr);
    EXPECT_NE(root->FindChild("keyframe_event_12000"), nullptr);
    EXPECT_EQ(label->GetText(), "<b>Frame 1</b>");
}

TEST_F(KeyFrameToolSession, TheExportWritesAVideoOfTheSizeAndASecondCommandCancels)
{
    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    const int resolution = ConfigManager::GetIntVariable("videoCaptureResolution");
    ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
    ConfigManager::SetIntVariable("videoCaptureResolution", 180);
    Record(0);
    Keys().SetTime(0, false);
    Act("keyframe_hold", 0.5f);
    ASSERT_EQ(Keys().GetEndTime(), 500);

    // Started and cancelled: no export runs.
    Act("keyframe_capture");
    S().Frames(2);
    ASSERT_TRUE(Keys().GetIsCapturing());
    Act("keyframe_capture");
    EXPECT_FALSE(Keys().GetIsCapturing());
    S().Frames(2);

    // A whole export.
    Act("keyframe_capture");
    const std::filesystem::path file = Menu()->GetLastExportPath() + ".mp4";
    for (int i = 0; i < 120 && (Keys().GetIsCapturing() || Keys().GetShouldStartCapture()); ++i)
        S().Frames(1);
    EXPECT_FALSE(Keys().GetIsCapturing());
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const Probe probe = ProbeVideo(file);
    EXPECT_EQ(probe.width, 320);
    EXPECT_EQ(probe.height, 180);
    EXPECT_NEAR(probe.seconds, 0.5, 0.1);
    std::filesystem::remove(file);
    ConfigManager::SetStringVariable("videoCaptureMode", mode);
    ConfigManager::SetIntVariable("videoCaptureResolution", resolution);
}

TEST_F(KeyFrameToolSession, TheArrowsScrubTwiceRealTimeAndTheRadialFollowsTheKeyFrames)
{
    KeyFrameToolLogic& logic = *Logic();
    // One update of 0.12 s steps 200 ms and keeps 0.02 s; one of exactly 0.05 s steps nothing.
    struct Case
    {
        bool forward;
        float seconds;
        int32_t delta;
        float left;
    };
    for (const Case& c : {Case{true, 0.12f, 200, 0.02f}, Case{true, 0.05f, 0, 0.05f},
                          Case{false, 0.12f, -200, 0.02f}})
    {
        SCOPED_TRACE(c.seconds);
        Keys().SetTime(1000, false);
        logic.StartStepping(c.forward);
        logic.Update(c.seconds);
        EXPECT_EQ(Keys().GetTime(), 1000 + c.delta);
        EXPECT_NEAR(logic.GetStepTimer(), c.left, 1e-5f);
        logic.StopStepping();
    }
    // Leaving the button stops at once.
    Keys().SetTime(1000, false);
    logic.Update(0.5f);
    EXPECT_EQ(Keys().GetTime(), 1000);

    // In move mode the key frame under the cursor moves with the time.
    Record(1000);
    Keys().SetTime(1000, false);
    logic.SetMoveKeyFrame(true);
    logic.StartStepping(true);
    logic.Update(0.12f);
    logic.StopStepping();
    logic.SetMoveKeyFrame(false);
    EXPECT_EQ(Keys().GetTime(), 1200);
    EXPECT_EQ(Frames(), (std::map<int32_t, int32_t>{{1200, 0}}));

    // Copying the previous key frame on an empty track adds nothing.
    Keys().DeleteAllKeyFrames();
    logic.CopyPreviousKeyFrame();
    EXPECT_TRUE(Frames().empty());

    // Key frames switched on elsewhere turn the Up button within one update.
    auto* radial = S().Find<HexaRadialMenuComponent>(kPrimary);
    ASSERT_NE(radial, nullptr);
    Keys().SetAreKeyFramesActive(false);
    logic.Update(0.0f);
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(0)), "Turn On Key Frames");
    Keys().SetAreKeyFramesActive(true);
    logic.Update(0.0f);
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(0)), "Turn Off Key Frames");
    logic.ToggleKeyFrames();
    EXPECT_FALSE(Keys().GetAreKeyFramesActive());
    EXPECT_EQ(radial->GetButtonLabel(HexaButtonSlot(0)), "Turn On Key Frames");
}

TEST_F(KeyFrameToolSession, ATurningTransitionGetsAMarkerAndItsAxisIsHighlighted)
{
    GuiElement* root = Load(kPrimary);
    ASSERT_NE(root, nullptr);
    Record(0);
    Keys().SetTime(0, false);
    Act("keyframe_hold", 2.0f);
    Record(6000);
    Keys().SetTime(6000, false);
    Act("360", 0.0f, "z_neg", true);
    Menu()->Refresh();
    // One marker from the end of the first hold to the second key frame, two bars.
    EXPECT_NE(root->FindChild("keyframe_rotation_2000"), nullptr);
    EXPECT_EQ(root->FindChild("keyframe_rotation_0"), nullptr);
    GuiElement* first = root->FindChild("keyframe_event_0");
    GuiElement* second = root->FindChild("keyframe_event_6000");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    auto linear = [](const char* variable)
    {
        RenderProxy probe;
        probe.SetColor(GUILoader::Instance().GetColorVariable(variable));
        return probe.GetColor();
    };
    EXPECT_EQ(first->GetRenderProxy().GetColor(), linear("AccentSolid"));
    EXPECT_EQ(second->GetRenderProxy().GetColor(), linear("AccentBrightSolid"));
    // On the second key frame the axis buttons are enabled and "z_neg" is the chosen one.
    GuiElement* axes = root->FindChild("360_buttons_root");
    ASSERT_NE(axes, nullptr);
    EXPECT_TRUE(Enabled(axes, "z_neg"));
    EXPECT_EQ(axes->FindChild("z_neg")->GetRenderProxy().GetColor(), linear("AccentDarker"));
    EXPECT_EQ(axes->FindChild("x_pos")->GetRenderProxy().GetColor(), linear("Button"));
    // Inside the first key frame's hold there is no transition to turn.
    Keys().SetTime(1000, false);
    Menu()->Refresh();
    EXPECT_FALSE(Enabled(axes, "z_neg"));
}

TEST_F(KeyFrameToolSession, EachModeExportsAFileOfItsSize)
{
    const std::string mode = ConfigManager::GetStringVariable("videoCaptureMode");
    const int resolution = ConfigManager::GetIntVariable("videoCaptureResolution");
    const int fps = ConfigManager::GetIntVariable("captureFrameRate");
    // Few frames: what matters here is the size of each.
    ConfigManager::SetIntVariable("captureFrameRate", 10);
    Record(0);
    Keys().SetTime(0, false);
    Act("keyframe_hold", 0.1f);
    ASSERT_EQ(Keys().GetEndTime(), 100);
    struct Case
    {
        const char* mode;
        int resolution;
        glm::ivec2 size;
    };
    // The encoders take even sides only (multiples of 4 in the stereo modes): the 128 x 257
    // asked for "Stereo 180" at 257 is written 128 x 256. The panoramas render six views a
    // frame on the software renderer: small ones here (the sizes asked for at the full
    // resolutions have a test of their own above).
    for (const Case& c : {Case{"Mono 360", 256, {512, 256}}, Case{"Normal", 1080, {1920, 1080}},
                          Case{"Stereo 180", 257, {128, 256}}})
    {
        SCOPED_TRACE(c.mode);
        ConfigManager::SetStringVariable("videoCaptureMode", c.mode);
        ConfigManager::SetIntVariable("videoCaptureResolution", c.resolution);
        Act("keyframe_capture");
        const std::filesystem::path file = Menu()->GetLastExportPath() + ".mp4";
        for (int i = 0; i < 60 && (Keys().GetIsCapturing() || Keys().GetShouldStartCapture()); ++i)
            S().Frames(1);
        EXPECT_FALSE(Keys().GetIsCapturing());
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        const Probe probe = ProbeVideo(file);
        EXPECT_EQ(glm::ivec2(probe.width, probe.height), c.size);
        EXPECT_NEAR(probe.seconds, 0.1, 0.11);
        // The next export may take the same name (it is named by the second).
        std::filesystem::remove(file);
    }
    ConfigManager::SetStringVariable("videoCaptureMode", mode);
    ConfigManager::SetIntVariable("videoCaptureResolution", resolution);
    ConfigManager::SetIntVariable("captureFrameRate", fps);
}

TEST_F(KeyFrameToolSession, TheTabletDrawsTheBarsTheCursorAndNoFrame)
{
    S().GetCore().GetMenuStateMachine()->SetTool(true, "KeyFrame Tool");
    GuiElement* root = S().GetCore().GetMenuStateMachine()->GetToolMenuRoot(true);
    ASSERT_NE(root, nullptr);
    Record(0);
    Keys().SetTime(0, false);
    Act("keyframe_hold", 2.0f);
    Record(6000);
    // Between the two key frames.
    Keys().SetTime(4000, false);
    Menu()->Refresh();
    EXPECT_EQ(CursorMaterial(root), "keyframe_cursor_pulsing");
    const ViewSurface surface =
        S().GetCore().GetVirtualDisplay()->GetSurface(VirtualDisplay::kRightToolMenu);
    const glm::ivec2 size(surface.width, surface.height);
    const Raster between = DrawPanel("between-key-frames");
    ASSERT_EQ(glm::ivec2(between.GetSize()), size);

    // The first bar (2 s of 10) in "AccentSolid" all over, the second (5 pt wide) in
    // "AccentBrightSolid" along its middle, the time line's ground between them.
    GuiElement* first = root->FindChild("keyframe_event_0");
    GuiElement* second = root->FindChild("keyframe_event_6000");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const glm::ivec4 a = PixelRect(*first, size);
    const glm::ivec4 b = PixelRect(*second, size);
    ASSERT_GT(a.z - a.x, 10);
    ASSERT_GT(a.w - a.y, 4);
    int off = 0;
    for (int y = a.y + 2; y < a.w - 2; ++y)
        for (int x = a.x + 2; x < a.z - 2; ++x)
            off += !Near(PixelAt(between, x, y), Stored("AccentSolid"), 24);
    EXPECT_EQ(off, 0);
    const int middle = (b.y + b.w) / 2;
    EXPECT_TRUE(Near(PixelAt(between, (b.x + b.z) / 2, middle), Stored("AccentBrightSolid"), 24));
    const int gap = (a.z + b.x) / 2;
    EXPECT_FALSE(Near(PixelAt(between, gap, middle), Stored("AccentSolid"), 24));
    EXPECT_FALSE(Near(PixelAt(between, gap, middle), Stored("AccentBrightSolid"), 24));

    // The pulsing cursor is drawn: never darker than a third of its white.
    GuiElement* cursor = root->FindChild("keyframe_timeline_cursor");
    ASSERT_NE(cursor, nullptr);
    const glm::ivec4 k = PixelRect(*cursor, size);
    const glm::ivec3 lit = PixelAt(between, (k.x + k.z) / 2, (k.y + k.w) / 2);
    EXPECT_GE(std::min({lit.x, lit.y, lit.z}), 20) << lit.x << " " << lit.y << " " << lit.z;

    // The label's text reaches further right as "No Frame" than as "Frame 1".
    auto* label = dynamic_cast<Label*>(root->FindChild("current_keyframe_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), "<b>No Frame</b>");
    const glm::ivec4 l = PixelRect(*label, size);
    auto textEnd = [&](const Raster& image)
    {
        const glm::ivec3 ground = PixelAt(image, size.x - 2, l.y);
        int end = -1;
        for (int y = std::max(0, l.y - 12); y < std::min(size.y, l.y + 12); ++y)
            for (int x = l.x; x < size.x - 1; ++x)
                if (!Near(PixelAt(image, x, y), ground, 60))
                    end = std::max(end, x);
        return end;
    };
    const int noFrameEnd = textEnd(between);

    Keys().SetTime(1000, false);
    Menu()->Refresh();
    EXPECT_EQ(label->GetText(), "<b>Frame 1</b>");
    EXPECT_EQ(CursorMaterial(root), "keyframe_cursor_static");
    const Raster onFirst = DrawPanel("on-the-first-key-frame");
    const int frameEnd = textEnd(onFirst);
    EXPECT_GT(frameEnd, l.x) << "no text drawn";
    EXPECT_GT(noFrameEnd, frameEnd + 5);
    S().GetCore().GetMenuStateMachine()->SetIsMenuOpen(false, false);
}

// Its own engine: the project closes at the end.
TEST(KeyFrameToolStore, TheTrackHoldsTheKeyFrameAfterTheProjectCloses)
{
    VeTest::ToolSession session;
    VE_SKIP_UNLESS_SESSION_READY(session);
    session.SelectTool("KeyFrame Tool");
    KeyFrameManager& keys = *session.GetCore().GetKeyFrameManager();
    keys.DeleteAllKeyFrames();
    keys.SetTime(2500, false);
    session.Pose(kPrimary, glm::vec3(0.1f, 1.2f, -0.4f));
    session.Press(kPrimary, kTrigger);
    session.Release(kPrimary, kTrigger);
    ASSERT_EQ(keys.GetKeyFrameTrack(kTrack)->GetKeyFrames(),
              (std::map<int32_t, int32_t>{{2500, 0}}));
    const glm::mat4 head = keys.GetLastAddedCameraTransform();
    const std::filesystem::path veg = session.Project()->GetProjectFile().GetPathToVegFile();
    session.CloseProjects();
    ASSERT_EQ(session.Project(), nullptr);

    ProjectIO::Project file = ProjectIO::OpenProject(veg);
    std::string bytes;
    ASSERT_TRUE(file.GetDBAccessor().GetRaw("default::worldStateTrack", bytes));
    auto decoded = KeyFrameStorage::DecodeWorldStateTrack(bytes.data(), bytes.size());
    ASSERT_TRUE(decoded) << decoded.Reason();
    auto frames = std::move(decoded).Value();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.begin()->first, 2500);
    EXPECT_EQ(frames.begin()->second.hold, 0);
    const glm::mat4 stored =
        frames.begin()->second.state.Get<glm::mat4>(StateSync::WorldStateBlock::HeadTransform);
    for (int c = 0; c < 4; ++c)
        EXPECT_LT(glm::distance(glm::vec4(stored[c]), glm::vec4(head[c])), 1e-5f) << c;
    file.Close();
}
