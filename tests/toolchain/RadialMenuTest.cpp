// The radial menus: touch-pad positions to slots, opening and selecting in touch-pad and
// button mode, the published state, and the shipped GUI documents with icons and highlight.
#include "ToolchainFakes.h"
#include "configsettings/ConfigManager.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "support/ConfigSandbox.h"
#include "support/gl/EngineScene.h"
#include "toolchain/Tool.h"
#include "toolchain/components/HexaRadialMenuComponent.h"
#include "toolchain/components/RadialMenuComponent.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <pugixml.hpp>

namespace
{
using Controller = Qe::VR::IController;

TEST(RadialSlots, NamesSuffixesAndDirections)
{
    const std::pair<RadialSlot, const char*> names[] = {
        {0, "Up"},     {1, "Down"},    {2, "Left"},     {3, "Right"},
        {4, "UpLeft"}, {5, "UpRight"}, {6, "DownLeft"}, {7, "DownRight"},
        {8, "Center"}, {9, "None"},    {-1, "None"},    {100, "None"}};
    for (const auto& [slot, name] : names)
        EXPECT_EQ(GetRadialSlotName(slot), name) << slot;
    const std::pair<const char*, RadialSlot> suffixes[] = {
        {"_up", 0},        {"_downRight", 7}, {"_center", 8}, {"_Up", 9},
        {"_downright", 9}, {"up", 9},         {"_up ", 9},    {"", 9}};
    for (const auto& [suffix, slot] : suffixes)
        EXPECT_EQ(ParseRadialSlotSuffix(suffix), slot) << suffix;
    EXPECT_EQ(GetRadialSlotDirection(RadialUpLeft), glm::vec2(-0.55f, 1.0f));
    EXPECT_EQ(GetRadialSlotDirection3D(RadialDownRight), glm::vec3(0.55f, 0.0f, 1.0f));
    EXPECT_EQ(GetRadialSlotDirection(RadialNone), glm::vec2(0.0f));
    EXPECT_EQ(GetRadialSlotDirection3D(42), glm::vec3(0.0f));
}

TEST(RadialSlots, TouchpadPositionsMapToSlotsOfEachMenu)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        glm::vec2 position;
        RadialSlot hexa;
        RadialSlot four;
    };
    const Case cases[] = {
        {{0.3f, 0.0f}, RadialCenter, RadialCenter},
        {{0.2f, 0.2f}, RadialCenter, RadialCenter}, // length 0.28
        {{nan, 0.5f}, RadialCenter, RadialCenter},
        {{1.0f, 0.0f}, RadialRight, RadialRight},
        {{-1.0f, 0.0f}, RadialLeft, RadialLeft},
        // UpLeft and UpRight tie at 1; UpRight is entered later and wins.
        {{0.0f, 1.0f}, RadialUpRight, RadialUp},
        {{0.0f, -1.0f}, RadialDownRight, RadialDown},
        // Right spans up to the line y = 0.45 x.
        {{0.9f, 0.4f}, RadialRight, RadialRight},
        {{0.9f, 0.45f}, RadialUpRight, RadialRight},
        {{-0.9f, 0.6f}, RadialUpLeft, RadialLeft},
        {{-0.5f, -0.9f}, RadialDownLeft, RadialDown},
        // On an exact diagonal the horizontal slot of the four-way menu wins.
        {{0.5f, 0.5f}, RadialUpRight, RadialRight},
        {{-0.5f, 0.5f}, RadialUpLeft, RadialLeft},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(HexaRadialMenuComponent::TouchpadToSlot(c.position), c.hexa)
            << c.position.x << " " << c.position.y;
        EXPECT_EQ(RadialMenuComponent::TouchpadToSlot(c.position), c.four)
            << c.position.x << " " << c.position.y;
    }
}

// One tool of the primary hand holding a radial menu of type T.
template <typename T> class RadialRig
{
public:
    RadialRig() : tool(&host, "radialTool")
    {
        tool.SetPrimary(true);
        controller->SetIsRight(true);
        tool.SetController(controller);
        menu = tool.AddComponent<T>();
        tool.BuildInputList();
    }
    bool Press(int button)
    {
        controller->Press(button, true);
        return menu->OnButtonPress(controller, nullptr, button);
    }
    bool Release(int button)
    {
        controller->Press(button, false);
        return menu->OnButtonUnpress(controller, nullptr, button);
    }
    void Thumb(float x, float y) { controller->axes[0] = {x, y}; }
    bool IsOpen() const { return host.IsViewVisible(11); }

    VeTest::FakeToolchainHost host;
    Tool tool;
    std::shared_ptr<VeTest::ScriptedController> controller =
        std::make_shared<VeTest::ScriptedController>("right");
    T* menu = nullptr;
};

class RadialMenuTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", true);
        ConfigManager::SetBoolVariable("demoMode", false);
    }
    VeTest::ConfigSandbox m_config;
};

TEST_F(RadialMenuTest, AMenuWithoutOuterCallbacksNeverOpens)
{
    RadialRig<RadialMenuComponent> rig;
    EXPECT_FALSE(rig.Press(Controller::Touchpad));
    EXPECT_FALSE(rig.IsOpen());
    rig.menu->SetButtonCallback(RadialCenter, RadialMenuBase::Select, [] {});
    rig.Release(Controller::Touchpad);
    rig.Press(Controller::Touchpad);
    EXPECT_FALSE(rig.IsOpen());
    EXPECT_EQ(rig.host.activeSections[1], 0u);
    // A diagonal slot's bit counts on the four-way menu, though nothing can select it.
    rig.menu->SetButtonCallback(RadialUpLeft, RadialMenuBase::Hover, [] {});
    rig.Release(Controller::Touchpad);
    rig.Press(Controller::Touchpad);
    EXPECT_TRUE(rig.IsOpen());
    EXPECT_EQ(rig.host.activeSections[1], 1u << RadialUpLeft);
    // Unknown kinds are ignored; an empty callback removes the entry.
    rig.menu->SetButtonCallback(RadialUp, 4, [] {});
    rig.menu->SetButtonCallback(RadialUpLeft, RadialMenuBase::Hover, nullptr);
    EXPECT_FALSE(rig.menu->RefreshActiveSections());
}

TEST_F(RadialMenuTest, TouchpadModeSelectsTheSlotUnderTheThumbOnRelease)
{
    RadialRig<RadialMenuComponent> rig;
    std::vector<std::string> events;
    for (RadialSlot slot : {RadialUp, RadialRight})
        for (int32_t kind : {0, 1, 2, 3})
            rig.menu->SetButtonCallback(
                slot, kind,
                [&events, slot, kind]
                { events.push_back(GetRadialSlotName(slot) + std::to_string(kind)); });
    rig.Thumb(0.0f, 0.0f);
    EXPECT_FALSE(rig.Press(Controller::Touchpad));
    ASSERT_TRUE(rig.IsOpen());
    EXPECT_EQ(rig.host.CountCalls("ResetRadialAnimation 1"), 1u);
    rig.menu->Update(0.016f);
    EXPECT_EQ(rig.menu->GetCurrentSlot(), RadialCenter);
    // Released at the centre: still open.
    EXPECT_TRUE(rig.Release(Controller::Touchpad));
    EXPECT_TRUE(rig.IsOpen());
    rig.Thumb(0.0f, 0.9f);
    rig.menu->Update(0.016f);
    rig.menu->Update(0.016f);
    EXPECT_EQ(rig.menu->GetCurrentSlot(), RadialUp);
    EXPECT_EQ(rig.host.selectedRadial[1], RadialUp);
    rig.Thumb(0.9f, 0.1f);
    rig.menu->Update(0.016f);
    // Enter, then Hover every frame; Leave when the thumb moved on.
    EXPECT_EQ(events, (std::vector<std::string>{"Up0", "Up3", "Up3", "Up1", "Right0", "Right3"}));
    events.clear();
    rig.controller->pulses.clear();
    rig.Press(Controller::Touchpad);
    EXPECT_TRUE(rig.Release(Controller::Touchpad));
    EXPECT_EQ(events, std::vector<std::string>{"Right2"});
    EXPECT_FALSE(rig.IsOpen());
    EXPECT_EQ(rig.menu->GetCurrentSlot(), RadialNone);
    EXPECT_EQ(rig.host.selectedRadial[1], RadialCenter);
    ASSERT_EQ(rig.controller->pulses.size(), 1u);
    EXPECT_EQ(rig.controller->pulses[0], std::make_pair(1.0f, 0));
    // While open the transform rides on the controller: half size, tilted, 0.1 and 0.07
    // ahead along the tilted axes.
    const glm::mat4 m = rig.host.radialTransforms[1];
    EXPECT_NEAR(glm::length(glm::vec3(m[0])), 0.5f, 1e-5f);
    EXPECT_NEAR(glm::length(glm::vec3(m[3]) - rig.controller->GetPosition()),
                std::sqrt(0.1f * 0.1f + 0.07f * 0.07f), 1e-4f);
}

TEST_F(RadialMenuTest, TheTriggerIsConsumedWhileOpenAndItsReleaseSelects)
{
    RadialRig<HexaRadialMenuComponent> rig;
    int selected = 0;
    rig.menu->SetButtonCallback(RadialLeft, RadialMenuBase::Select, [&] { ++selected; });
    EXPECT_FALSE(rig.Press(Controller::Trigger));
    EXPECT_FALSE(rig.Release(Controller::Trigger));
    rig.Press(Controller::Touchpad);
    rig.Thumb(-1.0f, 0.0f);
    rig.menu->Update(0.016f);
    EXPECT_TRUE(rig.Press(Controller::Trigger));
    EXPECT_TRUE(rig.Release(Controller::Trigger));
    EXPECT_EQ(selected, 1);
    EXPECT_FALSE(rig.IsOpen());
}

TEST_F(RadialMenuTest, DemoModeIgnoresPressesButNotReleases)
{
    RadialRig<RadialMenuComponent> rig;
    rig.menu->SetButtonCallback(RadialDown, RadialMenuBase::Select, [] {});
    ConfigManager::SetBoolVariable("demoMode", true);
    rig.Press(Controller::Touchpad);
    EXPECT_FALSE(rig.IsOpen());
    rig.host.SetViewVisible(11, true);
    EXPECT_FALSE(rig.Press(Controller::Trigger));
    EXPECT_TRUE(rig.Release(Controller::Touchpad)); // handled: the pad's release is taken
}

TEST_F(RadialMenuTest, AHeldGripBlocksOpeningUnlessTeleportIsOffForTheHand)
{
    RadialRig<RadialMenuComponent> rig;
    rig.menu->SetButtonCallback(RadialDown, RadialMenuBase::Select, [] {});
    ConfigManager::SetBoolVariable("primaryTeleport", true);
    rig.controller->Press(Controller::Grip, true);
    rig.Press(Controller::Touchpad);
    EXPECT_FALSE(rig.IsOpen());
    ConfigManager::SetBoolVariable("primaryTeleport", false);
    rig.Release(Controller::Touchpad);
    rig.Press(Controller::Touchpad);
    EXPECT_TRUE(rig.IsOpen());
}

TEST_F(RadialMenuTest, ButtonModeOpensAtTheTipAndClosesBeyondHalfAUnit)
{
    ConfigManager::SetBoolVariable("primaryRadialMenuTouchpadMode", false);
    RadialRig<RadialMenuComponent> rig;
    rig.host.narrationState = 1; // recording: the state is published
    int selected = 0;
    for (RadialSlot slot : {RadialUp, RadialDown, RadialLeft, RadialRight})
        rig.menu->SetButtonCallback(slot, RadialMenuBase::Select,
                                    [&selected, slot] { selected = 10 + slot; });
    // The headset 1 along +y from the tip: the menu stands upright facing it.
    rig.host.world.SetTrackedPoint(glm::vec3(0.0f, 1.0f, 0.0f));
    rig.Press(Controller::Touchpad);
    ASSERT_TRUE(rig.IsOpen());
    const glm::vec3 anchor = rig.menu->GetAnchorPosition();
    EXPECT_NEAR(glm::distance(anchor, rig.menu->GetTip(rig.controller)), 0.0f, 1e-6f);
    const glm::mat4 r = rig.menu->GetAnchorRotation();
    EXPECT_NEAR(
        glm::distance(glm::vec3(r[2]), glm::normalize(glm::vec3(-anchor.x, 1.0f - anchor.y, 0.0f))),
        0.0f, 1e-5f);
    EXPECT_EQ(glm::vec3(r[1]), glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(glm::vec3(rig.host.radialTransforms[1][3]), anchor);
    rig.menu->Update(0.016f);
    // Up sits 0.1 along the menu's y axis (world up), Right 0.1 along its x axis.
    std::map<RadialSlot, glm::vec3> at;
    for (const auto& [slot, sphere] : rig.menu->GetSpheres())
    {
        at[slot] = sphere->GetPosition();
        EXPECT_TRUE(sphere->GetEnabled());
    }
    EXPECT_NEAR(glm::distance(at[RadialUp], anchor + glm::vec3(0.0f, 0.0f, 0.1f)), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::distance(at[RadialRight], anchor + 0.1f * glm::vec3(r[0])), 0.0f, 1e-6f);
    EXPECT_EQ(rig.menu->GetCurrentSlot(), RadialCenter);
    // The tip in the Up sphere makes it current; the trigger selects it and closes.
    const glm::vec3 offset = at[RadialUp] - anchor;
    rig.controller->SetPosition(rig.controller->GetPosition() + offset);
    rig.menu->Update(0.016f);
    EXPECT_EQ(rig.menu->GetCurrentSlot(), RadialUp);
    EXPECT_EQ(rig.host.radialSelections.back(), std::make_pair(true, uint8_t(RadialUp)));
    rig.Press(Controller::Trigger);
    EXPECT_TRUE(rig.Release(Controller::Trigger));
    EXPECT_EQ(selected, 10 + RadialUp);
    EXPECT_FALSE(rig.IsOpen());
    // Opened again; 0.49 from the anchor stays open, 0.51 closes without a selection and
    // without publishing that frame.
    rig.controller->SetPosition(rig.controller->GetPosition() - offset);
    rig.Press(Controller::Touchpad);
    ASSERT_TRUE(rig.IsOpen());
    const glm::vec3 start = rig.controller->GetPosition();
    rig.controller->SetPosition(start + glm::vec3(0.49f, 0.0f, 0.0f));
    rig.menu->Update(0.016f);
    EXPECT_TRUE(rig.IsOpen());
    selected = 0;
    const size_t published = rig.host.radialOpen.size();
    rig.controller->SetPosition(start + glm::vec3(0.0f, -0.51f, 0.0f));
    rig.menu->Update(0.016f);
    EXPECT_FALSE(rig.IsOpen());
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(rig.host.radialOpen.size(), published);
    // Closed, the spheres are off and the closed state is published.
    rig.menu->Update(0.016f);
    EXPECT_FALSE(rig.menu->GetSpheres()[0].second->GetEnabled());
    EXPECT_EQ(rig.host.radialOpen.back(), std::make_pair(true, false));
}

TEST_F(RadialMenuTest, LabelsAndClearedButtons)
{
    RadialRig<HexaRadialMenuComponent> rig;
    EXPECT_EQ(rig.menu->GetButtonLabel(RadialLeft), "");
    rig.menu->SetButtonLabel(RadialLeft, "Undo");
    rig.menu->SetButtonCallback(RadialLeft, RadialMenuBase::Select, [] {});
    EXPECT_EQ(rig.menu->GetButtonLabel(RadialLeft), "Undo");
    rig.menu->ClearButton(RadialLeft);
    EXPECT_EQ(rig.menu->GetButtonLabel(RadialLeft), "");
    EXPECT_FALSE(rig.menu->RefreshActiveSections());
}

TEST_F(RadialMenuTest, TheShippedDocumentsHoldTheSlotSectionsAndTakeIconsAndHighlight)
{
    VeTest::EngineScene scene(16, 16);
    if (!scene.Valid())
        GTEST_SKIP() << scene.Error();
    Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
    GUILoader::Instance().SetGuiFolder("Menus/");
    RadialRig<RadialMenuComponent> four;
    RadialRig<HexaRadialMenuComponent> hexa;
    four.menu->ReadParameters(pugi::xml_node());
    hexa.menu->ReadParameters(pugi::xml_node());
    const std::pair<GuiElement*, std::vector<std::string>> documents[] = {
        {four.menu->GetRoot(), {"Up", "Down", "Left", "Right", "Center"}},
        {hexa.menu->GetRoot(),
         {"UpLeft", "UpRight", "Left", "Right", "DownLeft", "DownRight", "Center"}}};
    for (const auto& [root, names] : documents)
    {
        ASSERT_NE(root, nullptr);
        for (const std::string& name : names)
        {
            GuiElement* section = root->FindChild(name);
            ASSERT_NE(section, nullptr) << name;
            EXPECT_EQ(section->GetChildCount(), 1u) << name;
        }
    }
    Qe::TexturePtr icon = VeTest::QuadrantTexture();
    four.menu->SetButtonIcon(RadialDown, icon);
    GuiElement* down = four.menu->GetRoot()->FindChild("Down");
    const MaterialPtr& material = down->GetChild(0)->GetRenderProxy().GetMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->m_template->GetName(), "Radial Icon Material");
    ASSERT_EQ(material->m_textures.size(), 1u);
    EXPECT_EQ(material->m_textures[0], icon);
    EXPECT_EQ(four.host.radialRoots[1], four.menu->GetRoot());
    // Cleared, the section shows the blank icon.
    four.menu->ClearButton(RadialDown);
    const MaterialPtr& cleared = down->GetChild(0)->GetRenderProxy().GetMaterial();
    ASSERT_EQ(cleared->m_textures.size(), 1u);
    EXPECT_NE(cleared->m_textures[0], icon);
    EXPECT_NE(cleared->m_textures[0], nullptr);
    // The highlighted section takes the accent colour, the others dark grey.
    four.menu->SetHighlight(RadialLeft, true);
    EXPECT_EQ(four.host.selectedRadial[1], RadialLeft);
    EXPECT_EQ(four.menu->GetRoot()->FindChild("Left")->GetRenderProxy().GetColor(),
              four.host.GetColorVariable("AccentSolid"));
    RenderProxy grey;
    grey.SetColor(glm::vec4(glm::vec3(40.0f / 255.0f), 1.0f));
    EXPECT_EQ(down->GetRenderProxy().GetColor(), grey.GetColor());
}
} // namespace
