// The drone director in the engine, held by simulated hands: the radial buttons switch the
// studio camera and its focus and say what they do next; the selfie stick grows and shrinks
// at half a unit a second with a haptic tick every eighth of a second (every update at a
// bound); the trigger places the studio camera at the stick's end, with the grip the
// teleprompter; the tablet lists the teleprompter's scripts (the last shown chosen when none
// is), shows the scroll speed as a percentage and keeps the font size within its table.
#include "support/ToolSessionMenus.h"

#include "configsettings/ConfigManager.h"
#include "datalibraries/TeleprompterScriptLibrary.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qescene/RenderProxy.h"
#include "qeframework/qevr/IController.h"
#include "studio/DroneCamera.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/tools/dronedirectortool/DroneDirectorToolLogic.h"
#include "toolchain/tools/dronedirectortool/DroneDirectorToolMenuHandler.h"
#include "toolchain/tools/dronedirectortool/DroneDirectorToolScene.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "virtualdisplay/Teleprompter.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kPrimary = 1;
constexpr int kSecondary = 0;
constexpr int kGrip = 2;
constexpr int kTrigger = 4;
constexpr float kDt = 1.0f / 90.0f;

class DroneDirectorToolSession
    : public VeTest::SharedToolMenuSessionTest<DroneDirectorToolMenuHandler>
{
protected:
    void SetUp() override
    {
        VE_SKIP_UNLESS_SESSION_READY(S());
        S().SelectTool("DroneDirectorTool");
        ASSERT_NE(Logic(kPrimary), nullptr);
        ASSERT_NE(Logic(kSecondary), nullptr);
    }
    static DroneCamera& Drone() { return *S().GetCore().GetDroneCamera(); }
    static Teleprompter& Prompter() { return *S().GetCore().GetTeleprompter(); }
    static DroneDirectorToolLogic* Logic(int hand)
    {
        return S().Find<DroneDirectorToolLogic>(hand);
    }
    static std::string Label(int hand, RadialSlot slot)
    {
        auto* radial = S().Find<HexaRadialMenuComponent>(hand);
        return radial ? radial->GetButtonLabel(slot) : "<no radial>";
    }
    static std::string Text(GuiElement* root, const char* name)
    {
        auto* label = dynamic_cast<::Label*>(root->FindChild(name));
        return label ? label->GetText() : "<missing>";
    }
    static void Act(int hand, const std::string& action, float value = 0.0f,
                    const std::string& argument = "", bool checked = false)
    {
        Qe::BasicEvents::GUIAction event;
        event.action = action;
        event.argument = argument;
        event.valueA = value;
        event.checked = checked;
        Menu(hand)->OnEvent(event);
    }
    // The logic's updates with the controller's own, which hands the pulses to the runtime;
    // without drawing frames. The pulses the hand received meanwhile.
    static size_t Updates(int hand, int count)
    {
        const size_t before = S().Pulses(hand).size();
        const Qe::VR::IControllerPtr controller = S().Controller(hand);
        for (int i = 0; i < count; ++i)
        {
            Logic(hand)->Update(kDt);
            controller->Update(kDt);
        }
        return S().Pulses(hand).size() - before;
    }
    // Where the stick of the given length ends, from the pose the back end reports: the tip's
    // pointing axis carried on past it.
    static glm::vec3 ExpectedEnd(int hand, float length)
    {
        const Qe::VR::IControllerPtr controller = S().Controller(hand);
        const glm::mat4 m = controller->GetOrientation();
        const glm::vec3 base = S().GetCore().GetVRWorldTransform()->TransformPoint(
            controller->GetPosition() + glm::vec3(m[3]));
        const glm::vec3 tip = S().ExpectedTip(hand);
        return base + (tip - base) * ((length + 0.07f) / 0.07f);
    }
};
} // namespace

TEST_F(DroneDirectorToolSession, TheRadialSwitchesTheCameraAndItsFocusAndOffersTheOther)
{
    EXPECT_NE(S().Find<DroneDirectorToolScene>(kPrimary), nullptr);
    const RadialSlot camera = HexaButtonSlot(3);
    const RadialSlot focus = HexaButtonSlot(2);
    EXPECT_EQ(Label(kPrimary, HexaButtonSlot(0)), "Extend Selfie Stick");
    EXPECT_EQ(Label(kPrimary, HexaButtonSlot(1)), "Shorten Selfie Stick");
    // The fresh label offers to switch off a camera that starts switched off.
    ASSERT_FALSE(Drone().GetIsDroneEnabled());
    EXPECT_EQ(Label(kPrimary, camera), "Turn Studio Camera Off");
    Logic(kPrimary)->ToggleStudioCamera();
    EXPECT_TRUE(Drone().GetIsDroneEnabled());
    EXPECT_EQ(Label(kPrimary, camera), "Turn Studio Camera Off");
    Logic(kPrimary)->ToggleStudioCamera();
    EXPECT_FALSE(Drone().GetIsDroneEnabled());
    EXPECT_EQ(Label(kPrimary, camera), "Turn Studio Camera On");

    ASSERT_EQ(Drone().GetFocusMode(), 0);
    EXPECT_EQ(Label(kPrimary, focus), "Focus On Data");
    Drone().SetAreMenusDirty({false, false});
    Logic(kPrimary)->ToggleFocus();
    EXPECT_EQ(Drone().GetFocusMode(), 1);
    EXPECT_EQ(Label(kPrimary, focus), "Focus On User");
    EXPECT_EQ(Drone().GetAreMenusDirty(), std::make_pair(true, true));
    Logic(kPrimary)->ToggleFocus();
    EXPECT_EQ(Drone().GetFocusMode(), 0);
    EXPECT_EQ(Label(kPrimary, focus), "Focus On Data");
}

TEST_F(DroneDirectorToolSession, TheStickChangesHalfAUnitASecondAndTicksEveryEighth)
{
    // Extending for two seconds from the initial length: about 2.0, a tick whenever the
    // timer has passed an eighth (12 updates at 90 Hz), so 15.
    DroneDirectorToolLogic& grow = *Logic(kPrimary);
    ASSERT_FLOAT_EQ(grow.GetStickLength(), 1.0f);
    grow.StartExtending();
    EXPECT_EQ(Updates(kPrimary, 180), 15u);
    EXPECT_NEAR(grow.GetStickLength(), 2.0f, 1e-3f);
    // Leaving the button stops the change at once.
    grow.StopStick();
    EXPECT_EQ(Updates(kPrimary, 30), 0u);
    EXPECT_NEAR(grow.GetStickLength(), 2.0f, 1e-3f);

    // Shortening from 1.0 for two seconds stops just below 0.1, then ticks every update.
    DroneDirectorToolLogic& shrink = *Logic(kSecondary);
    ASSERT_FLOAT_EQ(shrink.GetStickLength(), 1.0f);
    shrink.StartShortening();
    Updates(kSecondary, 180);
    EXPECT_LT(shrink.GetStickLength(), DroneDirectorToolLogic::kMinLength);
    EXPECT_GT(shrink.GetStickLength(), DroneDirectorToolLogic::kMinLength - 0.5f * kDt - 1e-5f);
    const float bound = shrink.GetStickLength();
    EXPECT_EQ(Updates(kSecondary, 10), 10u);
    EXPECT_EQ(shrink.GetStickLength(), bound);
    shrink.StopStick();
    // Back to where the other tests expect it.
    shrink.StartExtending();
    Updates(kSecondary, 162);
    shrink.StopStick();
    grow.StartShortening();
    Updates(kPrimary, 180);
    grow.StopStick();
    EXPECT_NEAR(grow.GetStickLength(), 1.0f, 1e-3f);
}

TEST_F(DroneDirectorToolSession, TheTriggerPlacesTheCameraAndWithTheGripTheTeleprompter)
{
    DroneDirectorToolLogic& logic = *Logic(kPrimary);
    const float length = logic.GetStickLength();
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 0.6f, glm::vec3(0.0f, 1.0f, 0.0f));
    S().Pose(kPrimary, glm::vec3(0.2f, 1.2f, -0.3f), turned);
    Drone().SetDroneEnabled(false);
    // Both hands' menus are open, so the press's frame shows whether both were told: each
    // takes its own flag and shows the camera again, over a text made stale here.
    GuiElement* menus[] = {Load(kPrimary), Load(kSecondary)};
    S().Frames(1);
    Drone().SetAreMenusDirty({false, false});
    for (GuiElement* root : menus)
    {
        ASSERT_NE(root, nullptr);
        auto* focus = dynamic_cast<::Label*>(root->FindChild("label_focus_name"));
        ASSERT_NE(focus, nullptr);
        focus->SetText("stale", false);
    }

    // The press asks the camera to switch itself on; it follows the stick while held.
    S().Press(kPrimary, kTrigger);
    EXPECT_TRUE(logic.IsPlacing());
    EXPECT_EQ(Drone().GetAreMenusDirty(), std::make_pair(false, false));
    const std::string focus = Drone().GetFocusMode() == 1 ? "Data" : "User";
    for (GuiElement* root : menus)
        EXPECT_EQ(Text(root, "label_focus_name"), focus);
    S().Frames(1);
    EXPECT_TRUE(Drone().GetIsDroneEnabled());
    const glm::vec3 raise(0.0f, 0.0f, DroneDirectorToolLogic::kRaise);
    const glm::vec3 held = ExpectedEnd(kPrimary, length) + raise;
    EXPECT_LT(glm::distance(Drone().GetDronePosition(), held), 1e-4f);
    // The stick's end is the stick's length beyond the tip.
    EXPECT_NEAR(glm::distance(ExpectedEnd(kPrimary, length), S().ExpectedTip(kPrimary)), length,
                1e-4f);

    // The release leaves it where the stick ends now.
    S().Pose(kPrimary, glm::vec3(-0.1f, 1.4f, -0.2f), turned);
    S().Release(kPrimary, kTrigger);
    EXPECT_FALSE(logic.IsPlacing());
    const glm::vec3 placed = ExpectedEnd(kPrimary, length) + raise;
    EXPECT_LT(glm::distance(Drone().GetDronePosition(), placed), 1e-4f);

    // With the grip held the teleprompter shows and goes there instead; the camera stays.
    Prompter().SetVisible(false);
    S().Press(kPrimary, kGrip);
    S().Press(kPrimary, kTrigger);
    EXPECT_TRUE(Prompter().IsVisible());
    S().Pose(kPrimary, glm::vec3(0.3f, 1.1f, -0.4f), turned);
    S().Release(kPrimary, kTrigger);
    S().Release(kPrimary, kGrip);
    const glm::vec3 board = ExpectedEnd(kPrimary, length) + raise;
    EXPECT_LT(glm::distance(Prompter().GetPosition(), board), 1e-4f);
    EXPECT_LT(glm::distance(Drone().GetDronePosition(), placed), 1e-4f);
    Drone().SetDroneEnabled(false);
}

TEST_F(DroneDirectorToolSession, TheScriptListShowsTheLibraryAndTheLastAsChosen)
{
    // An empty library: the placeholder shows and the list has no length (not a negative one).
    GuiElement* root = Load(kPrimary);
    ASSERT_NE(root, nullptr);
    Menu(kPrimary)->Update(kDt);
    auto* list = dynamic_cast<ScrollWindow*>(root->FindChild("scripts_scrollwindow"));
    ASSERT_NE(list, nullptr);
    TeleprompterScriptLibrary& library = *S().GetCore().GetTeleprompterScriptLibrary();
    ASSERT_TRUE(library.GetScriptNames().empty());
    EXPECT_EQ(list->GetChildCount(), 0u);
    EXPECT_EQ(list->GetContentLength(), 0.0f);
    EXPECT_TRUE(root->FindChild("default_text")->IsVisible());

    // Three scripts, none chosen: all listed, the last coloured as chosen, the teleprompter
    // not told.
    const std::vector<std::string> names = {"Welcome", "Anatomy", "Closing"};
    for (const std::string& name : names)
        ASSERT_TRUE(library.CreateScript(name, ("Text of " + name).c_str()));
    const std::string shown = Prompter().GetScriptName();
    Menu(kPrimary)->RefreshScriptList();
    ASSERT_EQ(list->GetChildCount(), 3u);
    EXPECT_EQ(list->GetContentLength(), 3 * 85.0f - 30.0f);
    EXPECT_EQ(list->GetSnapInterval(), 75.0f);
    EXPECT_FALSE(root->FindChild("default_text")->IsVisible());
    EXPECT_EQ(Menu(kPrimary)->GetSelectedScript(), "Closing");
    EXPECT_EQ(Prompter().GetScriptName(), shown);
    // The proxy keeps colours linear: the chosen row's is the variable's, so converted.
    RenderProxy probe;
    probe.SetColor(GUILoader::Instance().GetColorVariable("Background"));
    const glm::vec4 chosen = probe.GetColor();
    for (size_t i = 0; i < names.size(); ++i)
    {
        SCOPED_TRACE(names[i]);
        auto* button = dynamic_cast<Button*>(list->GetChild(i)->FindChild("Button"));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetAction(), "selected_script");
        EXPECT_EQ(button->GetArgument(), names[i]);
        EXPECT_EQ(Text(list->GetChild(i), "ButtonLabel"), names[i]);
        EXPECT_EQ(button->GetRenderProxy().GetColor() == chosen, i == 2);
    }

    // Choosing a script tells the teleprompter and colours that one.
    Act(kPrimary, "selected_script", 0.0f, "Anatomy");
    EXPECT_EQ(Prompter().GetScriptName(), "Anatomy");
    Menu(kPrimary)->Update(kDt);
    auto* second = dynamic_cast<Button*>(list->GetChild(1)->FindChild("Button"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetRenderProxy().GetColor(), chosen);
    for (const std::string& name : names)
        library.RemoveScript(name);
}

TEST_F(DroneDirectorToolSession, SpeedFontAndFocusFollowTheMenuActions)
{
    GuiElement* primary = Load(kPrimary);
    GuiElement* secondary = Load(kSecondary);
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    const float speed = ConfigManager::GetFloatVariable("scrollSpeed");
    const int font = ConfigManager::GetIntVariable("teleprompterFontSize");
    const float mirror = ConfigManager::GetFloatVariable("mirrorSize");

    Act(kPrimary, "scrollSpeed", 0.5f);
    EXPECT_EQ(Text(primary, "scrollSpeedValue"), "50%");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("scrollSpeed"), 0.5f);
    // A value that is no number changes nothing.
    Act(kPrimary, "scrollSpeed", std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Text(primary, "scrollSpeedValue"), "50%");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("scrollSpeed"), 0.5f);
    Act(kPrimary, "mirrorsize", 1.25f);
    EXPECT_EQ(Text(primary, "mirrorSizeValue"), "1.25");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("mirrorSize"), 1.25f);

    // The font size stays within its table at either end.
    struct Case
    {
        int from;
        const char* action;
        int to;
        const char* name;
    };
    for (const Case& c :
         {Case{0, "font_bigger", 0, "Large"}, Case{5, "font_smaller", 5, "Smallest"},
          Case{2, "font_bigger", 1, "Medium"}, Case{2, "font_smaller", 3, "Small"}})
    {
        SCOPED_TRACE(std::string(c.action) + " from " + std::to_string(c.from));
        ConfigManager::SetIntVariable("teleprompterFontSize", c.from);
        Act(kPrimary, c.action);
        EXPECT_EQ(ConfigManager::GetIntVariable("teleprompterFontSize"), c.to);
        EXPECT_EQ(Text(primary, "label_font_name"), c.name);
    }

    // Swapping the focus on the primary hand's menu shows at once there, on the other hand's
    // menu at its next update.
    S().Frames(1);
    ASSERT_EQ(Drone().GetFocusMode(), 0);
    EXPECT_EQ(Text(secondary, "label_focus_name"), "User");
    Act(kPrimary, "swap_focus_mode");
    EXPECT_EQ(Drone().GetFocusMode(), 1);
    EXPECT_EQ(Text(primary, "label_focus_name"), "Data");
    EXPECT_EQ(Text(secondary, "label_focus_name"), "User");
    EXPECT_EQ(Drone().GetAreMenusDirty(), std::make_pair(false, true));
    Menu(kSecondary)->Update(kDt);
    EXPECT_EQ(Text(secondary, "label_focus_name"), "Data");
    EXPECT_EQ(Drone().GetAreMenusDirty(), std::make_pair(false, false));
    Act(kPrimary, "swap_focus_mode");

    // The check boxes follow the camera and the teleprompter on every update.
    Act(kPrimary, "droneToggle");
    EXPECT_TRUE(Drone().GetIsDroneEnabled());
    Act(kPrimary, "toggleTeleprompter", 0.0f, "", true);
    EXPECT_TRUE(Prompter().IsVisible());
    Menu(kSecondary)->Update(kDt);
    auto checked = [](GuiElement* root, const char* name)
    {
        auto* box = dynamic_cast<Button*>(root->FindChild(name));
        return box && box->IsChecked();
    };
    EXPECT_TRUE(checked(secondary, "toggle_drone_camera"));
    EXPECT_TRUE(checked(secondary, "check_enable_teleprompter"));
    Act(kPrimary, "droneToggle");
    Act(kPrimary, "toggleTeleprompter", 0.0f, "", false);
    Menu(kSecondary)->Update(kDt);
    EXPECT_FALSE(checked(secondary, "toggle_drone_camera"));
    EXPECT_FALSE(checked(secondary, "check_enable_teleprompter"));

    ConfigManager::SetFloatVariable("scrollSpeed", speed);
    ConfigManager::SetFloatVariable("mirrorSize", mirror);
    ConfigManager::SetIntVariable("teleprompterFontSize", font);
}
