#include "sphinxvoicecontroller/voicecommandhandlers/SettingsVoiceCommandHandler.h"

#include "configsettings/ConfigManager.h"
#include "foundation/cutplanemanager/CutPlaneManager.h"
#include "foundation/labelmanager/LabelManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "interactiveobject/ObjectScene.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/IState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/config/ConfigMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "sphinxvoicecontroller/VoiceCommandServices.h"
#include "sphinxvoicecontroller/detail/VoiceCommandDetail.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateBlock.h"
#include "studio/ConfettiManager.h"
#include "studio/Podium.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "vrroom/RoomManager.h"

#include <boost/regex.hpp>

#include <functional>

using VoiceCmd::Detail::Already;
using VoiceCmd::Detail::AlreadyEnabled;
using VoiceCmd::Detail::TurnedOnOff;

namespace
{

// How a row of a named setting fits the spoken phrase.
enum class Fit
{
    Contains, // a plain substring
    Is,       // the whole phrase matches the expression
    Has,      // the expression occurs in the phrase
};
struct SettingRow
{
    Fit fit;
    const char* text;
    const char* key;
    const char* name;
};

const SettingRow kSceneSettings[] = {
    {Fit::Contains, "subtitle", "enableSubtitles", "Subtitles"},
    {Fit::Contains, "label", "showLabels", "Label Annotations"},
    {Fit::Contains, "bounding box", "showBoundingBox", "Project Bounding Box"},
    {Fit::Contains, "citation", "showCitation", "Citation Panel"},
    {Fit::Contains, "shiny surface", "shinySurfaces", "Shiny Surfaces"},
    {Fit::Is, "water ?tight roi", "watertight", "Watertight ROI"},
    {Fit::Is, "render(?:ing)? inside (?:of )(?:surfaces?|mesh(?:es)?)", "renderMeshBackFaces",
     "Render Inside of Surfaces"},
    {Fit::Is, "segmentation outside of cuts?", "cutplaneMaskInteraction",
     "Segmentation Outside of Cuts"},
    {Fit::Contains, "molecule interaction", "enablePDBInteraction", "Molecule Interaction"},
    {Fit::Is, "connected component molecule colors?", "pdbChainColoring",
     "Connected Component Molecule Colors"},
    {Fit::Is, "shading on textured surfaces?", "meshTexLuminanceOn",
     "Shading on Textured Surfaces"},
    {Fit::Is, "distance fade|distant data", "distanceFade", "Fade Distant Data"},
    {Fit::Has, "(tools?|menus?).*in captures?", "RenderToolsForScreenshot",
     "Tools/Menus in Captures"},
    {Fit::Contains, "demo mode", "demoMode", "Demo Mode"},
};
const SettingRow kTracingSettings[] = {
    {Fit::Has, "cuts?|cutting", "cutSWC", "Trace Cuts"},
    {Fit::Has, "connected component trac(?:ing|es?) colors?", "componentColoring",
     "Connected Component Tracing Colors"},
};

bool Fits(const SettingRow& row, const std::string& phrase)
{
    switch (row.fit)
    {
    case Fit::Contains:
        return phrase.find(row.text) != std::string::npos;
    case Fit::Is:
        return boost::regex_match(phrase, boost::regex(row.text));
    case Fit::Has:
        return boost::regex_search(phrase, boost::regex(row.text));
    }
    return false;
}

template <size_t N>
const SettingRow* FindRow(const SettingRow (&rows)[N], const std::string& phrase)
{
    for (const SettingRow& row : rows)
        if (Fits(row, phrase))
            return &row;
    return nullptr;
}

void RaiseGuiAction(Qe::EventManager* events, const char* action, uint64_t mask)
{
    if (!events)
        return;
    Qe::BasicEvents::GUIAction event;
    event.action = action;
    event.ongoing = true;
    events->Dispatch(event, mask);
}
} // namespace

SettingsVoiceCommandHandler::SettingsVoiceCommandHandler(VoiceCommandServices* core)
    : VoiceCommandHandler(core)
{
    for (int32_t id : {20, 21, 11, 13, 0, 22, 24, 23, 26, 25, 27})
        Register(id);
    Subscribe();
}

void SettingsVoiceCommandHandler::OnEvent(const VoiceCmd::VoiceCommandEvent& event)
{
    const std::string& word = Keyword(event, 1);
    switch (event.commandId)
    {
    case 0:
        SceneSetting(event);
        break;
    case 11:
        TracingSetting(event);
        break;
    case 13:
        MeshCuts(word);
        break;
    case 20:
        ResetRoom();
        break;
    case 21:
        Room(word);
        break;
    case 22:
        VoxelInterpolation(word);
        break;
    case 23:
        ScaleBar(word);
        break;
    case 24:
        CommandList();
        break;
    case 25:
        if (ConfettiManager* confetti = m_core->GetConfettiManager())
            confetti->Celebrate();
        break;
    case 26:
        Podium(word);
        break;
    case 27:
        ColorBlindMode(word);
        break;
    default:
        break;
    }
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        if (IState* front = menus->GetFrontState(); front && front->GetMenuID() == IState::Config)
            static_cast<ConfigMenuState*>(front)->ReloadTabContent();
}

void SettingsVoiceCommandHandler::SwitchSetting(const std::string& word, const char* key,
                                                const std::string& name, const std::string& example)
{
    Switch(word, ConfigManager::GetBoolVariable(key),
           {example, false, AlreadyEnabled(name),
            [key](bool on) { ConfigManager::SetBoolVariable(key, on); }, TurnedOnOff(name)});
}

void SettingsVoiceCommandHandler::SceneSetting(const VoiceCmd::VoiceCommandEvent& event)
{
    const std::string& word = Keyword(event, 1);
    const std::string& phrase = Keyword(event, 14);
    if (word.empty())
    {
        ShowDidNotCatch("Turn off " + phrase);
        return;
    }
    const SettingRow* row = FindRow(kSceneSettings, phrase);
    if (!row)
        return;
    if (std::string(row->key) == "showLabels")
        if (VoxelProject* project = m_core->GetCurrentProject())
            if (LabelManager* labels = project->GetLabelManager())
                labels->SetAreMenusDirty({true, true});
    SwitchSetting(word, row->key, row->name, "Turn off " + phrase);
}

void SettingsVoiceCommandHandler::TracingSetting(const VoiceCmd::VoiceCommandEvent& event)
{
    const std::string& word = Keyword(event, 1);
    const std::string& phrase = Keyword(event, 13);
    if (word.empty())
    {
        ShowDidNotCatch("Turn off " + phrase);
        return;
    }
    const SettingRow* row = FindRow(kTracingSettings, phrase);
    if (!row)
        return;
    if (std::string(row->key) == "cutSWC")
        MarkCutPlaneMenus();
    SwitchSetting(word, row->key, row->name, "Turn off " + phrase);
}

void SettingsVoiceCommandHandler::MarkCutPlaneMenus()
{
    if (VoxelProject* project = m_core->GetCurrentProject())
        if (CutPlaneManager* cuts = project->GetCutPlaneManager())
            cuts->SetAreMenusDirty({true, true});
}

void SettingsVoiceCommandHandler::MeshCuts(const std::string& word)
{
    Switch(word, ConfigManager::GetBoolVariable("cutMesh"),
           {"Turn off mesh cuts", false, AlreadyEnabled("Mesh cuts"),
            [this](bool on)
            {
                ConfigManager::SetBoolVariable("cutMesh", on);
                if (MultiplayerClient* client = m_core->GetMultiplayerClient())
                    client->UpdateCutMeshes(on);
                MarkCutPlaneMenus();
            },
            TurnedOnOff("Mesh cuts")});
}

void SettingsVoiceCommandHandler::VoxelInterpolation(const std::string& word)
{
    Switch(word, ConfigManager::GetBoolVariable("interpolateVoxels"),
           {"Turn off voxel interpolation", false, AlreadyEnabled("Voxel Interpolation"),
            [this](bool on)
            {
                ConfigManager::SetBoolVariable("interpolateVoxels", on);
                // The blocks load again with the new interpolation.
                if (VoxelProject* bound = BaseProject::ToVoxelProject(m_core->GetProject()))
                    if (OctreeDriver* octree = bound->GetOctree())
                        octree->ClearCache();
                if (VoxelProject* attached = m_core->GetAttachedProject())
                    if (OctreeDriver* octree = attached->GetOctree())
                        octree->ClearCache();
            },
            TurnedOnOff("Voxel Interpolation")});
}

void SettingsVoiceCommandHandler::ScaleBar(const std::string& word)
{
    Switch(word, ConfigManager::GetBoolVariable("scaleBar"),
           {"Turn off 3D scale bar", false, AlreadyEnabled("Scale bar"),
            [this](bool on) { WriteScaleBar(on); }, TurnedOnOff("3D Scale Bar")});
}

void SettingsVoiceCommandHandler::WriteScaleBar(bool on)
{
    ConfigManager::SetBoolVariable("scaleBar", on);
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    VoxelProject* project = m_core->GetCurrentProject();
    ObjectScene* scene = m_core->GetObjectScene();
    MeasuringToolManager* tools = project ? project->GetMeasuringToolManager() : nullptr;
    if (!tools || !scene || (client && client->GetState() == 2))
        return;
    if (on)
    {
        tools->ResetScaleBar();
        if (tools->GetScaleBar())
            scene->AddObject(tools->GetScaleBar(), "Default");
    }
    else if (tools->GetScaleBar())
        scene->RemoveObject(tools->GetScaleBar(), "Default");
}

void SettingsVoiceCommandHandler::ResetRoom()
{
    if (BaseProject* bound = m_core->GetProject())
        bound->ResetPositionInRoom();
    if (VoxelProject* attached = m_core->GetAttachedProject())
        attached->ResetPositionInRoom();
    if (KeyFrameManager* keyFrames = m_core->GetKeyFrameManager())
        keyFrames->ResetCameraTransformation();
    ShowMessage("Room reset");
}

void SettingsVoiceCommandHandler::Room(const std::string& word)
{
    RoomManager* room = m_core->GetRoom();
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    StateSync::WorldState* world = m_core->GetWorldState();
    const bool connected = client && client->GetState() == 2;
    const bool current = connected && world ? world->Get<bool>(StateSync::WorldStateBlock::IsRoomOn)
                                            : room && room->GetRoomVisibilityState();
    Switch(word, current,
           {"Turn off the room",
            false,
            Already("room"),
            [room, client](bool on)
            {
                if (room)
                    room->SetRoomVisibleState(on);
                if (client)
                    client->UpdateIsRoomOn(on);
            },
            {}});
}

void SettingsVoiceCommandHandler::CommandList()
{
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    if (!menus)
        return;
    if (!menus->IsMenuOpen())
        menus->OnMenuButton();
    IState* front = menus->GetFrontState();
    VirtualDisplay* display = m_core->GetVirtualDisplay();
    if (!front || front->GetMenuID() != IState::Help || !display || !display->IsViewVisible(0))
        RaiseGuiAction(m_core->GetEventManager(), "tutorials", 2);
    RaiseGuiAction(m_core->GetEventManager(), "button_commandsTab", 1);
}

void SettingsVoiceCommandHandler::Podium(const std::string& word)
{
    ::Podium* podium = m_core->GetPodium();
    if (!podium)
        return;
    Switch(word, podium->GetIsEnabled(),
           {"Turn off podium",
            true,
            AlreadyEnabled("Podium"),
            [podium](bool on) { podium->SetIsEnabled(on); },
            {}});
}

void SettingsVoiceCommandHandler::ColorBlindMode(const std::string& word)
{
    if (word.empty())
    {
        ShowMessage("Turn on color blind mode");
        return;
    }
    const bool on =
        word == "toggle" ? !ConfigManager::GetBoolVariable("useColorBlindMode") : IsOnWord(word);
    ConfigManager::SetBoolVariable("useColorBlindMode", on);
    VoxelProject* project = m_core->GetCurrentProject();
    if (!project || project->GetChannelCount() <= 1)
        return;
    // Violet, yellow, light blue and blue; else red, green, blue and violet.
    const int colours[2][4] = {{0, 3, 5, 6}, {6, 2, 4, 5}};
    for (int channel = 0; channel < 4; ++channel)
        project->SetColorIdForChannel(channel, colours[on ? 1 : 0][channel]);
}
