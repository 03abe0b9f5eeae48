#pragma once
#include "sphinxvoicecontroller/voicecommandhandlers/VoiceCommandHandler.h"

class VoxelProject;

// The spoken commands on the open project: counting points, key frames, traces, surfaces
// and tracks shown or hidden, the cut planes reset, and the project closed (after a prompt).
// Acts on the ids 9, 10, 12, 14, 15, 17 and 18.
class ProjectFeatureVoiceCommandHandler : public VoiceCommandHandler
{
public:
    explicit ProjectFeatureVoiceCommandHandler(VoiceCommandServices* core);
    void OnEvent(const VoiceCmd::VoiceCommandEvent& event) override;

private:
    // Shows "Open a project to change a project feature" and answers true without a
    // current project.
    bool RequireProject() const;
    void KeyFrames(const std::string& word);
    void CountingPoints(const std::string& word);
    void Traces(const std::string& word);
    void Surfaces(const std::string& word);
    void Tracks(const std::string& word);
    void ResetCutPlanes();
    void CloseProject();

    VoxelProject* m_project = nullptr;
};
