#include "core/detail/CoreCardServices.h"

#include "configsettings/ConfigManager.h"
#include "core/Core.h"
#include "datalibraries/VolumeLibrary.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "keyframes/KeyFrameManager.h"
#include "menustates/DefaultMenuState.h"
#include "menustates/MenuStateMachine.h"
#include "menustates/ProjectViewerMenuState.h"
#include "menustates/densevoxelaction/DenseVoxelActionMenuState.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projectfileio/ProjectIO.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qescene/Camera.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "virtualdisplay/VirtualDisplay.h"
#include "virtualdisplay/vrselector/VRSelector.h"

#include <json/writer.h>

namespace
{
std::string RenderSettingsText(const BaseProject& project)
{
    const RenderSchemes* schemes = project.GetRenderSchemes();
    if (!schemes)
        return std::string();
    Json::StreamWriterBuilder writer;
    return Json::writeString(writer, schemes->Serialize());
}

CardProjectView ViewOf(BaseProject& project)
{
    CardProjectView view;
    view.name = project.GetProjectName();
    if (const ITransformation* t = project.GetTransformation())
    {
        view.position = t->GetPosition();
        view.rotation = glm::quat_cast(glm::mat3(t->GetRotation()));
        view.scale = t->GetScale();
    }
    if (VoxelProject* volume = BaseProject::ToVoxelProject(&project))
    {
        view.isVolume = true;
        view.frame = volume->GetCurrentFrameId();
    }
    view.renderSettings = RenderSettingsText(project);
    return view;
}

// A volume project as a restore drives it.
class VoxelCardProject final : public CardProject
{
public:
    explicit VoxelCardProject(VoxelProject* project) : m_project(project) {}
    void OpenProjectFile(const std::string& path, bool secondary, bool share) override
    {
        m_project->OpenProjectFile(path.c_str(), secondary, share);
    }
    void SetProjectName(const std::string& name) override { m_project->SetProjectName(name); }
    void LoadFirstFrame() override { m_project->LoadFirstFrame(); }
    void LoadFrame(int frame) override { m_project->LoadFrame(frame, true); }
    void ApplyRenderSettings(const std::string& json) override
    {
        if (RenderSchemes* schemes = m_project->GetRenderSchemes())
            schemes->Deserialize(Json::Value(json));
        m_project->ShareProjectSettings();
    }
    void FadeBoundingBox() override { m_project->FadeBoundingBox(); }
    void SetDefaultPlacement(const glm::vec3& position, const glm::quat& rotation,
                             const glm::vec3& scale) override
    {
        m_project->SetProjectDefaultPosition(position);
        m_project->SetProjectDefaultRotation(rotation);
        m_project->SetProjectDefaultScale(scale);
    }
    void SetFrustum(const glm::vec3& eye, const glm::mat4& orientation) override
    {
        m_project->SetFrustum(eye, orientation);
    }
    void ResetPositionInRoom() override { m_project->ResetPositionInRoom(); }
    int GetChannelCount() const override { return m_project->GetChannelCount(); }

private:
    VoxelProject* m_project;
};
} // namespace

CoreCardServices::CoreCardServices(Core* core) : m_core(core) {}
CoreCardServices::~CoreCardServices() = default;

Qe::VRWorldTransform* CoreCardServices::GetVRWorldTransform()
{
    return m_core->GetVRWorldTransform();
}

std::optional<CardProjectView> CoreCardServices::GetCurrentProjectView()
{
    BaseProject* project = m_core->GetProject();
    if (!project)
        return std::nullopt;
    return ViewOf(*project);
}

std::optional<CardProjectView> CoreCardServices::GetAttachedProjectView()
{
    VoxelProject* project = m_core->GetAttachedProject();
    if (!project)
        return std::nullopt;
    return ViewOf(*project);
}

bool CoreCardServices::ShouldNotifyStoreFailure()
{
    const VRSelector* selector = m_core->GetVRSelector();
    return ConfigManager::GetBoolVariable("childWindow") && selector &&
           !selector->GetAutoBindSteamVR();
}

void CoreCardServices::ShowNotification(const std::string& text)
{
    NotificationMessage("%s", text.c_str());
}

void CoreCardServices::GetSessionProjects(std::string& opened, std::string& attached)
{
    opened.clear();
    attached.clear();
    if (StateSync::WorldState* world = m_core->GetWorldState())
    {
        StateSync::WorldStateFields::GetStringField(world->m_sections,
                                                    StateSync::OpenedProjectSection, opened);
        StateSync::WorldStateFields::GetStringField(world->m_sections,
                                                    StateSync::AttachedProjectSection, attached);
    }
}

bool CoreCardServices::IsNarrationPlaying()
{
    const NarrationPlayer* player = m_core->GetNarrationPlayer();
    return player && player->GetState() == 2;
}

bool CoreCardServices::IsConnected()
{
    const MultiplayerClient* client = m_core->GetMultiplayerClient();
    return client && client->GetState() == MultiplayerClient::Connected;
}

void CoreCardServices::ShareProjects(const std::string& opened, const std::string& attached)
{
    if (MultiplayerClient* client = m_core->GetMultiplayerClient())
    {
        client->UpdateOpenedProject(opened);
        client->UpdateAttachedProject(attached);
    }
}

void CoreCardServices::ResetMenus()
{
    m_current.reset();
    m_attached.reset();
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
    {
        menus->Reset();
        menus->PushState<DefaultMenuState>();
    }
}

std::optional<CardLibraryEntry> CoreCardServices::FindLibraryEntry(const std::string& name)
{
    VolumeLibrary* library = m_core->GetVolumeLibrary();
    if (!library || !library->HasEntry(name))
        return std::nullopt;
    const VolumeLibrary::LibraryEntry entry = library->GetEntry(name);
    return CardLibraryEntry{entry.name, entry.path, entry.dataType};
}

bool CoreCardServices::IsProjectFile(const std::string& path)
{
    return ProjectIO::IsAProjectFile(path);
}

CardProject* CoreCardServices::OpenProjectViewer()
{
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    if (!menus)
        return nullptr;
    menus->PushState<ProjectViewerMenuState>();
    VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
    if (!menus->IsProjectViewerState() || !project)
        return nullptr;
    m_current = std::make_unique<VoxelCardProject>(project);
    return m_current.get();
}

CardProject* CoreCardServices::CreateAttachedProject()
{
    auto* attached = new VoxelProject(m_core, true);
    attached->Init();
    attached->SetIsCurrent(false);
    attached->SetIsBound(true);
    m_core->SetAttachedProject(attached);
    attached->ResetFrameHz();
    m_attached = std::make_unique<VoxelCardProject>(attached);
    return m_attached.get();
}

void CoreCardServices::ReloadProjectMenus(int channelCount)
{
    if (MenuStateMachine* menus = m_core->GetMenuStateMachine())
        menus->ReloadProjectDependentMenus(channelCount);
}

void CoreCardServices::SetCameraDirection(const glm::vec3& direction)
{
    if (Qe::Camera* camera = m_core->GetCamera())
        camera->SetDirection(direction);
}

void CoreCardServices::StopIntroSequence()
{
    if (KeyFrameManager* keys = m_core->GetKeyFrameManager())
        keys->SetPlayIntroSequence(false);
}

void CoreCardServices::FinishRestore()
{
    m_current.reset();
    m_attached.reset();
    NarrationPlayer* player = m_core->GetNarrationPlayer();
    if (player && player->GetIsRestoringState())
    {
        if (StateSync::WorldState* world = m_core->GetWorldState())
            world->m_changed = true;
        player->SetIsRestoringState(false);
    }
    MenuStateMachine* menus = m_core->GetMenuStateMachine();
    if (!menus)
        return;
    menus->PushState<DenseVoxelActionMenuState>();
    if (menus->IsMenuOpen())
        if (VirtualDisplay* display = m_core->GetVirtualDisplay())
        {
            display->SetViewVisible(0, false);
            display->ResetPosition(false, false);
        }
}

GeometryRenderer* CoreCardServices::GetGeometryRenderer()
{
    return m_core->GetGeometryRenderer();
}

bool CoreCardServices::ShouldUseVirtualDisplay()
{
    const VRSelector* selector = m_core->GetVRSelector();
    return selector && selector->ShouldUseVirtualDisplay();
}
