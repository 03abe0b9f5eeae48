// The settings menu in a running Core: tabs, handlers, reset prompts, steppers and sliders,
// the room shared with the session, the video locks and the audio device lists on OpenAL
// Soft's null back end.
#include "menustates/config/ConfigMenuState.h"

#include "../MenuFixture.h"
#include "../MenuPictures.h"
#include "audio/AudioDeviceSelector.h"
#include "audio/AudioScene.h"
#include "hud/HUD.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "support/GuiActions.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"
#include "vrroom/RoomManager.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

namespace
{
// OpenAL Soft reads its configuration once per process: the null back end, which lists one
// output device that always opens and no capture device, for every test of this program.
class NullAudioEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (const char* previous = std::getenv("ALSOFT_CONF"))
            m_previous = previous;
        std::ofstream(m_folder.Path() / "alsoft.conf") << "[general]\ndrivers = null\n";
        setenv("ALSOFT_CONF", (m_folder.Path() / "alsoft.conf").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_previous)
            setenv("ALSOFT_CONF", m_previous->c_str(), 1);
        else
            unsetenv("ALSOFT_CONF");
    }

private:
    VeTest::TempDir m_folder;
    std::optional<std::string> m_previous;
};
[[maybe_unused]] ::testing::Environment* const g_nullAudio =
    ::testing::AddGlobalTestEnvironment(new NullAudioEnvironment);

class ConfigMenuTest : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        Start("");
        m_display->SetViewVisible(VirtualDisplay::kMainView, true);
        m_state = m_menus->PushState<ConfigMenuState>();
    }
    void TearDown() override
    {
        ConfigManager::SetVariableChangedCallback({});
        if (m_core)
            if (MultiplayerClient* client = m_core->GetMultiplayerClient())
                client->Disconnect();
        MenuFixture::TearDown();
    }
    GuiElement* Find(const char* name) const { return m_state->GetRoot()->FindChild(name); }
    std::string Shown(const char* name) const { return Text(Find(name)); }
    void Send(const std::string& action, const std::string& argument = "", bool checked = false,
              float value = 0.0f, bool ongoing = false)
    {
        m_core->GetEventManager()->Dispatch(
            VeTest::Action(action, argument, checked, value, 0.0f, ongoing), 1);
    }
    // Answers the shown question and lets the answer's job run, then lets a notice pass.
    void Answer(const char* option)
    {
        SendAction(option, "", VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
    }
    std::string PromptText(const char* element) const
    {
        return Text(m_menus->GetPromptRoot()->FindChild(element));
    }
    void PassNotice()
    {
        m_menus->OnTick(0.6f);
        m_menus->OnTick(0.6f);
    }
    std::string ConfigFileText() const
    {
        std::ifstream file(ConfigFiles::GetSettingsFolder() / "config.xml");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static float SliderValue(GuiElement* element)
    {
        auto* slider = dynamic_cast<Slider*>(element);
        return slider ? slider->GetValue() : std::numeric_limits<float>::quiet_NaN();
    }
    static float RuleValue(GuiElement* element, int32_t kind)
    {
        for (const LayoutRule& rule : element->GetLayoutRules())
            if (rule.kind == kind)
                return rule.value;
        return std::numeric_limits<float>::quiet_NaN();
    }

    ConfigMenuState* m_state = nullptr;
};

TEST_F(ConfigMenuTest, LoadShowsTheGeneralTabAndEveryTabButtonSelectsItsTab)
{
    EXPECT_EQ(m_state->GetMenuID(), IState::Config);
    EXPECT_EQ(m_state->GetCurrentTab(), ConfigMenuState::General);
    GuiElement* content = Find("TabContent");
    ASSERT_NE(content, nullptr);
    ASSERT_NE(content->FindChild("check_component_color"), nullptr);
    EXPECT_EQ(Shown("GeneralLabel"), "<b>General</b>");
    EXPECT_EQ(Shown("OctreeLabel"), "Rendering");
    EXPECT_EQ(Find("button_generalTab")->GetRenderProxy().GetColor(), ThemeColour("Background"));
    auto* list = dynamic_cast<ScrollWindow*>(Find("ScrollingList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSnapInterval(), std::numeric_limits<float>::min());

    const struct
    {
        const char* button;
        int32_t tab;
        const char* label;
        const char* bold;
        const char* control;
    } tabs[] = {
        {"button_octreeTab", 1, "OctreeLabel", "<b>Rendering</b>", "label_workingset_size"},
        {"button_captureTab", 2, "VideoLabel", "<b>Video</b>", "BitRateSlider"},
        {"button_audioTab", 3, "AudioLabel", "<b>Audio</b>", "audio_output_list_container"},
        {"button_controllerTab", 4, "ControllerLabel", "<b>Controller</b>",
         "check_primaryTeleport"},
        {"button_generalTab", 0, "GeneralLabel", "<b>General</b>", "demoMode"},
    };
    for (const auto& t : tabs)
    {
        Send(t.button);
        m_menus->OnTick(0.016f);
        EXPECT_EQ(m_state->GetCurrentTab(), t.tab) << t.button;
        EXPECT_EQ(Shown(t.label), t.bold) << t.button;
        EXPECT_NE(content->FindChild(t.control), nullptr) << t.button;
        // One list at a time in "TabContent".
        EXPECT_EQ(content->GetChildCount(), 1u) << t.button;
        EXPECT_EQ(Find(t.button)->GetRenderProxy().GetColor(), ThemeColour("Background"));
        for (const auto& other : tabs)
            if (other.tab != t.tab)
            {
                EXPECT_EQ(Find(other.button)->GetRenderProxy().GetColor(),
                          ThemeColour("Transparent"))
                    << other.button;
                EXPECT_NE(Shown(other.label), other.bold) << other.label;
            }
        EXPECT_TRUE(m_state->HasHandler("close_menu"));
        EXPECT_TRUE(m_state->HasHandler("button_captureTab"));
    }

    VeTest::LogCapture log;
    Send("no_such_setting");
    EXPECT_TRUE(log.Contains("Unknown event: no_such_setting"));

    Send("close_menu");
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kMainView));
}

TEST_F(ConfigMenuTest, RefreshRebuildsOnlyAShownRenderingTab)
{
    Send("button_captureTab");
    ConfigManager::SetFloatVariable("blockStop", 0.5f);
    Send("button_octreeTab", "refresh");
    EXPECT_EQ(m_state->GetCurrentTab(), ConfigMenuState::Video);
    EXPECT_EQ(Shown("VideoLabel"), "<b>Video</b>");

    Send("button_octreeTab");
    EXPECT_EQ(Shown("label_workingset_size"), "0.500 ");
    ConfigManager::SetFloatVariable("blockStop", 1.5f);
    // The caption of another tab written by hand stays: a refresh leaves the captions.
    if (auto* label = dynamic_cast<Label*>(Find("OctreeLabel")))
        label->SetText("marked", false);
    Send("button_octreeTab", "refresh");
    EXPECT_EQ(Shown("label_workingset_size"), "1.500 ");
    EXPECT_EQ(Shown("OctreeLabel"), "marked");
    EXPECT_EQ(m_state->GetCurrentTab(), ConfigMenuState::Rendering);
}

TEST_F(ConfigMenuTest, AVideoResetRestoresItsSevenKeysOnlyAfterTheReset)
{
    Send("button_captureTab");
    const struct
    {
        const char* key;
        std::string changed;
    } keys[] = {{"captureBitRateMbps", "12.5"},    {"cameraSmoothing", "0.25"},
                {"useHighDataQuality", "false"},   {"renderScaleBar", "false"},
                {"captureFrameRate", "45"},        {"videoCaptureMode", "Mono 360"},
                {"videoCaptureResolution", "2560"}};
    ConfigManager::SetFloatVariable("captureBitRateMbps", 12.5f);
    ConfigManager::SetFloatVariable("cameraSmoothing", 0.25f);
    ConfigManager::SetBoolVariable("useHighDataQuality", false);
    ConfigManager::SetBoolVariable("renderScaleBar", false);
    ConfigManager::SetIntVariable("captureFrameRate", 45);
    ConfigManager::SetStringVariable("videoCaptureMode", "Mono 360");
    ConfigManager::SetIntVariable("videoCaptureResolution", 2560);
    // Outside the tab's list: a reset leaves it.
    ConfigManager::SetFloatVariable("blockStop", 0.7f);
    (void)keys;

    Send("video_resetDefaults");
    ASSERT_TRUE(m_display->IsViewVisible(VirtualDisplay::kPrompt));
    EXPECT_EQ(PromptText("promptTitle"), "Reset to defaults?");
    EXPECT_EQ(PromptText("promptLabel"),
              "This will change all <b>Video</b> settings back to their defaults.");
    EXPECT_EQ(PromptText("option1Label"), "Cancel");
    EXPECT_EQ(PromptText("option2Label"), "Reset");
    Answer("promptOption1");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("captureBitRateMbps"), 12.5f);
    EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "Mono 360");
    EXPECT_EQ(ConfigManager::GetIntVariable("videoCaptureResolution"), 2560);

    Send("video_resetDefaults");
    Answer("promptOption2");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("captureBitRateMbps"), 50.0f);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("cameraSmoothing"), 1.0f);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("useHighDataQuality"));
    EXPECT_TRUE(ConfigManager::GetBoolVariable("renderScaleBar"));
    EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 30);
    EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "Normal");
    EXPECT_EQ(ConfigManager::GetIntVariable("videoCaptureResolution"), 1080);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("blockStop"), 0.7f);
    const std::string file = ConfigFileText();
    EXPECT_NE(file.find("name=\"videoCaptureMode\" value=\"Normal\""), std::string::npos) << file;
    // The tab was rebuilt before the notice: it shows the restored values.
    EXPECT_EQ(Shown("label_current_capture_mode"), "Normal");
    EXPECT_EQ(Shown("label_current_resolution"), "1920 x 1080");
    EXPECT_EQ(Shown("capture_bitRate_value"), "50.0 Mbps");
    EXPECT_EQ(PromptText("promptTitle"), "<b>Video</b> settings restored to defaults.");
    EXPECT_TRUE(m_display->IsViewVisible(VirtualDisplay::kPrompt));
    m_menus->OnTick(0.6f);
    EXPECT_TRUE(m_display->IsViewVisible(VirtualDisplay::kPrompt));
    m_menus->OnTick(0.5f);
    EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kPrompt)) << "shown for one second";
}

TEST_F(ConfigMenuTest, TheOtherResetsRestoreTheirListsAndTheAudioTabHasNone)
{
    const struct
    {
        const char* tab;
        const char* action;
        const char* key;
        float changed;
        float restored;
        const char* notice;
    } resets[] = {
        {"button_generalTab", "general_resetDefaults", "menuBrightness", 0.3f, 1.0f,
         "<b>General</b> settings restored to defaults."},
        {"button_octreeTab", "octree_resetDefaults", "skyboxBrightness", 0.4f, 1.0f,
         "<b>Rendering</b> settings restored to defaults."},
        {"button_controllerTab", "controller_resetDefaults", "controllerSmoothing", 0.2f, 1.0f,
         "<b>Controller</b> settings restored to defaults."},
    };
    for (const auto& r : resets)
    {
        Send(r.tab);
        ConfigManager::SetFloatVariable(r.key, r.changed);
        Send(r.action);
        Answer("promptOption2");
        EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable(r.key), r.restored) << r.action;
        EXPECT_EQ(PromptText("promptTitle"), r.notice);
        PassNotice();
    }
    Send("button_audioTab");
    EXPECT_FALSE(m_state->HasHandler("audio_resetDefaults"));
    EXPECT_FALSE(m_state->HasHandler("general_resetDefaults"));
}

TEST_F(ConfigMenuTest, SteppersWrapAndShowTheStoredValue)
{
    Send("button_octreeTab");
    ConfigManager::SetFloatVariable("blockStop", 2.0f);
    Send("volaction_inc_workingset");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("blockStop"), 0.1f);
    EXPECT_EQ(Shown("label_workingset_size"), "0.100 ");
    Send("volaction_dec_workingset");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("blockStop"), 2.0f);
    EXPECT_EQ(Shown("label_workingset_size"), "2.000 ");
    ConfigManager::SetFloatVariable("blockStop", 0.15f);
    Send("volaction_dec_workingset");
    EXPECT_EQ(Shown("label_workingset_size"), "2.000 ");

    ConfigManager::SetIntVariable("maxLevel", 1);
    Send("volaction_dec_maxdepth");
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 0);
    EXPECT_EQ(Shown("label_maxdepth"), "None");
    Send("volaction_dec_maxdepth");
    EXPECT_EQ(Shown("label_maxdepth"), "None");
    for (int i = 0; i < 12; ++i)
        Send("volaction_inc_maxdepth");
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 10);
    EXPECT_EQ(Shown("label_maxdepth"), "10");

    // Foveation writes the distortion the box is read from.
    Send("enableFoveation", "", true);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("voxelDistortionCoeff"), 4.0f);
    Send("enableFoveation", "", false);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("voxelDistortionCoeff"), 1.0f);
    Send("button_octreeTab");
    EXPECT_FALSE(Checked(Find("FoveationCheckbox")));
}

TEST_F(ConfigMenuTest, ADraggedSliderShowsEveryValueAndStoresOnlyTheRelease)
{
    int saves = 0;
    ConfigManager::SetVariableChangedCallback([&saves] { ++saves; });
    GuiElement* slider = Find("menuBrightnessSlider");
    ASSERT_NE(slider, nullptr);
    for (const float value : {0.2f, 0.4f, 0.6f, 0.8f})
    {
        Send("menuBrightness", "", false, value, true);
        EXPECT_EQ(Shown("menuBrightnessValue"),
                  std::to_string(int(std::lround(value * 100))) + "%");
        EXPECT_FLOAT_EQ(SliderValue(slider), value);
        EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("menuBrightness"), 1.0f);
    }
    EXPECT_EQ(saves, 0);
    Send("menuBrightness", "", false, 0.8f, false);
    EXPECT_EQ(saves, 1);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("menuBrightness"), 0.8f);

    // Checks store the box's flag; the wrist hand toggles and names the hand.
    Send("demoMode", "", true);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("demoMode"));
    EXPECT_TRUE(m_core->GetHUD()->IsShowingText());
    Send("colorBlind", "", true);
    EXPECT_TRUE(ConfigManager::GetBoolVariable("useColorBlindMode"));
    Send("button_controllerTab");
    const bool hand = ConfigManager::GetBoolVariable("isPrimaryWristHand");
    Send("switch_hand");
    EXPECT_EQ(ConfigManager::GetBoolVariable("isPrimaryWristHand"), !hand);
    EXPECT_EQ(Shown("option_label_hand"), hand ? "Right" : "Left");
}

TEST_F(ConfigMenuTest, WithoutAProjectTheDifferenceShaderAndDepthHintAreAbsent)
{
    EXPECT_FALSE(Find("check_useDifferenceShader")->IsVisible());
    EXPECT_FALSE(Find("useDifferenceShaderLabel")->IsVisible());
    Send("useDifferenceShader", "", true);
    Send("button_octreeTab");
    EXPECT_EQ(Shown("MaxDepthHint"), "");
}

TEST_F(ConfigMenuTest, SkyboxesStepThroughNoneAndTheGreenScreenBlocksThem)
{
    Send("button_octreeTab");
    ConfigManager::SetIntVariable("skyboxID", 0);
    Send("skybox_prev");
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), -1);
    EXPECT_EQ(Shown("label_skybox_name"), "None");
    Send("skybox_prev");
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), 7);
    EXPECT_EQ(Shown("label_skybox_name"), "Courtroom");
    Send("skybox_next");
    Send("skybox_next");
    EXPECT_EQ(Shown("label_skybox_name"), "Nebulae");

    Send("enableGreenScreen", "", true);
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), -2);
    EXPECT_EQ(Shown("label_skybox_name"), "Green Screen");
    Send("skybox_next");
    Send("skybox_prev");
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), -2);
    EXPECT_EQ(Shown("label_skybox_name"), "Green Screen");
    Send("button_octreeTab");
    EXPECT_TRUE(Checked(Find("check_enable_greenscreen")));
    Send("enableGreenScreen", "", false);
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), -1);
    EXPECT_EQ(Shown("label_skybox_name"), "None");
}

TEST_F(ConfigMenuTest, WhileRecordingTheRoomIsPublishedToTheWorldState)
{
    Send("button_octreeTab");
    MultiplayerClient& client = *m_core->GetMultiplayerClient();
    StateSync::WorldState& world = *m_core->GetWorldState();
    // Not connected, not recording: the skybox is local only.
    const int32_t before = world.Get<int32_t>(StateSync::WorldStateBlock::SkyboxID);
    Send("keepTVandFloor", "", true);
    EXPECT_TRUE(m_core->GetRoom()->GetKeepTVandFloor());
    Send("enableGreenScreen", "", true);
    EXPECT_EQ(world.Get<int32_t>(StateSync::WorldStateBlock::SkyboxID), before);

    Qe::FileHandle recording(std::make_unique<MemoryFileAppenable>(), "");
    client.Record(recording);
    ASSERT_EQ(client.GetState(), MultiplayerClient::Recording);
    Send("enableGreenScreen", "", true);
    const int32_t shared = world.Get<int32_t>(StateSync::WorldStateBlock::SkyboxID);
    EXPECT_EQ(shared, -10);
    EXPECT_EQ(ConfigMenuState::DecodeSkybox(shared), std::make_pair(-2, true));

    Send("roomBrightness", "", false, 0.4f, true);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("roomBrightness"), 1.0f);
    EXPECT_EQ(Shown("roomBrightnessValue"), "40%");
    Send("roomBrightness", "", false, 0.4f, false);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("roomBrightness"), 0.4f);
    EXPECT_FALSE(ConfigManager::GetBoolVariable("useAutoRoomBrightness"));
    EXPECT_FLOAT_EQ(world.Get<float>(StateSync::WorldStateBlock::RoomBrightness), 0.4f);
    EXPECT_FALSE(world.Get<bool>(StateSync::WorldStateBlock::UseAutoBrightness));
    EXPECT_FALSE(Checked(Find("check_manual_brightness")));
    client.Disconnect();
}

TEST_F(ConfigMenuTest, FurnitureFollowsTheTableModeLimits)
{
    RoomManager& room = *m_core->GetRoom();
    room.SetTableSeating(3);
    room.SetChairCount(2);
    Send("button_octreeTab");
    EXPECT_EQ(Shown("label_table"), "Interview");
    EXPECT_EQ(Shown("chair_label"), "2");
    Send("table_next");
    EXPECT_EQ(Shown("label_table"), "OFF");
    EXPECT_EQ(Shown("chair_label"), "0");
    EXPECT_EQ(room.GetTableMode(), 0);
    EXPECT_EQ(room.GetChairCount(), 0);

    Send("table_next");
    EXPECT_EQ(Shown("label_table"), "Conference");
    EXPECT_EQ(room.GetChairCount(), 0) << "Conference keeps the chairs";
    for (int i = 0; i < 12; ++i)
        Send("add_chair");
    EXPECT_EQ(room.GetChairCount(), 10);
    EXPECT_EQ(Shown("chair_label"), "10");
    room.SetChairCount(0);
    Send("remove_chair");
    EXPECT_EQ(room.GetChairCount(), 10) << "0 - 1 wraps to 255, Conference allows 10";

    Send("table_next");
    EXPECT_EQ(Shown("label_table"), "Round Table");
    for (int i = 0; i < 4; ++i)
        Send("add_chair");
    EXPECT_EQ(room.GetChairCount(), 12);
    Send("table_prev");
    Send("table_prev");
    EXPECT_EQ(Shown("label_table"), "OFF");
    Send("table_prev");
    EXPECT_EQ(Shown("label_table"), "Interview");
    Send("add_chair");
    EXPECT_EQ(room.GetChairCount(), 2);

    // In mirror mode the furniture only says why it does not move.
    m_core->GetWorldState()->Set<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled, true);
    Send("table_next");
    EXPECT_EQ(room.GetTableMode(), 3);
    EXPECT_EQ(Shown("label_table"), "Interview");
    Send("remove_chair");
    EXPECT_EQ(room.GetChairCount(), 2);
    m_core->GetWorldState()->Set<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled, false);
}

TEST_F(ConfigMenuTest, VideoModesResolutionsAndRatesStepAndLockDuringACapture)
{
    ConfigManager::SetStringVariable("videoCaptureMode", "Normal");
    ConfigManager::SetIntVariable("videoCaptureResolution", 1080);
    ConfigManager::SetIntVariable("captureFrameRate", 60);
    Send("button_captureTab");
    EXPECT_EQ(Shown("label_current_resolution"), "1920 x 1080");
    Send("vidcapture_increase_state");
    EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "Stereo 360");
    EXPECT_EQ(ConfigManager::GetIntVariable("videoCaptureResolution"), 4096);
    EXPECT_EQ(Shown("label_current_capture_mode"), "Stereo 360");
    EXPECT_EQ(Shown("label_current_resolution"), "4096 x 4096");
    ASSERT_EQ(m_state->GetResolutionOptions().size(), 3u);
    Send("vidcapture_decrease_resolution");
    EXPECT_EQ(Shown("label_current_resolution"), "5760 x 5760");
    Send("vidcapture_increase_state");
    EXPECT_EQ(ConfigManager::GetIntVariable("videoCaptureResolution"), 7200);
    Send("vidcapture_increase_resolution");
    Send("vidcapture_decrease_resolution");
    EXPECT_EQ(ConfigManager::GetIntVariable("videoCaptureResolution"), 7200);
    EXPECT_EQ(Shown("label_current_resolution"), "3600 x 7200");
    Send("vidcapture_increase_framerate");
    EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 24);
    EXPECT_EQ(Shown("label_current_framerate"), "24");
    Send("stereoResolution", "5120");
    EXPECT_EQ(ConfigManager::GetIntVariable("stereoResolution"), 5120);
    {
        VeTest::LogCapture log;
        Send("captureResolution", "12x");
        EXPECT_EQ(ConfigManager::GetIntVariable("captureResolution"), 1080);
        EXPECT_TRUE(log.Contains("not a number"));
    }

    KeyFrameManager& keyFrames = *m_core->GetKeyFrameManager();
    keyFrames.SetIsCapturing(true);
    Send("vidcapture_increase_state");
    Send("vidcapture_increase_framerate");
    Send("captureResolution", "2160");
    EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "Stereo 180");
    EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 24);
    EXPECT_EQ(ConfigManager::GetIntVariable("captureResolution"), 1080);
    // The data-quality box shows the stored value again; the bit-rate slider springs back.
    const bool quality = ConfigManager::GetBoolVariable("useHighDataQuality");
    Send("captureDataQuality", "", !quality);
    EXPECT_EQ(Checked(Find("check_dataQuality")), quality);
    EXPECT_EQ(ConfigManager::GetBoolVariable("useHighDataQuality"), quality);
    Send("captureBitRate", "", false, 20.0f, false);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("captureBitRateMbps"), 50.0f);
    EXPECT_FLOAT_EQ(SliderValue(Find("BitRateSlider")), 50.0f);
    // Smoothing is not locked.
    Send("captureCameraSmoothing", "", false, 0.5f, false);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("cameraSmoothing"), 0.5f);
    keyFrames.SetIsCapturing(false);
    Send("captureBitRate", "", false, 20.0f, false);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("captureBitRateMbps"), 20.0f);
    EXPECT_EQ(Shown("capture_bitRate_value"), "20.0 Mbps");
}

TEST_F(ConfigMenuTest, StoredValuesOutOfRangeShowAValidValueAndStayUntilChanged)
{
    ConfigManager::SetIntVariable("skyboxID", 99);
    ConfigManager::SetFloatVariable("blockStop", std::numeric_limits<float>::quiet_NaN());
    ConfigManager::SetIntVariable("maxLevel", 40);
    ConfigManager::SetIntVariable("captureFrameRate", 7);
    ConfigManager::SetStringVariable("videoCaptureMode", "x");
    ConfigManager::SetIntVariable("videoCaptureResolution", 333);
    Send("button_octreeTab");
    EXPECT_EQ(Shown("label_skybox_name"), "None");
    EXPECT_EQ(Shown("label_workingset_size"), "0.100 ");
    EXPECT_EQ(Shown("label_maxdepth"), "10");
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), 99);
    EXPECT_EQ(ConfigManager::GetIntVariable("maxLevel"), 40);
    Send("skybox_next");
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), 0);
    Send("volaction_inc_workingset");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("blockStop"), 0.2f);

    Send("button_captureTab");
    EXPECT_EQ(Shown("label_current_capture_mode"), "Normal");
    EXPECT_EQ(Shown("label_current_resolution"), "1280 x 720");
    EXPECT_EQ(Shown("label_current_framerate"), "24");
    EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "x");
    EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 7);
    Send("vidcapture_increase_framerate");
    EXPECT_EQ(ConfigManager::GetIntVariable("captureFrameRate"), 30);
    Send("vidcapture_decrease_state");
    EXPECT_EQ(ConfigManager::GetStringVariable("videoCaptureMode"), "Anaglyph");
    EXPECT_EQ(ConfigManager::GetIntVariable("videoCaptureResolution"), 720);
}

TEST_F(ConfigMenuTest, DeviceListsAreBuiltFromTheSelectorAndKeepTheHighlight)
{
    AudioScene* audio = m_core->GetAudioScene();
    ASSERT_NE(audio, nullptr);
    AudioDeviceSelector* selector = audio->GetDeviceSelector();
    ASSERT_NE(selector, nullptr);
    const std::vector<std::string> outputs = selector->GetAvailableOutputDeviceNames();
    ASSERT_FALSE(outputs.empty()) << "the null back end lists its device";

    Send("button_audioTab");
    auto* container = dynamic_cast<ScrollWindow*>(Find("audio_output_list_container"));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->GetChildCount(), 0u) << "lists come with the first poll";
    m_menus->OnTick(0.1f);
    EXPECT_EQ(container->GetChildCount(), 0u);
    m_menus->OnTick(0.1f);
    ASSERT_EQ(container->GetChildCount(), outputs.size());
    EXPECT_EQ(container->GetContentLength(), 90.0f * float(outputs.size()));
    EXPECT_EQ(container->GetSnapInterval(), 90.0f);
    const std::string current = selector->GetCurrentOutputDeviceName();
    auto checkItems = [&]
    {
        for (size_t i = 0; i < outputs.size(); ++i)
        {
            GuiElement* item = container->GetChild(i);
            EXPECT_FLOAT_EQ(RuleValue(item, LayoutRule::Top), 80.0f * float(i));
            auto* root = dynamic_cast<GuiWidget*>(item->FindChild("item_root_" + outputs[i]));
            ASSERT_NE(root, nullptr) << outputs[i];
            EXPECT_EQ(root->GetArgument(), outputs[i]);
            EXPECT_EQ(Text(item->FindChild("item_name")),
                      ConfigMenuState::ShortOutputName(outputs[i]));
            EXPECT_EQ(root->GetRenderProxy().GetColor() == ThemeColour("Button"),
                      outputs[i] == current)
                << outputs[i];
        }
    };
    checkItems();
    // What the list shows until it is built again: a rebuilt list shows the selector's names
    // and highlight whatever the old items showed.
    auto markShownItems = [&]
    {
        for (size_t i = 0; i < container->GetChildCount(); ++i)
        {
            auto* name = dynamic_cast<Label*>(container->GetChild(i)->FindChild("item_name"));
            ASSERT_NE(name, nullptr);
            name->SetText("stale", false);
        }
    };
    markShownItems();

    // Choosing the open device stores it and rebuilds the list at the next poll.
    Send("select_audio_output", current);
    EXPECT_EQ(ConfigManager::GetStringVariable("defaultAudioOutput"), current);
    m_menus->OnTick(0.2f);
    ASSERT_EQ(container->GetChildCount(), outputs.size());
    checkItems();
    // A device the selector refuses changes nothing: the list stays as it is shown.
    markShownItems();
    Send("select_audio_output", "No such device (anywhere)");
    EXPECT_EQ(ConfigManager::GetStringVariable("defaultAudioOutput"), current);
    m_menus->OnTick(0.2f);
    ASSERT_EQ(container->GetChildCount(), outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i)
        EXPECT_EQ(Text(container->GetChild(i)->FindChild("item_name")), "stale")
            << "nothing changed, nothing rebuilt";

    // The null back end has no microphone: an empty list.
    auto* inputs = dynamic_cast<ScrollWindow*>(Find("audio_input_list_container"));
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(inputs->GetChildCount(), selector->GetAvailableInputDeviceNames().size());

    // The level bars follow the scene's amplitude.
    int* amplitude = audio->GetCaptureAmplitudePtr();
    const int saved = *amplitude;
    *amplitude = 1056;
    m_menus->OnTick(0.2f);
    EXPECT_FLOAT_EQ(RuleValue(Find("input3"), LayoutRule::Height), 100.0f);
    EXPECT_LT(RuleValue(Find("input1"), LayoutRule::Height), 100.0f);
    *amplitude = 0;
    m_menus->OnTick(0.2f);
    EXPECT_NEAR(RuleValue(Find("input1"), LayoutRule::Height), 5.03f, 1e-3f);

    // The General tab's microphone meter: all five fills without sound, none at 1000.
    Send("button_generalTab");
    m_menus->OnTick(0.016f);
    for (const char* fill : {"MicrophoneFill1", "MicrophoneFill5"})
        EXPECT_TRUE(Find(fill)->IsVisible()) << fill;
    *amplitude = 600;
    m_menus->OnTick(0.016f);
    EXPECT_FALSE(Find("MicrophoneFill3")->IsVisible());
    EXPECT_TRUE(Find("MicrophoneFill4")->IsVisible());
    *amplitude = 1000;
    m_menus->OnTick(0.016f);
    EXPECT_FALSE(Find("MicrophoneFill5")->IsVisible());
    *amplitude = saved;
    EXPECT_EQ(Shown("MicrophoneName").rfind("<c#186484ff>", 0), 0u);
}

TEST_F(ConfigMenuTest, ExhibitModeLeavesForTheMainMenu)
{
    const size_t depth = m_menus->GetStateCount();
    Send("button_startExhibitMode");
    EXPECT_EQ(m_menus->GetStateCount(), depth);
    ASSERT_NE(m_menus->GetFrontState(), nullptr);
    EXPECT_EQ(m_menus->GetFrontState()->GetMenuID(), IState::MainMenu);
    m_menus->OnTick(0.016f);
}
// A hand's ray on the panels, aimed through the view's frame at an element's centre (or a
// point of it), as the tool chain's menu action hands the display its hits.
class ConfigMenuPointingTest : public ConfigMenuTest
{
protected:
    void SetUp() override
    {
        ConfigMenuTest::SetUp();
        if (IsSkipped())
            return;
        // Start from the base state: the navigation bar opens the settings.
        m_menus->PopState();
        m_menus->OnTick(0.016f);
        m_state = nullptr;
        Frame();
    }
    void Frame()
    {
        m_menus->SetIsMenuOpen(true, false);
        m_menus->OnTick(0.016f);
        m_menus->OnUIPreRender();
    }
    // The hit of a ray straight onto the view at the element's point (u, v in 0-1 of its
    // rectangle, left to right and top to bottom).
    MenuViewIntersection Aim(int32_t view, GuiElement* root, GuiElement* element, float u = 0.5f,
                             float v = 0.5f)
    {
        const glm::vec4 world = root->GetParentRect();
        const glm::vec4 rect = element->GetRect();
        const float x = rect.x + (rect.z - rect.x) * u;
        const float y = rect.y + (rect.w - rect.y) * v;
        const glm::vec2 normalized(x / world.z, y / world.y);
        const glm::mat4 model = m_display->GetViewModelMatrix(view);
        const glm::vec2 half = m_display->GetViewHalfExtents(view);
        const glm::vec3 point(model * glm::vec4(normalized * half, 0.0f, 1.0f));
        const glm::vec3 facing = glm::normalize(glm::vec3(model[2]));
        return m_display->GetIntersection(point + 0.5f * facing, -facing, 0, true);
    }
    void Click(const MenuViewIntersection& hit)
    {
        m_display->CursorMove(hit);
        m_display->CursorDown(hit);
        m_display->CursorUp(hit);
        Frame();
    }
};

TEST_F(ConfigMenuPointingTest, TheRayOpensTheSettingsPicksTheVideoTabAndDragsTheBitRate)
{
    GuiElement* bar = m_menus->GetNavigationBarRoot();
    ASSERT_NE(bar, nullptr);
    GuiElement* settings = bar->FindChild("SettingsButton");
    ASSERT_NE(settings, nullptr);
    const MenuViewIntersection onSettings = Aim(VirtualDisplay::kNavigationBar, bar, settings);
    ASSERT_EQ(onSettings.view, VirtualDisplay::kNavigationBar);
    Click(onSettings);
    IState* front = m_menus->GetFrontState();
    ASSERT_NE(front, nullptr);
    ASSERT_EQ(front->GetMenuID(), IState::Config);
    m_state = static_cast<ConfigMenuState*>(front);
    Frame();

    const MenuViewIntersection onVideo =
        Aim(VirtualDisplay::kMainView, m_state->GetRoot(), Find("button_captureTab"));
    ASSERT_EQ(onVideo.view, VirtualDisplay::kMainView);
    Click(onVideo);
    ASSERT_EQ(m_state->GetCurrentTab(), ConfigMenuState::Video);
    Frame();

    int saves = 0;
    ConfigManager::SetVariableChangedCallback([&saves] { ++saves; });
    GuiElement* slider = Find("BitRateSlider");
    ASSERT_NE(slider, nullptr);
    const float before = ConfigManager::GetFloatVariable("captureBitRateMbps");
    MenuViewIntersection hit = Aim(VirtualDisplay::kMainView, m_state->GetRoot(), slider, 0.2f);
    m_display->CursorMove(hit);
    m_display->CursorDown(hit);
    Frame();
    std::vector<float> shown;
    for (const float u : {0.35f, 0.5f, 0.65f, 0.8f})
    {
        hit = Aim(VirtualDisplay::kMainView, m_state->GetRoot(), slider, u);
        m_display->CursorMove(hit);
        Frame();
        shown.push_back(SliderValue(slider));
    }
    EXPECT_EQ(saves, 0) << "nothing stored while dragging";
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("captureBitRateMbps"), before);
    EXPECT_LT(shown.front(), shown.back()) << "the slider follows the hand";
    m_display->CursorUp(hit);
    Frame();
    EXPECT_EQ(saves, 1) << "stored once, at the release";
    const float stored = ConfigManager::GetFloatVariable("captureBitRateMbps");
    EXPECT_NE(stored, before);
    EXPECT_FLOAT_EQ(stored, SliderValue(slider));
    char label[32];
    std::snprintf(label, sizeof(label), "%.1f Mbps", double(stored));
    EXPECT_EQ(Shown("capture_bitRate_value"), label);
}

// The General and Video tabs as drawn into view 0's target, against stored pictures.
class ConfigMenuPicturesTest : public MenuPictures<ConfigMenuTest>
{
protected:
    // The labels take their font styles when the documents load: load them again now that
    // the fonts are there.
    void SetUp() override
    {
        MenuPictures<ConfigMenuTest>::SetUp();
        if (IsSkipped())
            return;
        ConfigManager::SetStringVariable("avatarName", "Ada");
        ConfigManager::SetStringVariable("avatarAffiliation", "Lab 3");
        m_menus->PopState();
        m_menus->OnTick(0.016f);
        m_state = m_menus->PushState<ConfigMenuState>();
    }
    // Pixels of light text inside an element's rectangle (rows bottom first, as GL reads).
    size_t GlyphPixels(const std::vector<VeTest::RGBA8>& pixels, int width, int height,
                       GuiElement* element) const
    {
        const glm::vec4 world = m_state->GetRoot()->GetParentRect();
        const glm::vec2 perPixel = element->GetUnitsPerPixel();
        const glm::vec4 rect = element->GetRect();
        const int left = std::max(0, int((rect.x - world.x) / perPixel.x));
        const int right = std::min(width, int((rect.z - world.x) / perPixel.x));
        const int bottom = std::max(0, int((rect.w - world.w) / perPixel.y));
        const int top = std::min(height, int((rect.y - world.w) / perPixel.y));
        size_t count = 0;
        for (int y = bottom; y < top; ++y)
            for (int x = left; x < right; ++x)
            {
                const VeTest::RGBA8& p = pixels[size_t(y) * size_t(width) + size_t(x)];
                count += int(p.r) + int(p.g) + int(p.b) > 450;
            }
        return count;
    }
};

TEST_F(ConfigMenuPicturesTest, TheGeneralAndVideoTabsLookAsStoredWithTheSelectedCaptionBold)
{
    int width = 0;
    int height = 0;
    const std::vector<VeTest::RGBA8> general = DrawView(VirtualDisplay::kMainView, width, height);
    ASSERT_EQ(width, 1503);
    ASSERT_EQ(height, 1024);
    CompareWithStored("config_menu_general.png", general, width, height);
    const size_t plainVideo = GlyphPixels(general, width, height, Find("button_captureTab"));

    Send("button_captureTab");
    const std::vector<VeTest::RGBA8> video = DrawView(VirtualDisplay::kMainView, width, height);
    CompareWithStored("config_menu_video.png", video, width, height);
    const size_t boldVideo = GlyphPixels(video, width, height, Find("button_captureTab"));
    EXPECT_GT(plainVideo, 50u) << "the plain caption is drawn";
    EXPECT_GT(boldVideo, plainVideo + plainVideo / 10) << "bold strokes are wider";
    // The other way round for the General caption.
    EXPECT_LT(GlyphPixels(video, width, height, Find("button_generalTab")),
              GlyphPixels(general, width, height, Find("button_generalTab")));
}
} // namespace
