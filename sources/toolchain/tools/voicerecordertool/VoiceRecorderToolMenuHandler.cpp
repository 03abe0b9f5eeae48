#include "toolchain/tools/voicerecordertool/VoiceRecorderToolMenuHandler.h"

#include "audio/audiorecorder/AudioRecorder.h"
#include "logging/Print.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/toolshared/ToolActions.h"
#include "toolchain/tools/voicerecordertool/VoiceRecorderToolServices.h"

namespace
{
// The event masks of the two hands' tool menus.
constexpr uint64_t k_primaryMask = 8;
constexpr uint64_t k_secondaryMask = 16;

template <typename T> T* Element(GuiElement* root, const char* name)
{
    return root ? dynamic_cast<T*>(root->FindChild(name)) : nullptr;
}

void DeleteChild(GuiElement* root, const char* name)
{
    if (root)
        delete root->RemoveChildByName(name);
}
} // namespace

VoiceRecorderToolMenuHandler::VoiceRecorderToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

VoiceRecorderToolMenuHandler::~VoiceRecorderToolMenuHandler() = default;

AudioRecorder* VoiceRecorderToolMenuHandler::Recorder() const
{
    auto* services = ToolServicesOf<VoiceRecorderToolServices>(m_tool->GetHost());
    return services ? services->GetAudioRecorder() : nullptr;
}

void VoiceRecorderToolMenuHandler::SetButton(const char* name, bool enabled)
{
    ShowMenuButtonEnabled(m_menuRoot, name, enabled, "White");
}

GuiElement* VoiceRecorderToolMenuHandler::CreateMenuCopy()
{
    return GUILoader::Instance().LoadDOC("VoiceRecorderToolMenu.xml");
}

GuiElement* VoiceRecorderToolMenuHandler::LoadMenu()
{
    m_menuRoot = GUILoader::Instance().LoadDOC("VoiceRecorderToolMenu.xml");
    m_isListDirty = true;
    SetButton("recording_stop_button", false);
    SetButton("recording_capture_button", false);
    return m_menuRoot;
}

void VoiceRecorderToolMenuHandler::Update(float)
{
    AudioRecorder* recorder = Recorder();
    if (!recorder)
        return;
    const int state = recorder->GetState();
    auto* label = Element<Label>(m_menuRoot, "state_description");
    if (state == 0)
    {
        SetButton("recording_stop_button", false);
        SetButton("recording_capture_button", true);
        if (label)
            label->SetText("<b><c#FFFFFF88>IDLE</c></b>", false);
    }
    else if (state == 1)
    {
        SetButton("recording_stop_button", true);
        SetButton("recording_capture_button", false);
        if (label)
            label->SetText("<b><c#FFFFFF88>RECORDING</c></b>", false);
    }
    else
    {
        VE_LOG_ERROR("Unhandled state in VoiceRecorderToolMenuHandler::Update()");
    }
    std::pair<bool, bool> changed = recorder->GetRecordingsChanged();
    bool& mine = m_tool->IsPrimary() ? changed.first : changed.second;
    if (mine)
    {
        mine = false;
        recorder->SetRecordingsChanged(changed);
        m_isListDirty = true;
    }
    if (m_isListDirty)
    {
        RebuildList();
        m_isListDirty = false;
    }
}

void VoiceRecorderToolMenuHandler::RebuildList()
{
    AudioRecorder* recorder = Recorder();
    auto* list = Element<ScrollWindow>(m_menuRoot, "recordings_scrollwindow");
    // The row template is read with the first list, not when the tool document is read.
    if (list && !m_rowTemplate)
    {
        m_rowTemplate.reset(GUILoader::Instance().LoadDOC("NarratorToolButtonTemplate.xml"));
        // The notes are no folders: the row shows no folder icon.
        DeleteChild(m_rowTemplate.get(), "ButtonIconOpen");
        DeleteChild(m_rowTemplate.get(), "ButtonIconClosed");
    }
    if (!recorder || !list || !m_rowTemplate)
        return;
    list->UnregisterInput();
    list->DeleteChildren();
    float y = 0.0f;
    for (const std::string& name : recorder->GetRecordings())
    {
        GuiElement* row = m_rowTemplate->CloneTree();
        row->ClearLayoutRules();
        row->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 0.0f);
        row->AddLayoutRule(LayoutRule::Top, LayoutRule::Pt, y);
        row->AddLayoutRule(LayoutRule::Right, LayoutRule::Abs, 0.0f);
        row->AddLayoutRule(LayoutRule::Height, LayoutRule::Abs, 0.15f);
        if (auto* text = Element<Label>(row, "ButtonLabel"))
            text->SetText(name, 1, false);
        list->AddChild(row);
        y += kRowHeight;
    }
    list->SetContentLength(y - 30.0f);
    list->SetSnapInterval(75.0f);
    auto* services = ToolServicesOf<VoiceRecorderToolServices>(m_tool->GetHost());
    if (Qe::EventManager* events = services ? services->GetEventManager() : nullptr)
        list->RegisterInput(events, m_tool->IsPrimary() ? k_primaryMask : k_secondaryMask);
}

std::vector<std::string> VoiceRecorderToolMenuHandler::GetListedNames() const
{
    std::vector<std::string> names;
    auto* list = Element<ScrollWindow>(m_menuRoot, "recordings_scrollwindow");
    if (!list)
        return names;
    list->ForEachChild(
        [&](GuiElement* row)
        {
            if (auto* text = Element<Label>(row, "ButtonLabel"))
                names.push_back(text->GetText());
        });
    return names;
}

void VoiceRecorderToolMenuHandler::OnEvent(const Qe::BasicEvents::GUIAction& action)
{
    AudioRecorder* recorder = Recorder();
    if (!recorder)
        return;
    if (action.action == "recording_capture")
    {
        if (recorder->GetState() == 0)
            recorder->StartVoiceRecording();
    }
    else if (action.action == "recording_stop")
    {
        const int state = recorder->GetState();
        if (state == 1)
        {
            recorder->StopRecording();
            m_isListDirty = true;
            recorder->SetRecordingsChanged({true, true});
        }
        else if (state == 0)
        {
            // A warning, not an assertion dialog: the user may be in a headset.
            VE_LOG_WARNING("Cannot stop recording in current state.");
        }
    }
}
