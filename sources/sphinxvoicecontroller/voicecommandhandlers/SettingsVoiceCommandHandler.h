#pragma once
#include "sphinxvoicecontroller/voicecommandhandlers/VoiceCommandHandler.h"

// The spoken commands on the settings: twenty boolean settings switched by name, the room,
// the podium, confetti, the room's and projects' placement and the list of voice commands.
// Acts on the ids 0, 11, 13 and 20 to 27; after every voice command an open settings menu
// shows the new values.
class SettingsVoiceCommandHandler : public VoiceCommandHandler
{
public:
    explicit SettingsVoiceCommandHandler(VoiceCommandServices* core);
    void OnEvent(const VoiceCmd::VoiceCommandEvent& event) override;

private:
    void SceneSetting(const VoiceCmd::VoiceCommandEvent& event);
    void TracingSetting(const VoiceCmd::VoiceCommandEvent& event);
    // The switch rule on a boolean setting with its display name.
    void SwitchSetting(const std::string& word, const char* key, const std::string& name,
                       const std::string& example);
    void MeshCuts(const std::string& word);
    void VoxelInterpolation(const std::string& word);
    void ScaleBar(const std::string& word);
    // Stores the setting and places or removes the current project's scale bar (not while
    // connected to a session).
    void WriteScaleBar(bool on);
    void ResetRoom();
    void Room(const std::string& word);
    void CommandList();
    void Podium(const std::string& word);
    void ColorBlindMode(const std::string& word);
    void MarkCutPlaneMenus();
};
