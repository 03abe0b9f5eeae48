// The room, skybox and furniture controls of the Rendering tab, shared with the session.
#include "menustates/config/ConfigMenuState.h"

#include "configsettings/ConfigManager.h"
#include "hud/HUD.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/ProjectServices.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "vrroom/RoomManager.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Indexed by id for 0-7, 8 for none (-1), 9 for the green screen (-2).
const char* const kSkyboxNames[10] = {"Nebulae", "Sunny", "Sunset",    "Airport", "Studio",
                                      "Beach",   "Field", "Courtroom", "None",    "Green Screen"};
const char* const kTableNames[4] = {"OFF", "Conference", "Round Table", "Interview"};
constexpr int32_t kNoSkybox = -1;
constexpr int32_t kGreenScreen = -2;

float Percent(float value)
{
    return value * 100.0f;
}
} // namespace

int32_t ConfigMenuState::ShownSkybox(int32_t id)
{
    return id >= kGreenScreen && id <= 7 ? id : kNoSkybox;
}

const char* ConfigMenuState::SkyboxName(int32_t id)
{
    const int32_t shown = ShownSkybox(id);
    return kSkyboxNames[shown >= 0 ? shown : 7 - shown];
}

int32_t ConfigMenuState::NextSkybox(int32_t id)
{
    const int32_t next = (ShownSkybox(id) + 1) % 9;
    return next == 8 ? kNoSkybox : next;
}

int32_t ConfigMenuState::PreviousSkybox(int32_t id)
{
    const int32_t shown = ShownSkybox(id);
    return shown == kNoSkybox ? 7 : shown - 1;
}

int32_t ConfigMenuState::EncodeSkybox(int32_t id, bool keep)
{
    return (keep ? 8 : 0) ^ id;
}

std::pair<int32_t, bool> ConfigMenuState::DecodeSkybox(int32_t value)
{
    // Truncating division: -9 decodes to -1 with the flag.
    return {value % 8, value / 8 != 0};
}

const char* ConfigMenuState::TableName(int32_t mode)
{
    return mode >= 1 && mode <= 3 ? kTableNames[mode] : kTableNames[0];
}

uint8_t ConfigMenuState::NextTableMode(uint8_t mode)
{
    const uint8_t next = uint8_t(mode + 1);
    return next >= 4 ? 0 : next;
}

uint8_t ConfigMenuState::PreviousTableMode(uint8_t mode)
{
    return mode == 0 ? 3 : uint8_t(std::min<int>(mode, 4) - 1);
}

uint8_t ConfigMenuState::ChairsForMode(int32_t mode, uint8_t chairs)
{
    switch (mode)
    {
    case 1:
        return std::min<uint8_t>(chairs, 10);
    case 2:
        return std::min<uint8_t>(chairs, 12);
    case 3:
        return 2;
    default:
        return 0;
    }
}

bool ConfigMenuState::Connected() const
{
    ProjectServices* core = GetCore();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    return client && client->GetState() == MultiplayerClient::Connected;
}

bool ConfigMenuState::Recording() const
{
    ProjectServices* core = GetCore();
    MultiplayerClient* client = core ? core->GetMultiplayerClient() : nullptr;
    return client && client->GetState() == MultiplayerClient::Recording;
}

std::pair<int32_t, bool> ConfigMenuState::CurrentSkybox() const
{
    ProjectServices* core = GetCore();
    if (Connected())
        if (StateSync::WorldState* world = core->GetWorldState())
            return DecodeSkybox(world->Get<int32_t>(StateSync::WorldStateBlock::SkyboxID));
    RoomManager* room = core ? core->GetRoom() : nullptr;
    return {ConfigManager::GetIntVariable("skyboxID"), room && room->GetKeepTVandFloor()};
}

void ConfigMenuState::PublishSkybox(int32_t id, bool keep)
{
    if (!Connected() && !Recording())
        return;
    GetCore()->GetMultiplayerClient()->UpdateSkyboxID(EncodeSkybox(id, keep));
}

bool ConfigMenuState::MirrorModeRefuses(const char* notice) const
{
    ProjectServices* core = GetCore();
    StateSync::WorldState* world = core ? core->GetWorldState() : nullptr;
    if (!world || !world->Get<bool>(StateSync::WorldStateBlock::IsMirrorModeEnabled))
        return false;
    if (HUD* hud = core->GetHUD())
        hud->ShowNotification(notice, 2000);
    return true;
}

void ConfigMenuState::StepSkybox(bool up)
{
    const auto [id, keep] = CurrentSkybox();
    if (id == kGreenScreen)
        return;
    const int32_t next = up ? NextSkybox(id) : PreviousSkybox(id);
    ConfigManager::SetIntVariable("skyboxID", next);
    SetLabel("label_skybox_name", SkyboxName(next));
    ProjectServices* core = GetCore();
    RoomManager* room = core ? core->GetRoom() : nullptr;
    if (room)
        room->HideWindows(next < 0);
    // Connected: the flag the session shares; recording: the room's own.
    PublishSkybox(next, Connected() ? keep : room && room->GetKeepTVandFloor());
}

void ConfigMenuState::StepTable(bool up)
{
    if (MirrorModeRefuses("Cannot Adjust Table in Mirror Mode"))
        return;
    ProjectServices* core = GetCore();
    RoomManager* room = core ? core->GetRoom() : nullptr;
    if (!room)
        return;
    uint8_t mode = uint8_t(room->GetTableMode());
    if (Connected())
        if (StateSync::WorldState* world = core->GetWorldState())
            mode = world->Get<uint8_t>(StateSync::WorldStateBlock::FurnitureSettingID);
    const uint8_t next = up ? NextTableMode(mode) : PreviousTableMode(mode);
    room->SetTableSeating(next);
    SetLabel("label_table", TableName(next));
    if (next != 1)
    {
        const uint8_t chairs = ChairsForMode(next, room->GetChairCount());
        SetLabel("chair_label", std::to_string(chairs));
        room->SetChairCount(chairs);
    }
    if (Connected() || Recording())
    {
        MultiplayerClient* client = core->GetMultiplayerClient();
        client->UpdateConferenceTableID(next);
        client->UpdateChairCount(room->GetChairCount());
    }
}

void ConfigMenuState::StepChairs(bool up)
{
    if (MirrorModeRefuses("Cannot Adjust Chairs in Mirror Mode"))
        return;
    ProjectServices* core = GetCore();
    RoomManager* room = core ? core->GetRoom() : nullptr;
    if (!room)
        return;
    uint8_t chairs = room->GetChairCount();
    if (Connected())
        if (StateSync::WorldState* world = core->GetWorldState())
            chairs = world->Get<uint8_t>(StateSync::WorldStateBlock::ChairCount);
    uint8_t next = uint8_t(chairs + (up ? 1 : -1));
    if (up)
    {
        if (next >= 32)
            next = 0;
        room->SetChairCount(next);
    }
    const uint8_t allowed = ChairsForMode(room->GetTableMode(), next);
    SetLabel("chair_label", std::to_string(allowed));
    room->SetChairCount(allowed);
    if (Connected() || Recording())
        core->GetMultiplayerClient()->UpdateChairCount(room->GetChairCount());
}

void ConfigMenuState::BuildRoomControls()
{
    ProjectServices* core = GetCore();
    RoomManager* room = core ? core->GetRoom() : nullptr;
    StateSync::WorldState* world = core ? core->GetWorldState() : nullptr;
    const bool connected = Connected() && world;
    const auto [id, keep] = CurrentSkybox();
    SetLabel("label_skybox_name", SkyboxName(id));
    SetChecked("check_enable_greenscreen", id == kGreenScreen);
    SetChecked("check_keepTVandFloor", keep);
    SetChecked("check_showRoom", connected ? world->Get<bool>(StateSync::WorldStateBlock::IsRoomOn)
                                           : room && room->GetRoomVisibilityState());
    SetChecked("check_manual_brightness",
               connected ? world->Get<bool>(StateSync::WorldStateBlock::UseAutoBrightness)
                         : ConfigManager::GetBoolVariable("useAutoRoomBrightness"));
    const float skyBrightness = ConfigManager::GetFloatVariable("skyboxBrightness");
    const float roomBrightness = connected
                                     ? world->Get<float>(StateSync::WorldStateBlock::RoomBrightness)
                                     : ConfigManager::GetFloatVariable("roomBrightness");
    BindSlider("skyboxBrightnessSlider", "skyboxBrightnessValue", "skyboxBrightness",
               "skyboxBrightness", "%.0f%%", skyBrightness);
    SetSlider("roomBrightnessSlider", roomBrightness);
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.0f%%", double(Percent(roomBrightness)));
        SetLabel("roomBrightnessValue", text);
    }

    if (room)
    {
        const int32_t mode = room->GetTableMode();
        SetLabel("label_table", TableName(mode));
        if (mode == 1 || mode == 2)
            SetLabel("chair_label", std::to_string(int(room->GetChairCount())));
        else
        {
            const uint8_t chairs = ChairsForMode(mode, room->GetChairCount());
            SetLabel("chair_label", std::to_string(int(chairs)));
            room->SetChairCount(chairs);
        }
    }

    On("skybox_next", [this](const Qe::BasicEvents::GUIAction&) { StepSkybox(true); });
    On("skybox_prev", [this](const Qe::BasicEvents::GUIAction&) { StepSkybox(false); });
    On("enableGreenScreen",
       [this](const Qe::BasicEvents::GUIAction& event)
       {
           const int32_t next = event.checked ? kGreenScreen : kNoSkybox;
           ConfigManager::SetIntVariable("skyboxID", next);
           ProjectServices* services = GetCore();
           RoomManager* manager = services ? services->GetRoom() : nullptr;
           const bool keepFlag =
               Connected() ? CurrentSkybox().second : manager && manager->GetKeepTVandFloor();
           PublishSkybox(next, keepFlag);
           if (manager)
               manager->KeepFloorAndTV(keepFlag);
           SetLabel("label_skybox_name", event.checked ? "Green Screen" : "None");
       });
    On("keepTVandFloor",
       [this](const Qe::BasicEvents::GUIAction& event)
       {
           const int32_t current = CurrentSkybox().first;
           if (ProjectServices* services = GetCore())
               if (RoomManager* manager = services->GetRoom())
                   manager->KeepFloorAndTV(event.checked);
           PublishSkybox(current, event.checked);
       });
    On("showRoom",
       [this](const Qe::BasicEvents::GUIAction& event)
       {
           ProjectServices* services = GetCore();
           if (!services)
               return;
           if (RoomManager* manager = services->GetRoom())
               manager->SetRoomVisibleState(event.checked);
           if (MultiplayerClient* client = services->GetMultiplayerClient())
               client->UpdateIsRoomOn(event.checked);
       });
    On("roomBrightness",
       [this](const Qe::BasicEvents::GUIAction& event)
       {
           if (!event.ongoing)
           {
               ConfigManager::SetFloatVariable("roomBrightness", event.valueA);
               ConfigManager::SetBoolVariable("useAutoRoomBrightness", false);
               if (Connected() || Recording())
               {
                   MultiplayerClient* client = GetCore()->GetMultiplayerClient();
                   client->UpdateAutoBrightness(false);
                   client->UpdateRoomBrightnessValue(event.valueA);
               }
               SetChecked("check_manual_brightness", false);
           }
           char text[32];
           std::snprintf(text, sizeof(text), "%.0f%%", double(Percent(event.valueA)));
           SetLabel("roomBrightnessValue", text);
           SetSlider("roomBrightnessSlider", event.valueA);
       });
    On("autoBrightness",
       [this](const Qe::BasicEvents::GUIAction& event)
       {
           ConfigManager::SetBoolVariable("useAutoRoomBrightness", event.checked);
           if (Connected() || Recording())
               GetCore()->GetMultiplayerClient()->UpdateAutoBrightness(event.checked);
           SetChecked("check_manual_brightness", event.checked);
       });
    On("table_next", [this](const Qe::BasicEvents::GUIAction&) { StepTable(true); });
    On("table_prev", [this](const Qe::BasicEvents::GUIAction&) { StepTable(false); });
    On("add_chair", [this](const Qe::BasicEvents::GUIAction&) { StepChairs(true); });
    On("remove_chair", [this](const Qe::BasicEvents::GUIAction&) { StepChairs(false); });
}
