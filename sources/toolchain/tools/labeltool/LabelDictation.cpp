#include "toolchain/tools/labeltool/LabelDictation.h"

#include "foundation/labelmanager/LabelManager.h"
#include "logging/Print.h"
#include "projectfileio/Project.h"
#include "projects/voxelproject/VoxelProject.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/labeltool/LabelToolServices.h"
#include "virtualdisplay/VoicePrompt.h"

#include <algorithm>

#include <string_view>

std::string FilterLabelText(const std::string& text)
{
    constexpr std::string_view kRemoved = "\\/:*\"<>|.";
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (kRemoved.find(c) == std::string_view::npos)
            kept.push_back(c);
    return kept;
}

void DictateNewLabel(ToolchainHost* host)
{
    auto* services = ToolServicesOf<LabelToolServices>(host);
    VoxelProject* project = services ? services->GetCurrentProject() : nullptr;
    VoicePrompt* prompt = services ? services->GetVoicePrompt() : nullptr;
    if (!project || !prompt)
        return;
    prompt->SetCancelLabel("Cancel");
    prompt->SetAcceptLabel("Save");
    prompt->SetTitle("Dictate new label:");
    prompt->SetMaxRecordingSeconds(2.0f);
    prompt->SetOnAccept(
        [host, prompt, project]
        {
            auto* own = ToolServicesOf<LabelToolServices>(host);
            // The project the prompt opened for may have closed while it waited.
            if (!own || own->GetCurrentProject() != project)
            {
                VE_LOG_WARNING("The dictated label is dropped: its project is no longer open");
                return;
            }
            const std::string text = prompt->GetText();
            ProjectIO::Project file = project->GetProjectFile();
            file.CreateLabel(file.GetCurrentExperiment(), text);
            if (LabelManager* labels = project->GetLabelManager())
            {
                labels->LoadLabelsFromDB();
                // The store orders texts by the second they were made in, then by text: a
                // text dictated in the same second as others need not come last.
                const std::vector<std::string>& texts = labels->GetAvailableLabels();
                const auto at = std::find(texts.begin(), texts.end(), text);
                labels->SetCurrentLabelIndex(at != texts.end()
                                                 ? int(at - texts.begin())
                                                 : labels->GetAvailableLabelsSize() - 1);
            }
        });
    prompt->SetTranscriptionFilter(FilterLabelText);
    prompt->Show();
}
