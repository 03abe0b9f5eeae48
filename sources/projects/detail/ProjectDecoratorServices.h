#pragma once
#include "foundation/decoratortoolmanager/DecoratorServices.h"

class BaseProject;
class ProjectServices;

// The decoration manager's services of one project: its placement's scale, and of the
// application: the session client and the world state.
class ProjectDecoratorServices : public DecoratorServices
{
public:
    ProjectDecoratorServices(ProjectServices* core, BaseProject* project)
        : m_core(core), m_project(project)
    {
    }

    bool IsActiveState() const override;
    void UpdateArrowDecorations(const std::vector<AnnotationRecords::Arrow>& arrows) override;
    void UpdateBoxDecorations(const std::vector<AnnotationRecords::Box>& boxes) override;
    const StateSync::WorldState* GetWorldState() const override;
    float GetScaleFactor() const override;

private:
    ProjectServices* m_core;
    BaseProject* m_project;
};
