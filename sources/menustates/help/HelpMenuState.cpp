#include "menustates/help/HelpMenuState.h"

#include "hud/HUD.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/UnknownMenuAction.h"
#include "narration/NarrationPlayer.h"
#include "platform/UrlOpener.h"
#include "presentations/PresentationManager.h"
#include "projects/ProjectServices.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <filesystem>
#include <limits>

namespace
{
struct HelpTutorial
{
    const char* title;
    const char* file;
};
const HelpTutorial kHelpTutorials[] = {{"Introduction", "Introduction.vep"},
                                       {"Basic Controls", "Basic Controls.vep"},
                                       {"Menu Management", "Menu Management.vep"},
                                       {"Visualization Menu", "Visualization Menu.vep"},
                                       {"Tools and Tool Menus", "Tools and Tool Menus.vep"},
                                       {"Delete Mode", "Delete Mode.vep"}};

void HelpSetLabel(GuiElement* root, const char* name, const std::string& text)
{
    if (auto* label = dynamic_cast<Label*>(root ? root->FindChild(name) : nullptr))
        label->SetText(text, false);
}
} // namespace

HelpMenuState::HelpMenuState(MenuStateMachine* machine, bool mostDerived) : IState(machine, false)
{
    if (mostDerived)
        m_blocked = false;
    m_buttonTemplate = GUILoader::Instance().LoadDOC("HelpMenuButtonTemplate.xml");
}

HelpMenuState::~HelpMenuState()
{
    if (Qe::EventManager* events = EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager)
        events->RemoveListener<Qe::BasicEvents::GUIAction>(this);
    delete m_buttonTemplate;
}

void HelpMenuState::Load()
{
    // The state's own document sends under mask 1; the machine's documents have their own
    // receivers, so their actions are not the state's to judge or warn about.
    if (Qe::EventManager* events = GetEventManager())
        if (EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager != events)
            events->AddListener<Qe::BasicEvents::GUIAction>(this, 1);
    m_root = GUILoader::Instance().LoadDOC("HelpMenu.xml");
    if (!m_root)
    {
        Print(LogLevel::Warning, "The help menu's document \"HelpMenu.xml\" could not be read");
        return;
    }
    BuildTutorialList();
    if (auto* commands = dynamic_cast<ScrollWindow*>(m_root->FindChild("CommandsScrollList")))
        commands->SetSnapInterval(std::numeric_limits<float>::min());
    if (GuiElement* tab = m_root->FindChild("TutorialsTab"))
    {
        tab->SetVisible(true);
        tab->SetEnabled(true);
    }
    if (GuiElement* tab = m_root->FindChild("CommandsTab"))
    {
        tab->SetVisible(false);
        tab->SetEnabled(false);
    }
    if (auto* slider = dynamic_cast<Slider*>(m_root->FindChild("ExampleSlider")))
        slider->SetValue(0.5f);
    m_handlers["button_tutorialsTab"] = [this](const Qe::BasicEvents::GUIAction&)
    { ShowTutorialsTab(); };
    m_handlers["button_commandsTab"] = [this](const Qe::BasicEvents::GUIAction&)
    { ShowCommandsTab(); };
    m_handlers["help_menu_action"] = [this](const Qe::BasicEvents::GUIAction& event)
    { PlayTutorial(event.argument); };
    m_handlers["help_exit"] = [this](const Qe::BasicEvents::GUIAction&) { m_machine->PopState(); };
    m_handlers["close_menu"] = [this](const Qe::BasicEvents::GUIAction&)
    {
        if (VirtualDisplay* display = m_machine->GetVirtualDisplay())
            display->SetViewVisible(VirtualDisplay::kMainView, false);
    };
    m_handlers["online_tutorials"] = [this](const Qe::BasicEvents::GUIAction&)
    { AskOpenOnlineTutorials(); };
    m_handlers["online_commands"] = [this](const Qe::BasicEvents::GUIAction&)
    { AskOpenOnlineCommands(); };
}

void HelpMenuState::BuildTutorialList()
{
    auto* list = dynamic_cast<ScrollWindow*>(m_root->FindChild("TutorialsScrollList"));
    if (!list || !m_buttonTemplate)
    {
        Print(LogLevel::Warning, "The help menu lacks %s",
              list ? "\"HelpMenuButtonTemplate.xml\"" : "\"TutorialsScrollList\"");
        return;
    }
    list->DeleteChildren();
    float y = 0.0f;
    for (const HelpTutorial& tutorial : kHelpTutorials)
    {
        GuiElement* row = m_buttonTemplate->CloneTree();
        row->ClearLayoutRules();
        row->AddLayoutRule(LayoutRule::Left, LayoutRule::Abs, 0.0f);
        row->AddLayoutRule(LayoutRule::Top, LayoutRule::Pt, y);
        row->AddLayoutRule(LayoutRule::Right, LayoutRule::Abs, 0.0f);
        if (auto* label = dynamic_cast<Label*>(row->FindChild("ButtonLabel")))
            label->SetText(tutorial.title, 1, false);
        if (auto* button = dynamic_cast<GuiWidget*>(row->FindChild("Button")))
        {
            button->SetName(tutorial.title);
            button->SetArgument(std::string("training/") + tutorial.file);
        }
        list->AddChild(row);
        y += kRowPitch;
    }
    list->SetContentLength(y);
    list->SetSnapInterval(kRowPitch);
    if (Qe::EventManager* events = GetEventManager())
    {
        m_root->UnregisterInput();
        m_root->RegisterInput(events, 1);
    }
}

void HelpMenuState::ShowTutorialsTab()
{
    if (GuiElement* tab = m_root->FindChild("TutorialsTab"))
    {
        tab->SetVisible(true);
        tab->SetEnabled(true);
        if (Qe::EventManager* events = GetEventManager())
        {
            tab->UnregisterInput();
            tab->RegisterInput(events, 1);
        }
    }
    if (GuiElement* tab = m_root->FindChild("CommandsTab"))
    {
        tab->SetVisible(false);
        tab->SetEnabled(false);
    }
    if (GuiElement* button = m_root->FindChild("button_commandsTab"))
        HelpSetLabel(button, "CommandsLabel", "Commands");
}

void HelpMenuState::ShowCommandsTab()
{
    if (GuiElement* tab = m_root->FindChild("TutorialsTab"))
    {
        tab->SetVisible(false);
        tab->SetEnabled(false);
        tab->UnregisterInput();
    }
    if (GuiElement* tab = m_root->FindChild("CommandsTab"))
    {
        tab->SetVisible(true);
        tab->SetEnabled(true);
    }
    if (GuiElement* button = m_root->FindChild("button_tutorialTab"))
        HelpSetLabel(button, "TutorialsLabel", "Tutorials");
}

void HelpMenuState::Tick(float)
{
    if (!m_root)
        return;
    GUILoader& loader = GUILoader::Instance();
    GuiElement* tutorials = m_root->FindChild("button_tutorialTab");
    GuiElement* commands = m_root->FindChild("button_commandsTab");
    const glm::vec4 clear = loader.GetColorVariable("Transparent");
    for (GuiElement* button : {tutorials, commands})
        if (button)
            button->GetRenderProxy().SetColor(clear);
    GuiElement* tab = m_root->FindChild("TutorialsTab");
    const bool tutorialsShown = tab && tab->IsVisible();
    GuiElement* lit = tutorialsShown ? tutorials : commands;
    if (!lit)
        return;
    lit->GetRenderProxy().SetColor(loader.GetColorVariable("Background"));
    if (tutorialsShown)
        HelpSetLabel(lit, "TutorialsLabel", "<b>Tutorials</b>");
    else
        HelpSetLabel(lit, "CommandsLabel", "<b>Commands</b>");
}

void HelpMenuState::PlayTutorial(const std::string& argument)
{
    ProjectServices* core = GetCore();
    if (!core)
        return;
    // Paths are UTF-8 on this platform; the manager resolves the relative folder.
    PresentationManager* presentations = core->GetPresentationManager();
    if (presentations)
        presentations->StopPlaying(true);
    if (NarrationPlayer* narration = core->GetNarrationPlayer())
        narration->StopPlaying();
    if (presentations)
    {
        presentations->PlayPresentation(std::filesystem::path(argument));
        presentations->UpdatePresentationOverview();
    }
}

void HelpMenuState::AskOpenOnlineTutorials()
{
    AskOpen("Open online tutorials?", kTutorialsAddress);
}

void HelpMenuState::AskOpenOnlineCommands()
{
    AskOpen("Open online command list?", kCommandsAddress);
}

void HelpMenuState::AskOpen(const char* title, const char* address)
{
    MenuStateMachine* machine = m_machine;
    m_machine->ShowPrompt(
        "A browser window will be opened outside of VR.", title, "Cancel", "Open", "", [] {},
        [machine, address]
        {
            Platform::UrlOpeners().Get()->Open(address);
            if (ProjectServices* core = machine->GetCore())
                if (HUD* hud = core->GetHUD())
                    hud->ShowText("Browser window opened", kBrowserNoticeMs);
        },
        {});
}

void HelpMenuState::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    const auto found = m_handlers.find(event.action);
    if (found == m_handlers.end())
    {
        VE_WARN_UNKNOWN_MENU_ACTION(event);
        return;
    }
    found->second(event);
}
