#pragma once
#include "studio/CardServices.h"
#include "studio/ImageRender.h"

#include <memory>

class Core;
class VoxelProject;

// The card manager's and the image render's view of Core: the VR world, the open projects
// and their menus, the volume library, the session client and the narration player.
class CoreCardServices final : public CardServices, public ImageRenderServices
{
public:
    explicit CoreCardServices(Core* core);
    ~CoreCardServices() override;

    Qe::VRWorldTransform* GetVRWorldTransform() override;
    std::optional<CardProjectView> GetCurrentProjectView() override;
    std::optional<CardProjectView> GetAttachedProjectView() override;
    bool ShouldNotifyStoreFailure() override;
    void ShowNotification(const std::string& text) override;
    void GetSessionProjects(std::string& opened, std::string& attached) override;
    bool IsNarrationPlaying() override;
    bool IsConnected() override;
    void ShareProjects(const std::string& opened, const std::string& attached) override;
    void ResetMenus() override;
    std::optional<CardLibraryEntry> FindLibraryEntry(const std::string& name) override;
    bool IsProjectFile(const std::string& path) override;
    CardProject* OpenProjectViewer() override;
    CardProject* CreateAttachedProject() override;
    void ReloadProjectMenus(int channelCount) override;
    void SetCameraDirection(const glm::vec3& direction) override;
    void StopIntroSequence() override;
    void FinishRestore() override;

    GeometryRenderer* GetGeometryRenderer() override;
    bool ShouldUseVirtualDisplay() override;

private:
    Core* m_core;
    // The adapters of the projects a restore drives, valid during the restore.
    std::unique_ptr<CardProject> m_current;
    std::unique_ptr<CardProject> m_attached;
};
