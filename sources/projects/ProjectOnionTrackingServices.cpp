#include "projects/detail/ProjectOnionTrackingServices.h"

#include "multiplayer/MultiplayerClient.h"
#include "projects/BaseProject.h"
#include "projects/ProjectServices.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"

bool ProjectOnionTrackingServices::IsActiveState() const
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    return client && client->IsActiveState();
}

void ProjectOnionTrackingServices::UpdateMultiTrackingHash(const std::string& hash)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateMultiTrackingHash(hash);
}

void ProjectOnionTrackingServices::UpdateMultiTrackingSeries(
    const std::map<int32_t, OnionTrackingManager::OnionPointSeries>& series)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateMultiTrackingSeries(series);
}

const StateSync::WorldState* ProjectOnionTrackingServices::GetWorldState() const
{
    return m_core ? m_core->GetWorldState() : nullptr;
}

bool ProjectOnionTrackingServices::IsVoxelProject() const
{
    return BaseProject::ToVoxelProject(m_project) != nullptr;
}

int ProjectOnionTrackingServices::GetCurrentFrameId() const
{
    VoxelProject* voxel = BaseProject::ToVoxelProject(m_project);
    return voxel ? voxel->GetCurrentFrameId() : -1;
}

glm::mat4 ProjectOnionTrackingServices::GetTransformation() const
{
    ITransformation* placement = m_project ? m_project->GetTransformation() : nullptr;
    return placement ? placement->GetCorrectedTransform() : glm::mat4(1.0f);
}
