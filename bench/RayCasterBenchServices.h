#pragma once
// Header-only: the ray caster on its own: a current project whose file it reads, the
// renderers it draws its frame with (none unless given); nothing is shared or saved.
#include "foundation/raycaster/RayCasterServices.h"
#include "projectfileio/ProjectIO.h"

#include <string>

class RayCasterBenchServices : public RayCasterServices
{
public:
    bool HasCurrentProject() const override { return true; }
    bool HasAttachedProject() const override { return false; }
    ProjectIO::Project GetProjectFile() const override { return project; }
    RayCasterPlacement GetPlacement() const override { return {}; }
    GeometryRenderer* GetFrontRenderer() const override { return renderer; }
    GeometryRenderer* GetWorldRenderer() const override { return renderer; }
    ObjectScene* GetObjectScene() const override { return nullptr; }
    LabelTextureFactory* GetLabelTextureFactory() const override { return nullptr; }
    CaptureManager* GetCaptureManager() const override { return nullptr; }
    int GetMultiplayerState() const override { return 0; }
    int GetNarrationState() const override { return 0; }
    void UpdateRayCasterTransform(const glm::mat4&) override {}
    void UpdateIsRayCasterSaved(bool) override {}
    bool ReadWorldState(glm::mat4&, bool&) const override { return false; }
    void CastRays() override {}
    bool CastRaysSynchronously(int) override { return false; }
    void ShowText(const std::string&, int) override {}

    ProjectIO::Project project;
    GeometryRenderer* renderer = nullptr;
};
