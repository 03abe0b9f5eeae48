#pragma once
#include "foundation/measuringtoolmanager/MeasuringServices.h"

class BaseProject;
class ProjectServices;

// The measuring manager's services of one project: its placement and unit, and of the
// application: the session client, the narration player, the world state, the object
// scene and the label textures.
class ProjectMeasuringServices : public MeasuringServices
{
public:
    ProjectMeasuringServices(ProjectServices* core, BaseProject* project)
        : m_core(core), m_project(project)
    {
    }

    bool IsActiveState() const override;
    int GetMultiplayerState() const override;
    int GetNarrationState() const override;
    void UpdateLengthMeasurements(
        const std::vector<std::vector<AnnotationRecords::Anchor>>& list) override;
    void UpdateAngleMeasurements(const std::vector<AnnotationRecords::AngleAnchor>& list) override;
    const StateSync::WorldState* GetWorldState() const override;
    ObjectScene* GetObjectScene() const override;
    LabelTextureFactory* GetLabelTextureFactory() const override;
    glm::mat4 GetTransform() const override;
    glm::mat4 GetInverseTransform() const override;
    float GetScaleFactor() const override;
    void GetBoundingBox(glm::vec3& min, glm::vec3& max) const override;
    bool HasCurrentProject() const override;
    bool IsCurrentProject() const override;
    std::string GetVoxelUnit() const override;

private:
    ProjectServices* m_core;
    BaseProject* m_project;
};
