#include "menustates/mainmenu/MainMenuState.h"

#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "filedialog/FileDialog.h"
#include "logging/Print.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/UnknownMenuAction.h"
#include "menustates/config/ConfigMenuState.h"
#include "menustates/help/HelpMenuState.h"
#include "presentations/PresentationManager.h"
#include "projects/ProjectServices.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/GuiWidget.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qetexture/TextureManager.h"
#include "virtualdisplay/ScreenSaver.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <filesystem>
#include <system_error>

namespace
{
constexpr const char* kGridSetting = "useProjectGridView";
constexpr const char* kPresentationsSetting = "showPresentationsInMainMenu";
} // namespace

MainMenuState::MainMenuState(MenuStateMachine* machine, bool mostDerived) : IState(machine, false)
{
    if (mostDerived)
        m_blocked = false;
}

MainMenuState::~MainMenuState()
{
    // Thumbnails still on their way must not reach the elements deleted with the state.
    AdvanceGeneration();
    if (Qe::EventManager* events = EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager)
        events->RemoveListener<Qe::BasicEvents::GUIAction>(this);
    delete m_buttonTemplate;
    delete m_alphabetTemplate;
}

void MainMenuState::Load()
{
    // In the cache before the first list needs them; the state keeps no reference.
    TextureManager::Instance().GetTexture("defaultProjectThumbnail.pvr", false);
    TextureManager::Instance().GetTexture("folderClosed.pvr", false);
    GUILoader& loader = GUILoader::Instance();
    m_root = loader.LoadDOC("MainMenu.xml");
    if (Qe::EventManager* events = GetEventManager())
        if (EventReceiver<Qe::BasicEvents::GUIAction>::m_eventManager != events)
            events->AddListener<Qe::BasicEvents::GUIAction>(this, 1);
    m_needsRebuild = true;
    m_currentDirectory.clear();
    m_buttonTemplate = loader.LoadDOC("MainMenuButtonTemplate.xml");
    m_alphabetTemplate = loader.LoadDOC("AlphabetButtonTemplate.xml");
    if (!m_root)
        Print(LogLevel::Warning, "The main menu's document \"MainMenu.xml\" could not be read");
    m_list = m_root ? dynamic_cast<ScrollWindow*>(m_root->FindChild("ScrollList")) : nullptr;
    m_alphabet = m_root ? m_root->FindChild("AlphabetContent") : nullptr;
    SetShown("ConfirmButton", false);
    SetShown("FirstProjectButton", false);
    SetShown("SecondProjectButton", false);
    PlaceFilterCheckBox();
    m_sortDescending = 0;

    const bool presentations = ConfigManager::GetBoolVariable(kPresentationsSetting);
    const bool grid = ConfigManager::GetBoolVariable(kGridSetting);
    SetChecked("ButtonIconCheckBox", grid);
    SetLabel("ViewLabel", grid ? "List view" : "Grid view");
    SetChecked("ViewPresentationsSwitchCheckBox", presentations);
    SetLabel("ProjectsPresentationsLabel", presentations ? "Projects" : "Narrations");
    if (GuiElement* box = m_root ? m_root->FindChild("TwoVolumeSelectionCheckbox") : nullptr)
        box->SetEnabled(!presentations);
    if (presentations)
    {
        SetColour("TwoVolumeSelectionCheckbox", "InactiveLightGray");
        SetColour("ButtonSelectMultiple", "InactiveLightGray");
    }
    RegisterHandlers();
}

void MainMenuState::RegisterHandlers()
{
    m_handlers.clear();
    m_handlers["close_menu"] = [this](const Qe::BasicEvents::GUIAction&)
    {
        if (VirtualDisplay* display = m_machine->GetVirtualDisplay())
            display->SetViewVisible(VirtualDisplay::kMainView, false);
    };
    m_handlers["mm_config"] = [this](const Qe::BasicEvents::GUIAction&) { PushOther(false); };
    m_handlers["mm_help"] = [this](const Qe::BasicEvents::GUIAction&) { PushOther(true); };
    m_handlers["presentation_action"] = [this](const Qe::BasicEvents::GUIAction& event)
    {
        if (ProjectServices* core = GetCore())
            if (PresentationManager* presentations = core->GetPresentationManager())
                presentations->PlayPresentation(event.argument, 0);
    };
    m_handlers["dense_voxel_action"] = [this](const Qe::BasicEvents::GUIAction& event)
    { PressProject(event.argument); };
    m_handlers["folder_action"] = [this](const Qe::BasicEvents::GUIAction& event)
    { EnterFolder(event.argument); };
    m_handlers["mm_refresh_scroll_items"] = [this](const Qe::BasicEvents::GUIAction&)
    { m_needsRebuild = true; };
    m_handlers["previous_dir"] = [this](const Qe::BasicEvents::GUIAction&) { LeaveFolder(); };
    m_handlers["bad_dense_voxel_path"] = [this](const Qe::BasicEvents::GUIAction& event)
    { LocateProjectFile(event.argument); };
    m_handlers["sort_name"] = [this](const Qe::BasicEvents::GUIAction&)
    {
        m_sortDescending = m_sortDescending == 0 ? 1 : 0;
        m_needsRebuild = true;
    };
    m_handlers["icon_view"] = [this](const Qe::BasicEvents::GUIAction&) { SwitchView(); };
    m_handlers["projects_presentations_switch"] = [this](const Qe::BasicEvents::GUIAction&)
    { SwitchProjectsPresentations(); };
    m_handlers["select_multiple"] = [this](const Qe::BasicEvents::GUIAction&)
    { SwitchTwoProjectMode(); };
    m_handlers["first_project"] = [this](const Qe::BasicEvents::GUIAction&)
    {
        m_pickFirst = true;
        m_pickSecond = false;
    };
    m_handlers["second_project"] = [this](const Qe::BasicEvents::GUIAction&)
    {
        m_pickFirst = false;
        m_pickSecond = true;
    };
    m_handlers["confirm_selection"] = [this](const Qe::BasicEvents::GUIAction&)
    { ConfirmSelection(); };
    m_handlers["letter"] = [this](const Qe::BasicEvents::GUIAction& event)
    { ScrollToLetter(event.argument); };
}

void MainMenuState::PlaceFilterCheckBox()
{
    GuiElement* container = m_root ? m_root->FindChild("Background") : nullptr;
    if (container)
        container = container->FindChild("SortingButtons");
    if (container)
        container = container->FindChild("filterContainer");
    GuiElement* box = GUILoader::Instance().LoadDOC("FilterCheckBoxTemplate.xml");
    if (!container || !box)
    {
        delete box;
        return;
    }
    container->DeleteChildren();
    if (Qe::EventManager* events = GetEventManager())
        box->RegisterInput(events, 1);
    container->AddChild(box);
}

void MainMenuState::Exit()
{
    AdvanceGeneration();
}

void MainMenuState::Tick(float)
{
    if (ConfigManager::GetBoolVariable(kGridSetting))
        if (VirtualDisplay* display = m_machine->GetVirtualDisplay())
        {
            const ViewSurface surface = display->GetSurface(VirtualDisplay::kMainView);
            const float width = float(surface.width) * surface.pointScaleX;
            if (width != m_lastGridWidth)
            {
                m_lastGridWidth = width;
                m_needsRebuild = true;
            }
        }
    if (m_needsRebuild)
    {
        RebuildList();
        m_needsRebuild = false;
    }
    UpdateAlphabetHighlight();
}

void MainMenuState::OnEvent(const Qe::BasicEvents::GUIAction& event)
{
    const auto found = m_handlers.find(event.action);
    if (found == m_handlers.end())
    {
        VE_WARN_UNKNOWN_MENU_ACTION(event);
        return;
    }
    found->second(event);
}

void MainMenuState::EnterFolder(const std::string& name)
{
    // Library folders are names joined by "\", never folders on disk.
    m_currentDirectory = m_currentDirectory.empty() ? name : m_currentDirectory + "\\" + name;
    SetLabel("CurrentDirLabel", m_currentDirectory);
    m_needsRebuild = true;
}

void MainMenuState::LeaveFolder()
{
    if (m_currentDirectory.empty())
        return;
    const size_t separator = m_currentDirectory.find_last_of('\\');
    m_currentDirectory =
        separator == std::string::npos ? std::string() : m_currentDirectory.substr(0, separator);
    SetLabel("CurrentDirLabel", m_currentDirectory);
    m_needsRebuild = true;
}

void MainMenuState::SwitchView()
{
    const bool grid = !ConfigManager::GetBoolVariable(kGridSetting);
    ConfigManager::SetBoolVariable(kGridSetting, grid);
    SetLabel("ViewLabel", grid ? "List view" : "Grid view");
    m_needsRebuild = true;
}

void MainMenuState::SwitchProjectsPresentations()
{
    const bool presentations = !ConfigManager::GetBoolVariable(kPresentationsSetting);
    ConfigManager::SetBoolVariable(kPresentationsSetting, presentations);
    m_needsRebuild = true;
    if (presentations)
    {
        m_twoProjectMode = false;
        SetChecked("TwoVolumeSelectionCheckbox", false);
        SetLabel("TwoVolumeLabel", "Open two projects");
        SetColour("TwoVolumeSelectionCheckbox", "InactiveLightGray");
        SetColour("ButtonSelectMultiple", "InactiveLightGray");
        SetShown("ConfirmButton", false);
        SetShown("FirstProjectButton", false);
        SetShown("SecondProjectButton", false);
    }
    else
    {
        SetColour("TwoVolumeSelectionCheckbox", "White");
        SetColour("ButtonSelectMultiple", "Button");
    }
    if (GuiElement* box = m_root ? m_root->FindChild("TwoVolumeSelectionCheckbox") : nullptr)
        box->SetEnabled(!presentations);
    SetLabel("ProjectsPresentationsLabel", presentations ? "Projects" : "Narrations");
}

void MainMenuState::SwitchTwoProjectMode()
{
    if (ConfigManager::GetBoolVariable(kPresentationsSetting))
        return;
    m_twoProjectMode = !m_twoProjectMode;
    m_needsRebuild = true;
    SetShown("ConfirmButton", m_twoProjectMode);
    SetShown("FirstProjectButton", m_twoProjectMode);
    SetShown("SecondProjectButton", m_twoProjectMode);
    SetChecked("TwoVolumeSelectionCheckbox", m_twoProjectMode);
    SetLabel("TwoVolumeLabel", m_twoProjectMode ? "Open one project" : "Open two projects");
}

void MainMenuState::LocateProjectFile(const std::string& name)
{
    ProjectServices* core = GetCore();
    VolumeLibrary* library = core ? core->GetVolumeLibrary() : nullptr;
    if (!library || !library->HasEntry(name))
        return;
    VolumeLibrary::LibraryEntry entry = library->GetEntry(name);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    FileDialogResult chosen;
    ShowFileDialog(chosen, kProjectFileFilter, false);
    if (!folder.empty())
        std::filesystem::current_path(folder, error);
    if (!chosen.accepted || chosen.path.empty())
        return;
    entry.path = chosen.path;
    // Stored under the entry's own name; the library writes its file by durable replace.
    library->PutEntry(entry, "", true);
    m_needsRebuild = true;
}

void MainMenuState::PushOther(bool help)
{
    ProjectServices* core = GetCore();
    if (const ScreenSaver* saver = core ? core->GetScreenSaver() : nullptr)
        if (saver->GetIsExhibitMode())
            return;
    if (help)
        m_machine->PushState<HelpMenuState>();
    else
        m_machine->PushState<ConfigMenuState>();
}

void MainMenuState::SetLabel(const char* element, const std::string& text)
{
    if (auto* label = dynamic_cast<Label*>(m_root ? m_root->FindChild(element) : nullptr))
        label->SetText(text, false);
}

void MainMenuState::SetShown(const char* element, bool shown)
{
    if (GuiElement* found = m_root ? m_root->FindChild(element) : nullptr)
        found->SetVisible(shown);
}

void MainMenuState::SetChecked(const char* element, bool checked)
{
    if (auto* button = dynamic_cast<Button*>(m_root ? m_root->FindChild(element) : nullptr))
        button->SetChecked(checked);
}

void MainMenuState::SetColour(const char* element, const char* colour)
{
    if (GuiElement* found = m_root ? m_root->FindChild(element) : nullptr)
        found->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable(colour));
}
