#pragma once
#include "foundation/drawingmanager/DrawingServices.h"

class BaseProject;
class ProjectServices;

// The drawing manager's services of one project: its own placement (an attached project's
// strokes are drawn where that project stands), and of the application: the session client,
// the narration player, the world state and whether a project is current.
class ProjectDrawingServices : public DrawingServices
{
public:
    ProjectDrawingServices(ProjectServices* core, BaseProject* project)
        : m_core(core), m_project(project)
    {
    }

    int GetMultiplayerState() const override;
    bool IsActiveState() const override;
    int GetUserId() const override;
    uint32_t GetClientSlots() const override;
    void UpdateDrawingPoints(const AnnotationRecords::DrawingNode& node) override;
    int GetNarrationState() const override;
    const StateSync::WorldState* GetWorldState() const override;
    bool HasCurrentProject() const override;
    glm::mat4 GetTransform() const override;
    float GetScaleFactor() const override;

private:
    ProjectServices* m_core;
    BaseProject* m_project;
};
