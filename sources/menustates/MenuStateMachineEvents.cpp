// What the machine's own documents send: navigation, the hands' toolbars, tool menus and
// tool list, prompt answers, moving and pinning the panel, and the viewer podium.
#include "menustates/MenuStateMachine.h"

#include "audio/AudioScene.h"
#include "capture/CaptureManager.h"
#include "foundation/learningmodules/LearningModuleState.h"
#include "menustates/ToolSelectionMenuState.h"
#include "menustates/config/ConfigMenuState.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "menustates/help/HelpMenuState.h"
#include "menustates/mainmenu/MainMenuState.h"
#include "narration/NarrationPlayer.h"
#include "presentations/PresentationManager.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qetexture/TextureManager.h"
#include "qeframework/qevr/VRWorldTransform.h"
#include "taskmanager/TaskManager.h"
#include "toolchain/Tool.h"
#include "toolchain/Toolchain.h"
#include "toolchain/components/DefaultToolObjectMover.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/VoicePrompt.h"

#include <cstring>
#include <string_view>

namespace
{
using Action = Qe::BasicEvents::GUIAction;

// Set when dragging the seek bar paused a playing narration; the final seek resumes it.
bool g_resumeAfterSeek = false;

constexpr double kPlayerTime = -2147483648.0;

void ShowOnlyTexture(GuiElement* element, const char* file)
{
    if (!element)
        return;
    if (const MaterialPtr& material = element->GetRenderProxy().GetMaterial())
        material->m_textures.assign(1, TextureManager::Instance().GetTexture(file, false));
}
} // namespace

template <typename State> void MenuStateMachine::NavigateTo(IState::MenuID id)
{
    if (!m_display)
        return;
    if (IsGivenState(id))
    {
        // The button of the open menu hides and shows the main panel.
        m_display->SetViewVisible(VirtualDisplay::kMainView,
                                  !m_display->IsViewVisible(VirtualDisplay::kMainView));
        return;
    }
    m_display->SetViewVisible(VirtualDisplay::kMainView, true);
    PopToBaseState();
    PushState<State>();
}

void MenuStateMachine::OpenImageSettings()
{
    if (!m_core || !m_core->GetCurrentProject() || !m_display)
        return;
    if (IsGivenState(IState::DenseVoxelAction))
    {
        m_display->SetViewVisible(VirtualDisplay::kMainView,
                                  !m_display->IsViewVisible(VirtualDisplay::kMainView));
        return;
    }
    m_display->SetViewVisible(VirtualDisplay::kMainView, true);
    while (m_states.size() > 1 && !IsGivenState(IState::ProjectViewer))
        PopState();
    PushState<DenseVoxelActionMenuState>();
}

void MenuStateMachine::RefreshFrontStateControls()
{
    RebuildDenseVoxelMenu();
}

void MenuStateMachine::RebuildDenseVoxelMenu()
{
    IState* front = GetFrontState();
    if (front && front->GetMenuID() == IState::DenseVoxelAction)
        static_cast<DenseVoxelActionMenuState*>(front)->Rebuild();
}

void MenuStateMachine::AskToExitProject()
{
    if (!m_core || !m_core->GetCurrentProject())
        return;
    auto saveAndExit = [this]
    {
        if (VoxelProject* project = m_core->GetCurrentProject())
            project->SaveSettings();
        if (VoxelProject* attached = m_core->GetAttachedProject())
            attached->SaveSettings();
        if (CaptureManager* capture = m_core->GetCaptureManager())
        {
            capture->SetReciever(nullptr);
            capture->SetIsThumbnailCapture(false);
        }
        ShowPrompt("Settings saved", 1.0f);
        CloseProject();
    };
    // Dropped while another prompt is up.
    ShowPrompt(
        "Annotations are saved automatically. You can also save changes<n>to "
        "visualization settings before exiting the current project.",
        "Exit the project?", "Cancel", "Exit", "Save & Exit", [] {}, [this] { CloseProject(); },
        saveAndExit);
}

void MenuStateMachine::PressSlotButton(bool primary, size_t slot)
{
    if (!m_toolchain || !m_display)
        return;
    const int32_t view = primary ? VirtualDisplay::kRightToolMenu : VirtualDisplay::kLeftToolMenu;
    auto transition = [&](int32_t state)
    {
        if (primary)
            m_display->TransitionRightToolMenu(state, int32_t(slot));
        else
            m_display->TransitionLeftToolMenu(state, int32_t(slot));
    };
    const int hand = primary ? 1 : 0;
    if (m_toolchain->GetActiveSlot(hand) == slot)
    {
        transition(m_display->IsViewVisible(view) ? 0 : 1);
        return;
    }
    if (!m_display->IsViewVisible(view))
        transition(1);
    m_toolchain->ActivateSlot(hand, slot);
}

void MenuStateMachine::OpenToolList(bool primary, size_t slot)
{
    if (m_toolchain)
        m_toolchain->ActivateSlot(primary ? 1 : 0, slot);
    SetToolListHand(primary);
    if (m_display)
    {
        m_display->SetToolListPrimary(primary);
        m_display->SetViewVisible(VirtualDisplay::kToolList, true);
    }
    static const char* const kDropdowns[3] = {"ToolListDropdownButton1", "ToolListDropdownButton2",
                                              "ToolListDropdownButton3"};
    GuiElement* toolbar = GetToolbarRoot(primary);
    if (auto* button =
            dynamic_cast<Button*>(toolbar ? toolbar->FindChild(kDropdowns[slot]) : nullptr))
        button->SetChecked(true);
}

void MenuStateMachine::ChooseFromToolList(bool primary, const std::string& tool)
{
    SetTool(primary, tool);
    if (m_display)
        m_display->SetViewVisible(VirtualDisplay::kToolList, false);
    if (tool == "None" && m_toolchain)
        m_toolchain->CycleTool(primary ? 1 : 0);
}

void MenuStateMachine::ToggleToolMenuLock(bool primary)
{
    if (!m_display)
        return;
    const int32_t view = primary ? VirtualDisplay::kRightToolMenu : VirtualDisplay::kLeftToolMenu;
    const bool wasLocked = m_display->IsViewLocked(view);
    m_display->SetViewLocked(view, !wasLocked);
    GuiElement* menu = GetToolMenuRoot(primary);
    GuiElement* button =
        menu ? menu->FindChild(primary ? "LockButtonRight" : "LockButtonLeft") : nullptr;
    ShowOnlyTexture(button ? button->FindChild("Icon") : nullptr,
                    wasLocked ? "visible.pvr" : "lock_visible.pvr");
}

void MenuStateMachine::TogglePin()
{
    if (!m_display)
        return;
    GUILoader& loader = GUILoader::Instance();
    const bool locked = !m_display->GetIsLocationLocked();
    m_display->SetIsLocationLocked(locked);
    GuiElement* bar = m_documents[kNavigationDocument];
    if (GuiElement* pin = bar ? bar->FindChild("PinIcon") : nullptr)
        pin->GetRenderProxy().SetColor(loader.GetColorVariable(locked ? "Accent" : "OffWhite"));
}

void MenuStateMachine::PodiumStep(bool next)
{
    PresentationManager* presentations = m_core ? m_core->GetPresentationManager() : nullptr;
    NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
    LearningModuleState* module = m_core ? m_core->GetLearningModuleState() : nullptr;
    const int narrationState = NarrationState();
    if (presentations && presentations->GetState() == 1)
    {
        if (next)
            presentations->PlayNextPresentationItem();
        else
            presentations->PlayPreviousPresentationItem();
    }
    else if (narration && (narrationState == 2 || narrationState == 3))
    {
        if (next)
            narration->StopPlaying();
        else
        {
            // Previous restarts the narration.
            const std::string name = narration->GetPlayingNarrationName();
            narration->StopPlaying();
            narration->Play(name);
        }
    }
    else if (module && module->IsRunning())
    {
        if (next)
            module->GoToNextExercise();
        else
            module->GoToPreviousExercise(false);
    }
}

void MenuStateMachine::SetPlaybackVolume(float volume)
{
    if (AudioScene* audio = m_core ? m_core->GetAudioScene() : nullptr)
        audio->SetUserGain(0, volume);
    if (NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr)
    {
        narration->SetVolume(volume);
        narration->PerformVolumeCallback();
    }
}

void MenuStateMachine::ToggleSound()
{
    AudioScene* audio = m_core ? m_core->GetAudioScene() : nullptr;
    const float gain = audio ? audio->GetUserGain(0) : 0.0f;
    float volume = 0.0f;
    if (gain != 0.0f)
        m_savedVolume = gain;
    else
    {
        if (m_savedVolume == 0.0f)
            m_savedVolume = 0.1f;
        volume = m_savedVolume;
    }
    SetPlaybackVolume(volume);
}

void MenuStateMachine::SeekPodium(float fraction, bool dragging)
{
    PresentationManager* presentations = m_core ? m_core->GetPresentationManager() : nullptr;
    NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
    const bool presenting = presentations && presentations->GetState() == 1;
    const float duration = presenting  ? presentations->GetCurrentPlayingPresentationDuration()
                           : narration ? narration->GetPlayingNarrationDuration()
                                       : 0.0f;
    const float seconds = duration * fraction;
    m_seekFraction = fraction;
    if (dragging)
    {
        if (narration && NarrationState() == 2)
        {
            g_resumeAfterSeek = true;
            narration->PausePlaying();
        }
        UpdateCurrentPresentationTime(seconds);
        return;
    }
    int state = 0;
    if (presenting)
    {
        presentations->Seek(seconds);
        state = presentations->GetState();
    }
    else if (narration)
    {
        narration->Seek(seconds);
        state = narration->GetState();
    }
    if (state != 0)
    {
        UpdateCurrentPresentationTime(kPlayerTime);
        if (g_resumeAfterSeek && narration)
            narration->ResumePlaying();
    }
    g_resumeAfterSeek = false;
}

void MenuStateMachine::JumpPodium(double seconds)
{
    PresentationManager* presentations = m_core ? m_core->GetPresentationManager() : nullptr;
    NarrationPlayer* narration = m_core ? m_core->GetNarrationPlayer() : nullptr;
    if (presentations && presentations->GetState() == 1)
        presentations->Seek(double(presentations->GetElapsedSeconds()) + seconds);
    else if (narration)
        narration->Seek(double(float(narration->GetElapsedSeconds())) + seconds);
    UpdateCurrentPresentationTime(kPlayerTime);
}

void MenuStateMachine::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    using Handler = void (*)(MenuStateMachine&, const Action&);
    struct Row
    {
        std::string_view action;
        Handler handler;
    };
    // Matched in this order by the whole name; names without a row belong to the other
    // receivers of the same documents and are passed over silently.
    static const Row kRows[] = {
        {"toolbuttom_action",
         [](MenuStateMachine& m, const Action& e) { m.SetTool(e.pointer == 0, e.argument); }},
        {"move_menu",
         [](MenuStateMachine& m, const Action&)
         {
             if (m.m_display)
                 m.m_display->SetIsHandleObjectDragged(false);
         }},
        {"tool_list_buttom_action_primary",
         [](MenuStateMachine& m, const Action& e) { m.ChooseFromToolList(true, e.argument); }},
        {"tool_list_buttom_action_secondary",
         [](MenuStateMachine& m, const Action& e) { m.ChooseFromToolList(false, e.argument); }},
        {"right_tool_icon_action", [](MenuStateMachine&, const Action&) {}},
        {"left_tool_icon_action", [](MenuStateMachine&, const Action&) {}},
        {"projects",
         [](MenuStateMachine& m, const Action&) { m.NavigateTo<MainMenuState>(IState::MainMenu); }},
        {"image_settings", [](MenuStateMachine& m, const Action&) { m.OpenImageSettings(); }},
        {"exit_project", [](MenuStateMachine& m, const Action&) { m.AskToExitProject(); }},
        {"tutorials",
         [](MenuStateMachine& m, const Action&) { m.NavigateTo<HelpMenuState>(IState::Help); }},
        {"settings",
         [](MenuStateMachine& m, const Action&) { m.NavigateTo<ConfigMenuState>(IState::Config); }},
        {"tools", [](MenuStateMachine& m, const Action&)
         { m.NavigateTo<ToolSelectionMenuState>(IState::ToolSelection); }},
        {"promptOption1", [](MenuStateMachine& m, const Action&) { m.AnswerPrompt(0); }},
        {"promptOption2", [](MenuStateMachine& m, const Action&) { m.AnswerPrompt(1); }},
        {"promptOption3", [](MenuStateMachine& m, const Action&) { m.AnswerPrompt(2); }},
        {"promptRecord",
         [](MenuStateMachine& m, const Action&)
         {
             if (VoicePrompt* voice = m.m_core ? m.m_core->GetVoicePrompt() : nullptr)
                 voice->ToggleRecording();
         }},
        {"prompt_remove_voice_text",
         [](MenuStateMachine& m, const Action&)
         {
             if (VoicePrompt* voice = m.m_core ? m.m_core->GetVoicePrompt() : nullptr)
                 voice->ClearText();
         }},
        {"tool1_right", [](MenuStateMachine& m, const Action&) { m.PressSlotButton(true, 0); }},
        {"tool2_right", [](MenuStateMachine& m, const Action&) { m.PressSlotButton(true, 1); }},
        {"tool3_right", [](MenuStateMachine& m, const Action&) { m.PressSlotButton(true, 2); }},
        {"tool1_left", [](MenuStateMachine& m, const Action&) { m.PressSlotButton(false, 0); }},
        {"tool2_left", [](MenuStateMachine& m, const Action&) { m.PressSlotButton(false, 1); }},
        {"tool3_left", [](MenuStateMachine& m, const Action&) { m.PressSlotButton(false, 2); }},
        {"tool1_dropdown_right",
         [](MenuStateMachine& m, const Action&) { m.OpenToolList(true, 0); }},
        {"tool2_dropdown_right",
         [](MenuStateMachine& m, const Action&) { m.OpenToolList(true, 1); }},
        {"tool3_dropdown_right",
         [](MenuStateMachine& m, const Action&) { m.OpenToolList(true, 2); }},
        {"tool1_dropdown_left",
         [](MenuStateMachine& m, const Action&) { m.OpenToolList(false, 0); }},
        {"tool2_dropdown_left",
         [](MenuStateMachine& m, const Action&) { m.OpenToolList(false, 1); }},
        {"tool3_dropdown_left",
         [](MenuStateMachine& m, const Action&) { m.OpenToolList(false, 2); }},
        {"close_right_tool_menu",
         [](MenuStateMachine& m, const Action&)
         {
             if (m.m_display && m.m_toolchain)
                 m.m_display->TransitionRightToolMenu(0, int32_t(m.m_toolchain->GetActiveSlot(1)));
         }},
        {"close_left_tool_menu",
         [](MenuStateMachine& m, const Action&)
         {
             if (m.m_display && m.m_toolchain)
                 m.m_display->TransitionLeftToolMenu(0, int32_t(m.m_toolchain->GetActiveSlot(0)));
         }},
        {"close_tool_list",
         [](MenuStateMachine& m, const Action&)
         {
             if (m.m_display)
                 m.m_display->SetViewVisible(VirtualDisplay::kToolList, false);
         }},
        {"viewer_podium_next", [](MenuStateMachine& m, const Action&) { m.PodiumStep(true); }},
        {"viewer_podium_previous", [](MenuStateMachine& m, const Action&) { m.PodiumStep(false); }},
        {"viewer_podium_play_pause",
         [](MenuStateMachine& m, const Action&)
         {
             NarrationPlayer* narration = m.m_core ? m.m_core->GetNarrationPlayer() : nullptr;
             const int state = m.NarrationState();
             if (narration && state == 2)
                 narration->PausePlaying();
             else if (narration && state == 3)
                 narration->ResumePlaying();
         }},
        {"viewer_podium_close",
         [](MenuStateMachine& m, const Action&)
         {
             if (m.m_display)
                 m.m_display->SetViewVisible(VirtualDisplay::kViewerPodium, false);
             LearningModuleState* module = m.m_core ? m.m_core->GetLearningModuleState() : nullptr;
             if (module && module->IsRunning())
                 m.m_podiumDismissed = true;
             const int state = m.NarrationState();
             if (state == 2 || state == 3)
                 m.m_core->GetNarrationPlayer()->StopPlaying();
             PresentationManager* presentations =
                 m.m_core ? m.m_core->GetPresentationManager() : nullptr;
             if (presentations && presentations->GetState() == 1)
                 presentations->StopPlaying(false);
         }},
        {"viewer_podium_volume_button",
         [](MenuStateMachine& m, const Action&) { m.ToggleSound(); }},
        {"viewer_podium_volume_slider_change",
         [](MenuStateMachine& m, const Action& e)
         {
             m.SetPlaybackVolume(e.valueA);
             m.m_savedVolume = e.valueA;
         }},
        {"viewer_podium_next_speed",
         [](MenuStateMachine& m, const Action&)
         {
             if (NarrationPlayer* narration = m.m_core ? m.m_core->GetNarrationPlayer() : nullptr)
                 narration->ChangePlaybackSpeed(true);
         }},
        {"viewer_podium_previous_speed",
         [](MenuStateMachine& m, const Action&)
         {
             if (NarrationPlayer* narration = m.m_core ? m.m_core->GetNarrationPlayer() : nullptr)
                 narration->ChangePlaybackSpeed(false);
         }},
        {"viewer_podium_seek",
         [](MenuStateMachine& m, const Action& e) { m.SeekPodium(e.valueA, e.ongoing); }},
        {"viewer_podium_back_10", [](MenuStateMachine& m, const Action&) { m.JumpPodium(-10.0); }},
        {"viewer_podium_forward_10",
         [](MenuStateMachine& m, const Action&) { m.JumpPodium(10.0); }},
        {"lock_right_tool_menu",
         [](MenuStateMachine& m, const Action&) { m.ToggleToolMenuLock(true); }},
        {"lock_left_tool_menu",
         [](MenuStateMachine& m, const Action&) { m.ToggleToolMenuLock(false); }},
        {"lock_menu_position", [](MenuStateMachine& m, const Action&) { m.TogglePin(); }},
    };
    for (const Row& row : kRows)
        if (row.action == event.action)
        {
            row.handler(*this, event);
            return;
        }
}

void MenuStateMachine::AnswerPrompt(int option)
{
    if (m_display)
        m_display->SetViewVisible(VirtualDisplay::kPrompt, false);
    if (const std::function<void()>& callable = m_promptOptions[option])
        TaskManager::GetInstance().AddMainThreadTask(callable);
}

void MenuStateMachine::OnEvent(const Qe::BasicEvents::GUIPress& event)
{
    if (event.action != "move_menu" || !m_toolchain || !m_display || !m_core)
        return;
    // The pressing hand's mover carries the panel's handle, and the panel with it.
    const Qe::VR::IControllerPtr device = event.pointer == 0
                                              ? m_toolchain->GetPrimaryController()
                                              : m_toolchain->GetSecondaryController();
    const std::shared_ptr<Tool> tool = device ? m_toolchain->GetActiveTool(device) : nullptr;
    DefaultToolObjectMover* mover = tool ? tool->Find<DefaultToolObjectMover>() : nullptr;
    const std::shared_ptr<InteractiveObject>& handle = m_display->GetHandleObject();
    Qe::VRWorldTransform* world = m_core->GetVRWorldTransform();
    if (!mover || !handle || !world)
        return;
    ObjectGrabState grab;
    grab.isGrabbing = true;
    grab.object = handle;
    grab.objectAtGrab = handle->GetModelMatrix();
    grab.controllerAtGrab = world->TransformPose(device->GetOrientation(), device->GetPosition());
    mover->SetGrabState(grab);
    m_display->SetIsHandleObjectDragged(true);
}

void MenuStateMachine::OnEvent(const Qe::BasicEvents::GUIHover& event)
{
    if (event.text != "viewer_podium_seek")
        return;
    if (!m_seekHover)
    {
        m_seekHoverHand = event.pointer;
        m_seekHover = event.hovered;
        m_seekFraction = event.value;
    }
    else if (event.pointer == m_seekHoverHand)
    {
        m_seekHover = event.hovered;
        m_seekFraction = event.value;
    }
    // The bar grows thicker while a pointer is on it.
    GuiElement* podium = m_documents[kPodiumDocument];
    if (GuiElement* bar = podium ? podium->FindChild("seek_bar") : nullptr)
    {
        const float inset = event.hovered ? 5.0f : 15.0f;
        bar->SetLayoutRule(LayoutRule::Top, LayoutRule::Pt, inset);
        bar->SetLayoutRule(LayoutRule::Bottom, LayoutRule::Pt, inset);
    }
}
