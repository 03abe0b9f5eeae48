#include "core/detail/CoreIPCServices.h"

#include "capture/CaptureManager.h"
#include "capture/CaptureReciever.h"
#include "configsettings/ConfigManager.h"
#include "core/CellFinder.h"
#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/presentation/PresentationLibrary.h"
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "hud/HUD.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "multiplayer/MultiplayerClient.h"
#include "multiplayer/ServerSecretaryRelay.h"
#include "narration/NarrationPlayer.h"
#include "online/UserAuthenticator.h"
#include "presentations/PresentationManager.h"
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeevents/BasicEvents.h"
#include "qeframework/qeevents/EventManager.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "statesync/StateProcessorRegister.h"
#include "studio/CardManager.h"
#include "studio/CardRecord.h"
#include "studio/ConfettiManager.h"
#include "taskmanager/TaskManager.h"
#include "virtualdisplay/vrselector/VRSelector.h"

bool CoreIPCServices::HasVolumeEntry(const std::string& name) const
{
    VolumeLibrary* library = m_core->GetVolumeLibrary();
    return library && library->HasEntry(name);
}

void CoreIPCServices::PutVolumeEntry(const std::string& name, const std::string& path,
                                     const std::string& dataType)
{
    if (VolumeLibrary* library = m_core->GetVolumeLibrary())
    {
        VolumeLibrary::LibraryEntry entry;
        entry.type = 0;
        entry.name = name;
        entry.path = path;
        entry.dataType = dataType;
        library->PutEntry(entry, "", true);
    }
}

std::string CoreIPCServices::GetBoundProjectName() const
{
    BaseProject* project = m_core->GetProject();
    return project ? project->GetProjectName() : std::string();
}

std::string CoreIPCServices::GetAttachedProjectName() const
{
    VoxelProject* project = m_core->GetAttachedProject();
    return project ? project->GetProjectName() : std::string();
}

bool CoreIPCServices::IsCurrentProjectReady(const std::string& name) const
{
    VoxelProject* project = m_core->GetCurrentProject();
    return project && project->GetProjectName() == name && !project->IsBusy();
}

void CoreIPCServices::RestoreProjectCard(const std::string& name, const std::string& second)
{
    CardManager* cards = m_core->GetCardManager();
    if (!cards)
    {
        return;
    }
    CardRecord card;
    card.m_projectName = name;
    card.m_projectName_2 = second.empty() ? "\n" : second;
    card.m_has_2 = !second.empty();
    cards->RestoreState(card, second, CardUserPlace::Seat);
}

void CoreIPCServices::CloseProjectsAndResetMenus()
{
    m_core->CloseProjects();
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
    {
        menus->Reset();
        menus->PushState<DefaultMenuState>();
    }
}

void CoreIPCServices::RefreshProjectTreeView()
{
    if (CardManager* cards = m_core->GetCardManager())
    {
        cards->RefreshProjectTreeView();
    }
}

void CoreIPCServices::RefreshPresentationTreeView()
{
    if (CardManager* cards = m_core->GetCardManager())
    {
        cards->RefreshPresentationTreeView();
    }
}

bool CoreIPCServices::IsMainMenuOnTop() const
{
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    return menus && menus->IsGivenState(1);
}

void CoreIPCServices::DispatchMenuEvent(const std::string& name)
{
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    if (menus && menus->GetEventManager())
    {
        Qe::BasicEvents::GUIAction action;
        action.action = name;
        menus->GetEventManager()->Dispatch(action, Qe::AllChannels);
    }
}

bool CoreIPCServices::HasBoundVoxelProject() const
{
    VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
    return project && project->GetRenderSchemes();
}

Json::Value CoreIPCServices::SerializeRenderSchemes() const
{
    VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
    return project && project->GetRenderSchemes() ? project->GetRenderSchemes()->Serialize()
                                                  : Json::Value();
}

void CoreIPCServices::DeserializeRenderSchemes(const Json::Value& value)
{
    VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
    if (project && project->GetRenderSchemes())
    {
        project->GetRenderSchemes()->Deserialize(value);
    }
}

bool CoreIPCServices::HasPresentation(const std::string& name) const
{
    PresentationLibrary* library = m_core->GetPresentationLibrary();
    return library && library->HasFile(name + ".vep");
}

int CoreIPCServices::GetPresentationState() const
{
    PresentationManager* manager = m_core->GetPresentationManager();
    return manager ? manager->GetState() : 0;
}

void CoreIPCServices::StopPresentation()
{
    if (PresentationManager* manager = m_core->GetPresentationManager())
    {
        manager->StopPlaying(false);
    }
    if (NarrationPlayer* narration = m_core->GetNarrationPlayer())
    {
        narration->StopPlaying();
    }
}

bool CoreIPCServices::PlayPresentation(const std::string& name)
{
    PresentationManager* manager = m_core->GetPresentationManager();
    return manager && manager->PlayPresentation(name, 0);
}

void CoreIPCServices::RecordPresentationVideo(const std::string& name)
{
    if (PresentationManager* manager = m_core->GetPresentationManager())
    {
        manager->RecordVideo(name);
    }
}

bool CoreIPCServices::HasCaptureReceiver() const
{
    CaptureManager* capture = m_core->GetCaptureManager();
    return capture && capture->GetCaptureReceiver() != nullptr;
}

void CoreIPCServices::EndCapture()
{
    CaptureManager* capture = m_core->GetCaptureManager();
    if (std::shared_ptr<CaptureReciever> receiver =
            capture ? capture->GetCaptureReceiver() : nullptr)
    {
        receiver->SetEndTime(0);
    }
}

ServerInfo CoreIPCServices::FindPrivateRoom(const std::string& accessCode)
{
    return ServerSecretaryRelay::FindPrivateRoom(accessCode);
}

std::string CoreIPCServices::GetProcessorHash() const
{
    return StateProcessorRegister::GetProcessorHash();
}

int CoreIPCServices::GetMultiplayerState() const
{
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client ? client->GetState() : 0;
}

void CoreIPCServices::LeaveMultiplayer()
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
    {
        client->Disconnect();
        client->Deinit();
    }
}

void CoreIPCServices::JoinMultiplayer(const ServerInfo& server)
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
    {
        client->Init();
        client->Connect(server, server.accessCode);
    }
}

int CoreIPCServices::LogInWithToken(const std::string& token, const std::string& userId)
{
    UserAuthenticator* authenticator = m_core->GetUserAuthenticator();
    return authenticator ? authenticator->LogInWithToken(token, userId) : -1;
}

void CoreIPCServices::SetAdminID(const std::string& adminId)
{
    if (UserAuthenticator* authenticator = m_core->GetUserAuthenticator())
    {
        authenticator->SetAdminID(adminId);
    }
}

void CoreIPCServices::CloseApplication()
{
    m_core->CloseVeltrinFromLayoutManager();
}

void CoreIPCServices::ShootConfetti()
{
    // The command runs on a worker, and the bursts write into the frame's geometry renderer.
    std::weak_ptr<bool> alive = m_alive;
    Core* core = m_core;
    TaskManager::GetInstance().AddMainThreadTask(
        [alive, core]
        {
            if (!alive.lock())
                return;
            if (ConfettiManager* confetti = core->GetConfettiManager())
                confetti->Celebrate();
        });
}

void CoreIPCServices::ShowHudMessage(const std::string& text)
{
    TextEngine& engine = TextEngine::Instance();
    const std::string wrapped =
        engine.GetWordWrappedString(text, 500, engine.GetFontStyle("Large"));
    if (HUD* hud = m_core->GetHUD())
    {
        hud->ShowText(wrapped, 15000);
    }
}

void CoreIPCServices::SetCellFinderSize(float diameter)
{
    ConfigManager::SetFloatVariable("veFindCellSize", diameter);
}

int CoreIPCServices::GetCurrentChannelCount() const
{
    VoxelProject* project = m_core->GetCurrentProject();
    return project ? project->GetChannelCount() : -1;
}

void CoreIPCServices::PrepareCellFinder()
{
    if (VoxelProject* project = m_core->GetCurrentProject())
    {
        if (std::shared_ptr<BlockSelector> selector = project->GetBlockSelector())
        {
            selector->SetLevel(project->GetProjectFile().GetPyramidHeight());
            selector->SelectAll();
        }
    }
    if (VRSelector* vr = m_core->GetVRSelector())
    {
        vr->TrySetState(0);
    }
}

void CoreIPCServices::RunCellFinder(int channelIndex)
{
    CellFinder::Run(m_core->GetCurrentProject(), m_core, nullptr, channelIndex, true);
}

void CoreIPCServices::ShowMaskPreview()
{
    VoxelProject* project = m_core->GetCurrentProject();
    if (project && project->GetOctree())
    {
        project->GetOctree()->ToggleMaskPreviewMode(true);
    }
}
