// The settings menu in a session: a server on loopback, the engine's client and one more
// participant, in a network namespace of the test's own. The room's tabs show what the room
// shares, their changes reach the other participant, and a reset restores the engine's own
// settings without taking the room's back.
#include "../MenuRoom.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/config/ConfigMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "support/GuiActions.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
using Block = StateSync::WorldStateBlock;

void Send(Core& core, const std::string& action, bool checked = false, float value = 0.0f,
          uint64_t mask = 1)
{
    // Released: sliders store their value.
    core.GetEventManager()->Dispatch(VeTest::Action(action, "", checked, value), mask);
}

std::string Shown(ConfigMenuState* state, const char* name)
{
    auto* label = dynamic_cast<Label*>(state->GetRoot()->FindChild(name));
    return label ? label->GetText() : "<no label " + std::string(name) + ">";
}

bool CheckedIn(ConfigMenuState* state, const char* name)
{
    auto* button = dynamic_cast<Button*>(state->GetRoot()->FindChild(name));
    return button && button->IsChecked();
}
} // namespace

// The engine's Core with its settings menu, its client joined to a server on loopback in a
// network namespace of the test's own, and one more participant.
using ConfigMenuRoom = MenuRoom;

TEST_F(ConfigMenuRoom, TheTabsShowAndShareTheRoomAndAResetLeavesTheRoomAlone)
{
    Core& core = *m_core;
    const StateSync::WorldState& own = *core.GetWorldState();
    const StateSync::WorldState& peer = m_peerWorld;

    // The other participant sets the room: the courtroom skybox with the TV and floor kept,
    // the room model off, a dim manual light and a surface cut of 2.5.
    ConfigManager::SetIntVariable("skyboxID", 1);
    ConfigManager::SetFloatVariable("roomBrightness", 0.9f);
    m_peer.UpdateSkyboxID(8 ^ 7);
    m_peer.UpdateIsRoomOn(false);
    m_peer.UpdateAutoBrightness(false);
    m_peer.UpdateRoomBrightnessValue(0.3f);
    m_peer.UpdateMeshCutDistance(2.5f);
    ASSERT_TRUE(Until(
        [&]
        {
            return own.Get<int32_t>(Block::SkyboxID) == (8 ^ 7) &&
                   own.Get<float>(Block::RoomBrightness) == 0.3f &&
                   own.Get<float>(Block::MeshCutDistance) == 2.5f &&
                   !own.Get<bool>(Block::IsRoomOn);
        }));

    // The tabs show the room's values, not the engine's own settings.
    auto* settings = m_menus->PushState<ConfigMenuState>();
    Frame();
    EXPECT_EQ(Shown(settings, "surfaceCutOffset_label"), "2.5");
    Send(core, "button_octreeTab");
    EXPECT_EQ(Shown(settings, "label_skybox_name"), "Courtroom");
    EXPECT_TRUE(CheckedIn(settings, "check_keepTVandFloor"));
    EXPECT_FALSE(CheckedIn(settings, "check_showRoom"));
    EXPECT_FALSE(CheckedIn(settings, "check_manual_brightness"));
    EXPECT_EQ(Shown(settings, "roomBrightnessValue"), "30%");

    // Its changes step from the room's values and reach the other participant, and the
    // engine's own copy of the room.
    Send(core, "skybox_next");
    EXPECT_EQ(Shown(settings, "label_skybox_name"), "None");
    Send(core, "roomBrightness", false, 0.6f);
    Send(core, "button_generalTab");
    Send(core, "surfaceCutOffset", false, 1.5f);
    for (const StateSync::WorldState* world : {&peer, &own})
        EXPECT_TRUE(Until(
            [&]
            {
                return world->Get<int32_t>(Block::SkyboxID) == (8 ^ -1) &&
                       world->Get<float>(Block::RoomBrightness) == 0.6f &&
                       !world->Get<bool>(Block::UseAutoBrightness) &&
                       world->Get<float>(Block::MeshCutDistance) == 1.5f;
            }))
            << (world == &own ? "own: " : "peer: ") << world->Get<int32_t>(Block::SkyboxID) << " "
            << world->Get<float>(Block::RoomBrightness) << " "
            << world->Get<float>(Block::MeshCutDistance);
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), -1);

    // A reset restores the engine's own settings; the room keeps what it shares, and the
    // rebuilt tab still shows it.
    const auto reset = [&](const char* tab, const char* action)
    {
        Send(core, tab);
        Send(core, action);
        EXPECT_TRUE(m_display->IsViewVisible(VirtualDisplay::kPrompt)) << action;
        Send(core, "promptOption2", false, 0.0f, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
        TaskManager::GetInstance().WaitForAll();
        TaskManager::GetInstance().RunMainThreadTasks();
        // The notice that the reset was done goes before the next question may come.
        for (int frame = 0; frame < 100 && m_display->IsViewVisible(VirtualDisplay::kPrompt);
             ++frame)
            Frame();
        EXPECT_FALSE(m_display->IsViewVisible(VirtualDisplay::kPrompt)) << action;
    };
    reset("button_generalTab", "general_resetDefaults");
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("surfaceCutOffset"), 0.0f);
    EXPECT_EQ(Shown(settings, "surfaceCutOffset_label"), "1.5");
    reset("button_octreeTab", "octree_resetDefaults");
    EXPECT_EQ(ConfigManager::GetIntVariable("skyboxID"), 0);
    EXPECT_FLOAT_EQ(ConfigManager::GetFloatVariable("roomBrightness"), 1.0f);
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    for (const StateSync::WorldState* world : {&peer, &own})
    {
        EXPECT_EQ(world->Get<int32_t>(Block::SkyboxID), 8 ^ -1);
        EXPECT_FLOAT_EQ(world->Get<float>(Block::RoomBrightness), 0.6f);
        EXPECT_FLOAT_EQ(world->Get<float>(Block::MeshCutDistance), 1.5f);
    }
    EXPECT_EQ(Shown(settings, "label_skybox_name"), "None");
    EXPECT_EQ(Shown(settings, "roomBrightnessValue"), "60%");
}
