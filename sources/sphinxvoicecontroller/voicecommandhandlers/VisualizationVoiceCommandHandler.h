#pragma once
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "sphinxvoicecontroller/voicecommandhandlers/VoiceCommandHandler.h"

class VoxelProject;

// The spoken commands on how the current volume is shown: window and threshold of the
// volume or of one channel (automatic, stepped or set), brightness, contrast, performance
// and opacity, the render modes, the mask display and the channels. Acts on the ids 1 to
// 8 and 19; after every voice command an open volume menu rebuilds from the render scheme.
// Keeps no state: every command reads the current project and render afresh.
class VisualizationVoiceCommandHandler : public VoiceCommandHandler
{
public:
    explicit VisualizationVoiceCommandHandler(VoiceCommandServices* core);
    void OnEvent(const VoiceCmd::VoiceCommandEvent& event) override;

private:
    // Shows "Open a project to change a visualization setting" and answers true without a
    // current project.
    bool RequireProject() const;
    // RequireProject; then "Masks are not enabled for timeseries projects" and true for a
    // project of several frames.
    bool RequireMaskableProject() const;
    // The current project's current render; null without one.
    RenderSchemes::Render* CurrentRender() const;
    // The channel index 0 to 3 that keyword 8 names, -1 for the whole volume.
    static int SelectedChannel(const VoiceCmd::VoiceCommandEvent& event);
    // The step (a fraction of a slider's range) and its confirmation suffix: 0.05 and
    // " by 5%" without keyword 6; false, after "Invalid Value: ...%", for a percentage
    // outside 1 to 99.
    bool StepOf(const VoiceCmd::VoiceCommandEvent& event, float& step, std::string& suffix) const;
    // Keyword 5 as a float; false, after "Invalid Slider Value", when it does not convert.
    bool NumberOf(const VoiceCmd::VoiceCommandEvent& event, float& value) const;

    // Window and threshold.
    void AutoWindowOrThreshold(const VoiceCmd::VoiceCommandEvent& event);
    void StepBound(const VoiceCmd::VoiceCommandEvent& event);
    void SetBound(const VoiceCmd::VoiceCommandEvent& event);
    // Brightness, contrast, performance and opacity.
    void StepDisplayValue(const VoiceCmd::VoiceCommandEvent& event);
    void SetDisplayValue(const VoiceCmd::VoiceCommandEvent& event);
    // Render modes, masks and channels.
    void RenderMode(const VoiceCmd::VoiceCommandEvent& event);
    void MaskData(const VoiceCmd::VoiceCommandEvent& event);
    void MaskDisplay(const VoiceCmd::VoiceCommandEvent& event);
    void Channel(const VoiceCmd::VoiceCommandEvent& event);

    VoxelProject* m_project = nullptr;
};
