#include "projects/detail/ProjectRayCasterServices.h"

#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "multiplayer/MultiplayerClient.h"
#include "narration/NarrationPlayer.h"
#include "projects/BaseProject.h"
#include "projects/ProjectServices.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "statesync/WorldState.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

bool ProjectRayCasterServices::HasCurrentProject() const
{
    return m_core && m_core->GetCurrentProject();
}

bool ProjectRayCasterServices::HasAttachedProject() const
{
    return m_core && m_core->HasAttachedProject();
}

ProjectIO::Project ProjectRayCasterServices::GetProjectFile() const
{
    VoxelProject* current = m_core ? m_core->GetCurrentProject() : nullptr;
    return current ? current->GetProjectFile() : ProjectIO::Project();
}

RayCasterPlacement ProjectRayCasterServices::GetPlacement() const
{
    RayCasterPlacement p;
    VoxelProject* current = m_core ? m_core->GetCurrentProject() : nullptr;
    ITransformation* t = current ? current->GetTransformation() : nullptr;
    if (!t)
        return p;
    p.transform = t->GetCorrectedTransform();
    p.inverse = t->GetInverseTransform();
    p.positionRotation = glm::translate(glm::mat4(1.0f), t->GetPosition()) * t->GetRotation();
    t->GetBoundingBox(p.boxMin, p.boxMax);
    p.scaleVector = t->GetCorrectionScale();
    p.scale = t->GetScale();
    const glm::vec3 size = p.boxMax - p.boxMin;
    const float largest = std::max({size.x, size.y, size.z});
    p.resetScale = largest > 0.0f ? 1.0f / largest : 1.0f;
    return p;
}

GeometryRenderer* ProjectRayCasterServices::GetFrontRenderer() const
{
    VoxelProject* current = m_core ? m_core->GetCurrentProject() : nullptr;
    return current ? current->GetGrFront() : nullptr;
}

GeometryRenderer* ProjectRayCasterServices::GetWorldRenderer() const
{
    return m_core ? m_core->GetGeometryRenderer() : nullptr;
}

ObjectScene* ProjectRayCasterServices::GetObjectScene() const
{
    return m_core ? m_core->GetObjectScene() : nullptr;
}

LabelTextureFactory* ProjectRayCasterServices::GetLabelTextureFactory() const
{
    return m_core ? m_core->GetLabelTextureFactory() : nullptr;
}

CaptureManager* ProjectRayCasterServices::GetCaptureManager() const
{
    return m_core ? m_core->GetCaptureManager() : nullptr;
}

int ProjectRayCasterServices::GetMultiplayerState() const
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    return client ? client->GetState() : 0;
}

int ProjectRayCasterServices::GetNarrationState() const
{
    NarrationPlayer* player = m_core ? m_core->GetNarrationPlayer() : nullptr;
    return player ? int(player->GetState()) : 0;
}

void ProjectRayCasterServices::UpdateRayCasterTransform(const glm::mat4& transform)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateRayCasterTransform(transform);
}

void ProjectRayCasterServices::UpdateIsRayCasterSaved(bool saved)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateIsRayCasterSaved(saved);
}

bool ProjectRayCasterServices::ReadWorldState(glm::mat4& transform, bool& saved) const
{
    const StateSync::WorldState* world = m_core ? m_core->GetWorldState() : nullptr;
    if (!world)
        return false;
    transform = world->Get<glm::mat4>(StateSync::WorldStateBlock::RayCasterTransform);
    saved = world->Get<bool>(StateSync::WorldStateBlock::IsRayCasterSaved);
    return true;
}

void ProjectRayCasterServices::CastRays()
{
    if (VoxelProject* current = m_core ? m_core->GetCurrentProject() : nullptr)
        current->CastRays();
}

bool ProjectRayCasterServices::CastRaysSynchronously(int maxFrames)
{
    VoxelProject* current = m_core ? m_core->GetCurrentProject() : nullptr;
    OctreeDriver* octree = current ? current->GetOctree() : nullptr;
    if (!octree)
        return false;
    octree->SetCreateHistogram(true, 0, false);
    octree->SetGetIntenVsDis(true);
    Qe::Camera* camera = m_core->GetCamera();
    for (int frame = 0; frame < maxFrames && octree->GetGetIntenVsDis(); ++frame)
    {
        octree->Update();
        octree->Draw(0, false, camera);
    }
    if (!octree->GetGetIntenVsDis())
        return true;
    octree->SetGetIntenVsDis(false);
    return false;
}

void ProjectRayCasterServices::ShowText(const std::string& text, int durationMs)
{
    if (m_core)
        m_core->ShowText(text, durationMs);
}
