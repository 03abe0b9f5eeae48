#include "toolchain/tools/narratortool/NarratorToolMenuHandler.h"

#include "audio/AudioScene.h"
#include "capture/CaptureManager.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/supplementalfilemanager/SupplementalFileManager.h"
#include "logging/Print.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/Slider.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/narratortool/NarratorToolLogic.h"
#include "toolchain/tools/narratortool/NarratorToolServices.h"
#include "toolchain/tools/narratortool/detail/NarratorToolShared.h"
#include "toolchain/tools/toolshared/ToolActions.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

namespace
{
using namespace NarratorToolShared;

void Text(GuiElement* root, const char* name, const std::string& text)
{
    if (auto* label = Element<Label>(root, name))
        label->SetText(text, false);
}

std::string Gain(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.1fx", double(value));
    return text;
}
} // namespace

bool NarratorToolMenuHandler::s_isFilterOpenedProjects = false;
bool NarratorToolMenuHandler::s_isPresentationSelected = false;

void NarratorToolMenuHandler::ResetSharedFlags()
{
    s_isFilterOpenedProjects = false;
    s_isPresentationSelected = false;
}

NarratorToolMenuHandler::NarratorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

NarratorToolMenuHandler::~NarratorToolMenuHandler() = default;

NarratorToolServices* NarratorToolMenuHandler::Services() const
{
    return ToolServicesOf<NarratorToolServices>(m_tool->GetHost());
}

NarrationPlayer* NarratorToolMenuHandler::Player() const
{
    NarratorToolServices* services = Services();
    return services ? services->GetNarrationPlayer() : nullptr;
}

std::string NarratorToolMenuHandler::HighlightedName() const
{
    NarrationPlayer* player = Player();
    return player ? player->GetNameHighlightedInToolMenus() : std::string();
}

uint64_t NarratorToolMenuHandler::HandMask() const
{
    return m_tool->IsPrimary() ? 8 : 16;
}

uint64_t NarratorToolMenuHandler::OtherHandMask() const
{
    return m_tool->IsPrimary() ? 16 : 8;
}

void NarratorToolMenuHandler::MarkDirty() const
{
    if (NarrationPlayer* player = Player())
        player->SetAreMenusDirty({true, true});
}

GuiElement* NarratorToolMenuHandler::CreateMenuCopy()
{
    return GUILoader::Instance().LoadDOC("NarratorToolMenu.xml");
}

void NarratorToolMenuHandler::SetButton(const char* name, bool enabled)
{
    ShowMenuButtonEnabled(m_menuRoot, name, enabled);
}

void NarratorToolMenuHandler::SetPlaybackButtons(bool enabled, bool playing)
{
    SetButton("pause_play_button", enabled);
    SetButton("restore_state_button", enabled && !playing && !s_isPresentationSelected);
    SetButton("record_video_button", enabled && !playing);
    Text(m_menuRoot, "pause_play_label", playing ? "Pause" : "Play");
}

void NarratorToolMenuHandler::SetVolume(float value)
{
    if (auto* slider = Element<Slider>(m_menuRoot, "volume_slider"))
        slider->SetValue(value);
    Text(m_menuRoot, "volume_value", Gain(value));
}

GuiElement* NarratorToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("NarratorToolMenu.xml");
    if (auto* box = Element<Button>(m_menuRoot, "filter_opened_projects_checkbox"))
        box->SetChecked(s_isFilterOpenedProjects);
    const float volume = ConfigManager::GetFloatVariable("narratorVolume");
    NarratorToolServices* services = Services();
    if (AudioScene* scene = services ? services->GetAudioScene() : nullptr)
        scene->SetUserGain(0, volume);
    SetVolume(volume);
    MarkDirty();
    if (!m_tool->GetHost()->ShouldUseVirtualDisplay())
    {
        SetPlaybackButtons(false, false);
        SetButton("recording_capture_button", false);
        SetButton("delete_current_recording_button", false);
        SetButton("trim_remaining_button", false);
        if (GuiElement* back = m_menuRoot ? m_menuRoot->FindChild("BackButton") : nullptr)
            back->SetVisible(false);
    }
    return m_menuRoot;
}

void NarratorToolMenuHandler::ApplyState(int state)
{
    NarratorToolServices* services = Services();
    PresentationManager* presentations = services->GetPresentationManager();
    MultiplayerClient* client = services->GetMultiplayerClient();
    const int clientState = client ? client->GetState() : 0;
    const bool presentationPlays =
        presentations && presentations->GetState() == kPresentationPlaying;
    const bool named = !HighlightedName().empty();
    const auto capture = [&](bool enabled, const char* label)
    {
        SetButton("recording_capture_button", enabled);
        Text(m_menuRoot, "capture_label", label);
    };
    switch (state)
    {
    case NarratorToolLogic::Idle:
        SetPlaybackButtons(named, false);
        capture(clientState != kClientConnected && clientState != kClientPaused, "Record");
        SetButton("delete_current_recording_button", named && !s_isPresentationSelected);
        SetButton("trim_remaining_button", false);
        Text(m_menuRoot, "state_description", "<b><c#FFFFFF88>IDLE</c></b>");
        if (m_previousState == NarratorToolLogic::Recording)
            MarkDirty();
        break;
    case NarratorToolLogic::Recording:
        s_isPresentationSelected = false;
        SetPlaybackButtons(false, false);
        capture(true, "Stop");
        SetButton("delete_current_recording_button", false);
        SetButton("trim_remaining_button", false);
        Text(m_menuRoot, "state_description", "<b><c#FFFFFF88>RECORDING</c></b>");
        break;
    case NarratorToolLogic::Playing:
        SetPlaybackButtons(true, true);
        capture(true, "Stop");
        SetButton("delete_current_recording_button", false);
        SetButton("trim_remaining_button", false);
        Text(m_menuRoot, "state_description", "<b><c#FFFFFF88>PLAYING</c></b>");
        break;
    case NarratorToolLogic::Paused:
        SetPlaybackButtons(true, false);
        capture(true, "Stop");
        SetButton("delete_current_recording_button", false);
        SetButton("trim_remaining_button", !presentationPlays);
        Text(m_menuRoot, "state_description", "<b><c#FFFFFF88>PAUSED</c></b>");
        break;
    case NarratorToolLogic::AwaitingSave:
        SetPlaybackButtons(false, false);
        capture(false, "Stop");
        SetButton("delete_current_recording_button", false);
        SetButton("trim_remaining_button", false);
        Text(m_menuRoot, "state_description", "<b><c#FFFFFF88>CONFIRM</c></b>");
        break;
    default:
        VE_LOG_ERROR("Unhandled state in NarratorToolMenuHandler::Update()");
        break;
    }
}

void NarratorToolMenuHandler::Update(float)
{
    NarratorToolServices* services = Services();
    NarrationPlayer* player = Player();
    if (!services || !player)
        return;
    const bool primary = m_tool->IsPrimary();
    const int state = player->GetState();
    const bool projectOpen = services->GetProject() != nullptr;
    if (m_wasProjectOpen && !projectOpen)
        MarkDirty();
    else
    {
        NarrationPlayer::BoolPair dirty = player->GetAreMenusDirty();
        bool& mine = primary ? dirty.first : dirty.second;
        // The list is not rebuilt while recording, playing or confirming.
        if (mine && state != NarratorToolLogic::Idle)
        {
            mine = false;
            player->SetAreMenusDirty(dirty);
        }
    }
    m_wasProjectOpen = projectOpen;
    ApplyState(state);
    m_previousState = state;
    if (GuiElement* back = m_menuRoot ? m_menuRoot->FindChild("BackButton") : nullptr)
        back->SetVisible(strcasecmp(m_currentFolder.generic_string().c_str(), "narration") != 0);
    NarrationPlayer::BoolPair volume = player->GetShouldUpdateVolumeSlider();
    if (volume.first || volume.second)
    {
        AudioScene* scene = services->GetAudioScene();
        SetVolume(scene ? scene->GetUserGain(0) : 1.0f);
        (primary ? volume.first : volume.second) = false;
        player->SetShouldUpdateVolumeSlider(volume);
    }
    NarrationPlayer::BoolPair dirty = player->GetAreMenusDirty();
    bool& mine = primary ? dirty.first : dirty.second;
    if (mine)
    {
        if (auto* box = Element<Button>(m_menuRoot, "filter_opened_projects_checkbox"))
            box->SetChecked(s_isFilterOpenedProjects);
        RebuildList();
        mine = false;
        player->SetAreMenusDirty(dirty);
    }
}

bool NarratorToolMenuHandler::OnPanelAction(const Qe::BasicEvents::GUIAction& action)
{
    NarratorToolServices* services = Services();
    NarrationPlayer* player = Player();
    PresentationManager* presentations = services->GetPresentationManager();
    const int state = player->GetState();
    const std::string name = HighlightedName();
    const bool presentationPlays =
        presentations && presentations->GetState() == kPresentationPlaying;
    const std::string& a = action.action;
    if (a == "recording_pause_play")
    {
        if (state == NarratorToolLogic::Playing)
            player->PausePlaying();
        else if (state == NarratorToolLogic::Paused)
            player->ResumePlaying();
        else if (state == NarratorToolLogic::Idle && !name.empty())
        {
            if (s_isPresentationSelected && presentations)
                presentations->PlayPresentation(name, 0);
            else
                player->Play(name);
        }
    }
    else if (a == "recording_capture")
    {
        if (state == NarratorToolLogic::Idle)
            player->RecordWithCountdown(NarratorToolLogic::RecordingName(*services));
        else if (state == NarratorToolLogic::Recording)
        {
            player->StopRecording();
            MarkDirty();
        }
        else if (state == NarratorToolLogic::Playing || state == NarratorToolLogic::Paused)
        {
            player->StopPlaying();
            if (presentationPlays)
                presentations->StopPlaying(false);
            if (state == NarratorToolLogic::Playing && m_tool->GetHost()->IsCapturingKeyFrames())
            {
                CaptureManager* capture = services->GetCaptureManager();
                if (auto receiver = capture ? capture->GetCaptureReceiver() : nullptr)
                    receiver->SetEndTime(0);
                if (SupplementalFileManager* files = services->GetSupplementalFileManager())
                    files->SetDisplayImage("");
            }
        }
    }
    else if (a == "trim_remaining")
    {
        services->ShowPrompt(
            "All parts of the scene after the current pause point will be<n>permanently deleted.",
            "Cut at paused time?", "Cancel", "Cut", "", [] {},
            [this]
            {
                if (!s_isPresentationSelected)
                    if (NarrationPlayer* p = Player())
                        p->TrimRemaining();
            },
            {});
    }
    else if (a == "record_video")
    {
        if (name.empty())
            return true;
        if (s_isPresentationSelected && presentations)
        {
            presentations->PlayPresentation(name, 0);
            presentations->RecordVideo(name);
        }
        else
        {
            player->Play(name);
            player->RecordVideo();
        }
    }
    else if (a == "restore_state")
    {
        if (!name.empty() && !s_isPresentationSelected)
            player->RestoreState(name);
    }
    else if (a == "change_volume")
    {
        const float v = action.valueA;
        if (!std::isfinite(v))
            return true;
        if (AudioScene* scene = services->GetAudioScene())
            scene->SetUserGain(0, v);
        SetVolume(v);
        // Dragging only previews: the setting is saved (and the host told) once, at the end.
        if (!action.ongoing)
        {
            ConfigManager::SetFloatVariable("narratorVolume", v);
            player->PerformVolumeCallback();
        }
    }
    else
        return false;
    return true;
}

void NarratorToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    if (!Services() || !Player())
        return;
    if (!OnPanelAction(action))
        OnListAction(action);
}
