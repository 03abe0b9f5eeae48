#include "menustates/mainmenu/MainMenuState.h"

#include "capture/CaptureManager.h"
#include "configsettings/ConfigManager.h"
#include "datalibraries/VolumeLibrary.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/ProjectViewerMenuState.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "menustates/mainmenu/detail/MainMenuElements.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/BaseProject.h"
#include "projects/ProjectServices.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qegui/GUILoader.h"
#include "qeframework/qegui/GuiElement.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qematerials/Material.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "studio/CardManager.h"
#include "virtualdisplay/VirtualDisplay.h"

#include <memory>
#include <utility>

namespace
{
void SaveOpenSettings(ProjectServices* core)
{
    if (!core)
        return;
    if (VoxelProject* project = BaseProject::ToVoxelProject(core->GetProject()))
        project->SaveSettings();
    if (VoxelProject* attached = core->GetAttachedProject())
        attached->SaveSettings();
}

} // namespace

GuiElement* MainMenuState::ProjectButton(const std::string& name)
{
    GuiElement* list = name.empty() ? nullptr : m_list;
    return list ? list->FindChild(name) : nullptr;
}

void MainMenuState::Unhighlight(const std::string& name)
{
    GuiElement* button = ProjectButton(name);
    if (!button)
        return;
    if (GuiElement* container = button->FindChild("thumbnailContainer"))
        container->GetRenderProxy().SetColor(
            GUILoader::Instance().GetColorVariable("TransparentGray"));
    if (GuiElement* number = button->FindChild("Number"))
        number->SetVisible(false);
}

void MainMenuState::Highlight(const std::string& name)
{
    GuiElement* button = ProjectButton(name);
    if (!button || (name != m_firstProject && name != m_secondProject))
        return;
    const bool first = name == m_firstProject;
    if (GuiElement* container = button->FindChild("thumbnailContainer"))
        container->GetRenderProxy().SetColor(GUILoader::Instance().GetColorVariable("Accent"));
    if (auto* number = dynamic_cast<Label*>(button->FindChild("Number")))
    {
        number->SetVisible(true);
        if (ConfigManager::GetBoolVariable("useProjectGridView"))
            number->SetText(first ? "1" : "2", TextEngine::Instance().GetFontStyle("Heading2"),
                            false);
        else
            number->SetText(first ? "1" : "2", false);
    }
    MainMenuElements::SetFirstTexture(
        m_root->FindChild(first ? "FirstProjectIcon" : "SecondProjectIcon"),
        MainMenuElements::FirstTexture(button->FindChild("thumbnail")));
}

void MainMenuState::SwapSlots()
{
    GuiElement* first = ProjectButton(m_firstProject);
    GuiElement* second = ProjectButton(m_secondProject);
    auto* firstNumber = dynamic_cast<Label*>(first ? first->FindChild("Number") : nullptr);
    auto* secondNumber = dynamic_cast<Label*>(second ? second->FindChild("Number") : nullptr);
    if (firstNumber && secondNumber)
    {
        const std::string text = firstNumber->GetText();
        firstNumber->SetText(secondNumber->GetText(), false);
        secondNumber->SetText(text, false);
    }
    std::swap(m_firstProject, m_secondProject);
    GuiElement* firstIcon = m_root->FindChild("FirstProjectIcon");
    GuiElement* secondIcon = m_root->FindChild("SecondProjectIcon");
    const Qe::TexturePtr texture = MainMenuElements::FirstTexture(firstIcon);
    MainMenuElements::SetFirstTexture(firstIcon, MainMenuElements::FirstTexture(secondIcon));
    MainMenuElements::SetFirstTexture(secondIcon, texture);
}

void MainMenuState::PressProject(const std::string& name)
{
    ProjectServices* core = GetCore();
    VolumeLibrary* library = core ? core->GetVolumeLibrary() : nullptr;
    if (!m_twoProjectMode)
    {
        if (!library || !library->HasEntry(name))
            return;
        if (!core->GetCurrentProject())
        {
            OpenProjects(name, std::string());
            return;
        }
        const std::weak_ptr<int> alive = m_alive;
        m_machine->ShowPrompt(
            kSwitchLabel, kSwitchTitle, "Cancel", "Exit", "Save & Exit", [] {},
            [this, alive, name]
            {
                if (alive.lock())
                    OpenProjects(name, std::string());
            },
            [this, alive, name, core]
            {
                if (!alive.lock())
                    return;
                SaveOpenSettings(core);
                if (CaptureManager* capture = core->GetCaptureManager())
                {
                    capture->SetReciever(nullptr);
                    capture->SetIsThumbnailCapture(false);
                }
                m_machine->ShowPrompt("Settings saved", 1.0f);
                OpenProjects(name, std::string());
            });
        return;
    }

    bool highlight = false;
    if (m_firstProject.empty() || m_pickFirst)
    {
        if (name != m_secondProject)
        {
            Unhighlight(m_firstProject);
            m_firstProject = name;
            m_pickFirst = false;
            m_pickSecond = true;
            highlight = true;
        }
        else if (m_pickFirst && ProjectButton(m_firstProject))
        {
            SwapSlots();
            m_pickFirst = false;
            m_pickSecond = true;
            highlight = true;
        }
    }
    if (!highlight && (m_secondProject.empty() || m_pickSecond))
    {
        if (name != m_firstProject)
        {
            Unhighlight(m_secondProject);
            m_secondProject = name;
            m_pickSecond = false;
            m_pickFirst = true;
        }
        else if (m_pickSecond && ProjectButton(m_secondProject))
        {
            SwapSlots();
            m_pickSecond = false;
            m_pickFirst = true;
        }
    }
    if (!name.empty())
        Highlight(name);
}

void MainMenuState::ConfirmSelection()
{
    if (m_firstProject.empty() || m_secondProject.empty())
        return;
    ProjectServices* core = GetCore();
    if (!core || !core->GetCurrentProject())
    {
        OpenProjects(m_firstProject, m_secondProject);
        return;
    }
    const std::weak_ptr<int> alive = m_alive;
    m_machine->ShowPrompt(
        kSwitchLabel, kSwitchTitle, "Cancel", "Exit", "Save & Exit", [] {},
        [this, alive]
        {
            if (alive.lock())
                OpenProjects(m_firstProject, m_secondProject);
        },
        [this, alive, core]
        {
            if (!alive.lock())
                return;
            SaveOpenSettings(core);
            m_machine->ShowPrompt("Settings Saved", 2.0f);
            OpenProjects(m_firstProject, m_secondProject);
        });
}

void MainMenuState::PopToBase()
{
    // The open project's viewer and what stands above it (this menu among them) leave, so
    // that every switch keeps the stack as deep as the first opening made it.
    if (!m_machine->IsStateOnStack(IState::ProjectViewer))
        return;
    bool viewerLeft = false;
    while (m_machine->GetStateCount() > 1 && !viewerLeft)
    {
        viewerLeft = m_machine->IsProjectViewerState();
        m_machine->PopState();
    }
}

void MainMenuState::OpenProjects(std::string first, std::string second)
{
    ProjectServices* core = GetCore();
    if (!core)
        return;
    if (CardManager* cards = core->GetCardManager())
        cards->SetIsRestoringSharedCard(true);
    MultiplayerClient* client = core->GetMultiplayerClient();
    if (client)
    {
        client->UpdateOpenedProject(first);
        if (!second.empty())
            client->UpdateAttachedProject(second);
        if (client->GetState() == 2)
            return;
    }
    // The machine may delete this state at its next tick once it is popped; everything
    // below runs before that and reads only the copies taken here.
    MenuStateMachine* machine = m_machine;
    PopToBase();
    machine->PushState<ProjectViewerMenuState>();
    if (!machine->IsProjectViewerState())
        return;
    VolumeLibrary* library = core->GetVolumeLibrary();
    VoxelProject* project = BaseProject::ToVoxelProject(core->GetProject());
    if (!library || !project)
        return;
    const VolumeLibrary::LibraryEntry entry = library->GetEntry(first);
    project->SetProjectName(first);
    project->OpenProjectFile(entry.path.c_str(), false, true);
    // Opening names the project after its file; the menus and the session know it by the
    // library's name.
    project->SetProjectName(first);
    project->ShareProjectSettings();
    machine->ReloadProjectDependentMenus(project->GetChannelCount());
    project->LoadFirstFrame();
    project->FadeBoundingBox();
    if (!second.empty())
    {
        const VolumeLibrary::LibraryEntry attachedEntry = library->GetEntry(second);
        auto* attached = new VoxelProject(core, true);
        attached->Init();
        attached->SetIsCurrent(false);
        attached->SetIsBound(true);
        core->SetAttachedProject(attached);
        attached->ResetFrameHz();
        attached->SetProjectName(second);
        attached->OpenProjectFile(attachedEntry.path.c_str(), true, true);
        attached->SetProjectName(second);
        attached->ShareProjectSettings();
        machine->ReloadProjectDependentMenus(project->GetChannelCount());
        attached->ResetPositionInRoom();
        attached->LoadFirstFrame();
        attached->FadeBoundingBox();
    }
    machine->PushState<DenseVoxelActionMenuState>();
    if (VirtualDisplay* display = machine->GetVirtualDisplay())
    {
        display->SetViewVisible(VirtualDisplay::kMainView, false);
        display->ResetPosition(true, false);
    }
}
