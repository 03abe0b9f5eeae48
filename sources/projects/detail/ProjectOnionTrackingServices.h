#pragma once
#include "foundation/oniontrackingmanager/OnionTrackingServices.h"

class BaseProject;
class ProjectServices;

// The onion tracking's services of one project: its frame and placement, and of the
// application: the session client and the world state.
class ProjectOnionTrackingServices : public OnionTrackingServices
{
public:
    ProjectOnionTrackingServices(ProjectServices* core, BaseProject* project)
        : m_core(core), m_project(project)
    {
    }

    bool IsActiveState() const override;
    void UpdateMultiTrackingHash(const std::string& hash) override;
    void UpdateMultiTrackingSeries(
        const std::map<int32_t, OnionTrackingManager::OnionPointSeries>& series) override;
    const StateSync::WorldState* GetWorldState() const override;
    bool IsVoxelProject() const override;
    int GetCurrentFrameId() const override;
    glm::mat4 GetTransformation() const override;

private:
    ProjectServices* m_core;
    BaseProject* m_project;
};
