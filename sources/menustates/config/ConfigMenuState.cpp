#include "menustates/config/ConfigMenuState.h"

#include "configsettings/ConfigManager.h"
#include "foundation/measuringtoolmanager/MeasuringToolManager.h"
#include "interactiveobject/ObjectScene.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/UnknownMenuAction.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/ProjectServices.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
struct TabNames
{
    const char* button;
    const char* label;
    const char* caption;
    const char* document;
};
// Indexed by tab number.
const TabNames kTabNames[5] = {
    {"button_generalTab", "GeneralLabel", "General", "ConfigMenu_General.xml"},
    {"button_octreeTab", "OctreeLabel", "Rendering", "ConfigMenu_Octree.xml"},
    {"button_captureTab", "VideoLabel", "Video", "ConfigMenu_VideoCapture.xml"},
    {"button_audioTab", "AudioLabel", "Audio", "ConfigMenu_Audio.xml"},
    {"button_controllerTab", "ControllerLabel", "Controller", "ConfigMenu_Controller.xml"},
};
// The order in which the highlight walks the tab buttons.
const int32_t kHighlightOrder[5] = {1, 2, 3, 0, 4};

std::string Bold(const char* caption)
{
    return std::string("<b>") + caption + "</b>";
}
} // namespace

ConfigMenuState::ConfigMenuState(MenuStateMachine* machine, bool mostDerived)
    : IState(machine, false)
{
    if (mostDerived)
        m_blocked = false;
}

ConfigMenuState::~ConfigMenuState()
{
    if (Qe::EventManager* events = EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager)
        events->RemoveListener<Qe::BasicEvents::GUIAction>(this);
    delete m_inputTemplate;
    delete m_outputTemplate;
    m_handlers.clear();
    // The shown list hangs in "TabContent" and in its document: take it out of the root
    // before the root goes, so each document deletes its own list once.
    if (m_root)
        if (GuiElement* content = m_root->FindChild("TabContent"))
            content->RemoveChildByName("ScrollingList");
    for (GuiElement*& tab : m_tabs)
    {
        delete tab;
        tab = nullptr;
    }
    delete m_root;
    m_root = nullptr;
}

void ConfigMenuState::Load()
{
    // Every channel: the state hears the actions of all documents, as a settings menu that
    // other parts of the system refresh by action must.
    if (Qe::EventManager* events = GetEventManager())
        if (EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager != events)
            events->AddListener<Qe::BasicEvents::GUIAction>(this, Qe::AllChannels);
    GUILoader& loader = GUILoader::Instance();
    m_root = loader.LoadDOC("ConfigMenu.xml");
    for (int32_t tab = 0; tab < 5; ++tab)
        m_tabs[tab] = loader.LoadDOC(kTabNames[tab].document);
    m_inputTemplate = loader.LoadDOC("AudioInputListItem.xml");
    m_outputTemplate = loader.LoadDOC("AudioOutputListItem.xml");
    if (!m_root)
    {
        VE_LOG_WARNING("The settings menu's document \"ConfigMenu.xml\" could not be read");
        return;
    }
    ResetTabHighlights(true);
    if (GuiElement* button = Find("button_generalTab"))
        button->GetRenderProxy().SetColor(loader.GetColorVariable("Background"));
    SetLabel("GeneralLabel", Bold("General"));
    // The machine registers the whole root once the load is done.
    m_loading = true;
    BuildTab();
    m_loading = false;
}

GuiElement* ConfigMenuState::TabDocument(int32_t tab) const
{
    return tab >= 0 && tab < 5 ? m_tabs[tab] : nullptr;
}

GuiElement* ConfigMenuState::Find(const char* name) const
{
    if (!m_root)
        return nullptr;
    if (GuiElement* found = m_root->FindChild(name))
        return found;
    // The shown tab's controls are in the root once its list is placed; the tab documents
    // hold the panels outside the list.
    GuiElement* document = TabDocument(m_currentTab);
    return document ? document->FindChild(name) : nullptr;
}

void ConfigMenuState::ResetTabHighlights(bool captions)
{
    const glm::vec4 clear = GUILoader::Instance().GetColorVariable("Transparent");
    for (int32_t tab : kHighlightOrder)
        if (GuiElement* button = Find(kTabNames[tab].button))
            button->GetRenderProxy().SetColor(clear);
    if (captions)
        for (const TabNames& names : kTabNames)
            SetLabel(names.label, names.caption);
}

void ConfigMenuState::SelectTab(int32_t tab)
{
    if (tab < 0 || tab > 4)
        return;
    ResetTabHighlights(true);
    if (GuiElement* button = Find(kTabNames[tab].button))
        button->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable("Background"));
    SetLabel(kTabNames[tab].label, Bold(kTabNames[tab].caption));
    m_currentTab = tab;
    BuildTab();
}

void ConfigMenuState::BuildTab()
{
    if (!m_root)
        return;
    m_handlers.clear();
    ProjectServices* core = GetCore();
    m_builtProject = core ? core->GetCurrentProject() : nullptr;
    GuiElement* content = m_root->FindChild("TabContent");
    if (content)
    {
        content->UnregisterInput();
        content->RemoveChildByName("ScrollingList");
        if (GuiElement* document = TabDocument(m_currentTab))
            if (GuiElement* list = document->FindChild("ScrollingList"))
                content->AddChild(list);
    }
    if (m_currentTab == General)
        FillAvatarPanel();
    if (content && !m_loading && !m_blocked)
        if (Qe::EventManager* events = GetEventManager())
            content->RegisterInput(events, 1);
    if (auto* list = dynamic_cast<ScrollWindow*>(m_root->FindChild("ScrollingList")))
        list->SetSnapInterval(std::numeric_limits<float>::min());

    On("close_menu",
       [this](const Qe::BasicEvents::GUIAction&)
       {
           if (VirtualDisplay* display = m_machine->GetVirtualDisplay())
               display->SetViewVisible(VirtualDisplay::kMainView, false);
       });
    On("button_generalTab", [this](const Qe::BasicEvents::GUIAction&) { SelectTab(General); });
    On("button_octreeTab",
       [this](const Qe::BasicEvents::GUIAction& event)
       {
           if (event.argument == "refresh")
           {
               if (m_currentTab == Rendering)
                   BuildTab();
               return;
           }
           SelectTab(Rendering);
       });
    On("button_captureTab", [this](const Qe::BasicEvents::GUIAction&) { SelectTab(Video); });
    On("button_audioTab", [this](const Qe::BasicEvents::GUIAction&) { SelectTab(Audio); });
    On("button_controllerTab",
       [this](const Qe::BasicEvents::GUIAction&) { SelectTab(Controller); });

    switch (m_currentTab)
    {
    case General:
        BuildGeneralTab();
        break;
    case Rendering:
        BuildRenderingTab();
        break;
    case Video:
        BuildVideoTab();
        break;
    case Audio:
        BuildAudioTab();
        break;
    case Controller:
        BuildControllerTab();
        break;
    default:
        break;
    }
}

void ConfigMenuState::Tick(float dt)
{
    if (!m_root)
        return;
    ResetTabHighlights(false);
    if (GuiElement* button = Find(kTabNames[m_currentTab].button))
        button->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable("Background"));
    if (m_currentTab == General)
    {
        SyncSurfaceCut();
        UpdateMicrophoneMeter();
    }
    else if (m_currentTab == Audio)
    {
        m_pollTimer += dt;
        if (m_pollTimer >= kDevicePollSeconds)
        {
            m_pollTimer = 0.0f;
            PollDevices();
        }
    }
}

void ConfigMenuState::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    if (m_blocked)
        return;
    const auto found = m_handlers.find(event.action);
    if (found == m_handlers.end())
    {
        VE_WARN_UNKNOWN_MENU_ACTION(event);
        return;
    }
    // A handler may rebuild the tab, which replaces the map: run a copy.
    const Handler handler = found->second;
    handler(event);
}

void ConfigMenuState::AskReset(const char* action, const char* label,
                               std::vector<const char*> variables, const char* confirmation,
                               bool general)
{
    On(action,
       [this, label, variables, confirmation, general](const Qe::BasicEvents::GUIAction&)
       {
           MenuStateMachine* machine = m_machine;
           VoxelProject* project = m_builtProject;
           m_machine->ShowPrompt(
               label, "Reset to defaults?", "Cancel", "Reset", "", [] {},
               [machine, project, variables, confirmation, general]
               {
                   ProjectServices* core = machine->GetCore();
                   if (general && project && core && core->GetCurrentProject() == project &&
                       ConfigManager::GetBoolVariable("scaleBar"))
                   {
                       MultiplayerClient* client = core->GetMultiplayerClient();
                       if (!client || client->GetState() != MultiplayerClient::Connected)
                           if (ObjectScene* scene = core->GetObjectScene())
                               if (MeasuringToolManager* tools = project->GetMeasuringToolManager())
                                   scene->RemoveObject(tools->GetScaleBar(), "Default");
                   }
                   for (const char* variable : variables)
                       ConfigManager::ResetVariable(variable);
                   // The answer runs among the frame's jobs, when this state may have left:
                   // the settings menu in front, if any, shows the restored values.
                   IState* front = machine->GetFrontState();
                   if (front && front->GetMenuID() == Config)
                       static_cast<ConfigMenuState*>(front)->BuildTab();
                   machine->ShowPrompt(confirmation, 1.0f);
               },
               {});
       });
}

void ConfigMenuState::BindCheck(const char* element, const char* variable, const char* action,
                                std::function<void(bool)> after)
{
    SetChecked(element, ConfigManager::GetBoolVariable(variable));
    On(action,
       [variable, after](const Qe::BasicEvents::GUIAction& event)
       {
           ConfigManager::SetBoolVariable(variable, event.checked);
           if (after)
               after(event.checked);
       });
}

namespace
{
std::string FormatValue(const char* format, float value)
{
    char text[64];
    const bool percent = std::string(format).find("%%") != std::string::npos;
    std::snprintf(text, sizeof(text), format, double(percent ? value * 100.0f : value));
    return text;
}
} // namespace

void ConfigMenuState::BindSlider(const char* slider, const char* label, const char* variable,
                                 const char* action, const char* format, float shown,
                                 std::function<void(float)> onStore)
{
    SetSlider(slider, shown);
    SetLabel(label, FormatValue(format, shown));
    On(action,
       [this, slider, label, variable, format, onStore](const Qe::BasicEvents::GUIAction& event)
       {
           if (!event.ongoing)
           {
               ConfigManager::SetFloatVariable(variable, event.valueA);
               if (onStore)
                   onStore(event.valueA);
           }
           SetLabel(label, FormatValue(format, event.valueA));
           SetSlider(slider, event.valueA);
       });
}

void ConfigMenuState::SetLabel(const char* element, const std::string& text)
{
    if (auto* label = dynamic_cast<Label*>(Find(element)))
        label->SetText(text, false);
}

void ConfigMenuState::SetChecked(const char* element, bool checked)
{
    if (auto* button = dynamic_cast<Button*>(Find(element)))
        button->SetChecked(checked);
}

void ConfigMenuState::SetSlider(const char* element, float value)
{
    if (auto* slider = dynamic_cast<Slider*>(Find(element)))
        slider->SetValue(value);
}
