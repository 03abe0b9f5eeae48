#pragma once
#include "foundation/labelmanager/LabelServices.h"

class BaseProject;
class ProjectServices;

// The label manager's services of one project: its placement, and of the application:
// the session client, the learning modules, the key frames, the world state and the label
// textures.
class ProjectLabelServices : public LabelServices
{
public:
    ProjectLabelServices(ProjectServices* core, BaseProject* project)
        : m_core(core), m_project(project)
    {
    }

    bool IsActiveState() const override;
    bool IsLearningModuleRunning() const override;
    bool IsLearningModuleRecording() const override;
    void UpdateLabels(const std::vector<AnnotationRecords::PlacedLabelInfo>& labels) override;
    void RefreshWorldStateKeyFrame() override;
    const StateSync::WorldState* GetWorldState() const override;
    LabelTextureFactory* GetLabelTextureFactory() const override;
    float GetScaleFactor() const override;
    float GetUnitCubeScale() const override;

private:
    ProjectServices* m_core;
    BaseProject* m_project;
};
