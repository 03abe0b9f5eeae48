#pragma once
#include "projectfileio/DBHelpers.h" // the annotation records

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

class LabelTextureFactory;
class ObjectScene;
namespace StateSync
{
class WorldState;
}

// What the measurements of one project need of the project and of the application
// around it, implemented by the project, so that the manager reaches neither the project
// classes nor Core. Members keep the names of what they stand for
// (MultiplayerClient::UpdateLengthMeasurements, ITransformation::GetScaleFactor, ...).
// A manager without services (made by a host or an import to read and write the store)
// makes no labels and draws, shares and follows nothing.
class MeasuringServices
{
public:
    virtual ~MeasuringServices() = default;

    // The session: connected or recording (the store guard, and no new labels).
    virtual bool IsActiveState() const = 0;
    // 0 none ... 2 connected (MultiplayerClient::GetState).
    virtual int GetMultiplayerState() const = 0;
    // 2 playing, 3 paused (NarrationPlayer::GetState).
    virtual int GetNarrationState() const = 0;
    // Publishing the whole lists to the world state and the session.
    virtual void
    UpdateLengthMeasurements(const std::vector<std::vector<AnnotationRecords::Anchor>>& list) = 0;
    virtual void
    UpdateAngleMeasurements(const std::vector<AnnotationRecords::AngleAnchor>& list) = 0;
    // The shared world state, null when there is none.
    virtual const StateSync::WorldState* GetWorldState() const = 0;
    // Where the label handles are registered, null when there is none.
    virtual ObjectScene* GetObjectScene() const = 0;
    virtual LabelTextureFactory* GetLabelTextureFactory() const = 0;

    // The project's placement: project space (centred, physical units) to world space,
    // its inverse, world units per project unit, and its box in project space.
    virtual glm::mat4 GetTransform() const = 0;
    virtual glm::mat4 GetInverseTransform() const = 0;
    virtual float GetScaleFactor() const = 0;
    virtual void GetBoundingBox(glm::vec3& min, glm::vec3& max) const = 0;
    // Whether there is a current project, and whether it is this one.
    virtual bool HasCurrentProject() const = 0;
    virtual bool IsCurrentProject() const = 0;
    // The unit of the voxel size ("nm", "μm", "mm", ...; empty when counting in voxels).
    virtual std::string GetVoxelUnit() const = 0;
};
