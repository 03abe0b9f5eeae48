#pragma once
#include "foundation/raycaster/RayCasterServices.h"

class BaseProject;
class ProjectServices;

// The ray caster's services of one project: the current project's volume, placement and
// renderers, and of the application: the session, the narration player, the world state,
// the object scene, the label textures, the capture and the HUD.
class ProjectRayCasterServices : public RayCasterServices
{
public:
    ProjectRayCasterServices(ProjectServices* core, BaseProject* project)
        : m_core(core), m_project(project)
    {
    }

    bool HasCurrentProject() const override;
    bool HasAttachedProject() const override;
    ProjectIO::Project GetProjectFile() const override;
    RayCasterPlacement GetPlacement() const override;
    GeometryRenderer* GetFrontRenderer() const override;
    GeometryRenderer* GetWorldRenderer() const override;
    ObjectScene* GetObjectScene() const override;
    LabelTextureFactory* GetLabelTextureFactory() const override;
    CaptureManager* GetCaptureManager() const override;
    int GetMultiplayerState() const override;
    int GetNarrationState() const override;
    void UpdateRayCasterTransform(const glm::mat4& transform) override;
    void UpdateIsRayCasterSaved(bool saved) override;
    bool ReadWorldState(glm::mat4& transform, bool& saved) const override;
    void CastRays() override;
    bool CastRaysSynchronously(int maxFrames) override;
    void ShowText(const std::string& text, int durationMs) override;

private:
    ProjectServices* m_core;
    BaseProject* m_project;
};
