#pragma once
#include "projectfileio/Project.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <string>

class CaptureManager;
class GeometryRenderer;
class LabelTextureFactory;
class ObjectScene;

// Where the current project sits in the room: project space (centred, physical units) to
// world space and back, and the parts of its coordinate frame the cast on launch is fitted
// with.
struct RayCasterPlacement
{
    glm::mat4 transform{1.0f};
    glm::mat4 inverse{1.0f};
    // Position times rotation, without the scale.
    glm::mat4 positionRotation{1.0f};
    glm::vec3 boxMin{0.0f};
    glm::vec3 boxMax{0.0f};
    glm::vec3 scaleVector{1.0f};
    float scale = 1.0f;
    // 1 / the largest extent of the box: the scale of a freshly placed project.
    float resetScale = 1.0f;
};

// What the ray caster needs of its project and of the application around it, implemented
// by the project, so that the ray caster reaches neither the project classes nor Core.
// Members keep the names of what they stand for (MultiplayerClient::UpdateRayCasterTransform,
// HUD::ShowText, VoxelProject::CastRays, ...). A ray caster without services measures
// what it is handed and draws, shares and exports nothing.
class RayCasterServices
{
public:
    virtual ~RayCasterServices() = default;

    virtual bool HasCurrentProject() const = 0;
    virtual bool HasAttachedProject() const = 0;
    // The stored volume and metadata of the current project (voxel size, unit, data type,
    // sample weight, ...); a closed project when there is none.
    virtual ProjectIO::Project GetProjectFile() const = 0;
    virtual RayCasterPlacement GetPlacement() const = 0;

    // The current project's front renderer (project space) and the application's (world).
    virtual GeometryRenderer* GetFrontRenderer() const = 0;
    virtual GeometryRenderer* GetWorldRenderer() const = 0;
    virtual ObjectScene* GetObjectScene() const = 0;
    virtual LabelTextureFactory* GetLabelTextureFactory() const = 0;
    virtual CaptureManager* GetCaptureManager() const = 0;

    // 0 none ... 2 connected, 3 recording (MultiplayerClient::GetState).
    virtual int GetMultiplayerState() const = 0;
    // 2 playing (NarrationPlayer::GetState).
    virtual int GetNarrationState() const = 0;
    virtual void UpdateRayCasterTransform(const glm::mat4& transform) = 0;
    virtual void UpdateIsRayCasterSaved(bool saved) = 0;
    // The shared RayCasterTransform and IsRayCasterSaved; false without a world state.
    virtual bool ReadWorldState(glm::mat4& transform, bool& saved) const = 0;

    // Asks the current project's volume renderer for the intensity pass.
    virtual void CastRays() = 0;
    // Asks for a histogram and the intensity pass, then updates and draws the current
    // project's volume renderer until the pass has delivered, at most maxFrames times.
    // False when it had not delivered by then (the request is withdrawn).
    virtual bool CastRaysSynchronously(int maxFrames) = 0;

    virtual void ShowText(const std::string& text, int durationMs) = 0;
};
