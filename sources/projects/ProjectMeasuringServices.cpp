#include "projects/detail/ProjectMeasuringServices.h"

#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/BaseProject.h"
#include "projects/ProjectServices.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"

bool ProjectMeasuringServices::IsActiveState() const
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    return client && client->IsActiveState();
}

int ProjectMeasuringServices::GetMultiplayerState() const
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    return client ? client->GetState() : 0;
}

int ProjectMeasuringServices::GetNarrationState() const
{
    NarrationPlayer* player = m_core ? m_core->GetNarrationPlayer() : nullptr;
    return player ? int(player->GetState()) : 0;
}

void ProjectMeasuringServices::UpdateLengthMeasurements(
    const std::vector<std::vector<AnnotationRecords::Anchor>>& list)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateLengthMeasurements(list);
}

void ProjectMeasuringServices::UpdateAngleMeasurements(
    const std::vector<AnnotationRecords::AngleAnchor>& list)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateAngleMeasurements(list);
}

const StateSync::WorldState* ProjectMeasuringServices::GetWorldState() const
{
    return m_core ? m_core->GetWorldState() : nullptr;
}

ObjectScene* ProjectMeasuringServices::GetObjectScene() const
{
    return m_core ? m_core->GetObjectScene() : nullptr;
}

LabelTextureFactory* ProjectMeasuringServices::GetLabelTextureFactory() const
{
    return m_core ? m_core->GetLabelTextureFactory() : nullptr;
}

glm::mat4 ProjectMeasuringServices::GetTransform() const
{
    ITransformation* placement = m_project ? m_project->GetTransformation() : nullptr;
    return placement ? placement->GetCorrectedTransform() : glm::mat4(1.0f);
}

glm::mat4 ProjectMeasuringServices::GetInverseTransform() const
{
    ITransformation* placement = m_project ? m_project->GetTransformation() : nullptr;
    return placement ? placement->GetInverseTransform() : glm::mat4(1.0f);
}

float ProjectMeasuringServices::GetScaleFactor() const
{
    ITransformation* placement = m_project ? m_project->GetTransformation() : nullptr;
    return placement ? placement->GetScale() : 1.0f;
}

void ProjectMeasuringServices::GetBoundingBox(glm::vec3& min, glm::vec3& max) const
{
    min = max = glm::vec3(0.0f);
    if (ITransformation* placement = m_project ? m_project->GetTransformation() : nullptr)
        placement->GetBoundingBox(min, max);
}

bool ProjectMeasuringServices::HasCurrentProject() const
{
    return m_core && m_core->GetCurrentProject();
}

bool ProjectMeasuringServices::IsCurrentProject() const
{
    return m_core && m_project &&
           static_cast<BaseProject*>(m_core->GetCurrentProject()) == m_project;
}

std::string ProjectMeasuringServices::GetVoxelUnit() const
{
    return m_project ? m_project->GetProjectUnit() : std::string();
}
