#pragma once
#include "common/VeApi.h"
#include "toolchain/ToolMenuHandler.h"

#include <memory>
#include <string>
#include <vector>

class AudioRecorder;

// The voice recorder's tablet panel ("VoiceRecorderToolMenu.xml"): record and stop buttons
// that follow the recorder's state, the state label and the list of the notes of this run.
// Both hands' lists rebuild after a stop made from either hand or either panel, through the
// recorder's pair of flags.
class VE_API VoiceRecorderToolMenuHandler : public ToolMenuHandler
{
public:
    static constexpr float kRowHeight = 85.0f;

    explicit VoiceRecorderToolMenuHandler(Tool* tool);
    ~VoiceRecorderToolMenuHandler() override;

    void OnEvent(const Qe::BasicEvents::GUIAction& action) override;
    GuiElement* LoadMenu() override;
    // A plain copy of the document: a copy is never attached to the events, and building the
    // list would register it.
    GuiElement* CreateMenuCopy() override;
    void Update(float seconds) override;

    // The labels of the rows the list shows, in order.
    std::vector<std::string> GetListedNames() const;

private:
    AudioRecorder* Recorder() const;
    void RebuildList();
    void SetButton(const char* name, bool enabled);

    std::unique_ptr<GuiElement> m_rowTemplate;
    bool m_isListDirty = false;
};
