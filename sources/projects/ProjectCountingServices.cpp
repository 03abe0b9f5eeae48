#include "projects/detail/ProjectCountingServices.h"

#include "foundation/countingpointmanager/CountProofreader.h"
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/octreedriver/OctreeDriver.h"
#include "foundation/voxels/renderschemes/RenderSchemes.h"
#include "multiplayer/MultiplayerClient.h"
#include "projects/BaseProject.h"
#include "projects/ProjectServices.h"
#include "projects/roimanager/ROIManager.h"
#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"
#include "vrroom/RoomManager.h"

namespace
{
VoxelProject* Voxels(BaseProject* project)
{
    return BaseProject::ToVoxelProject(project);
}
} // namespace

bool ProjectCountingServices::IsActiveState() const
{
    MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
    return client && client->IsActiveState();
}

void ProjectCountingServices::UpdateCountingPoints(
    const std::vector<AnnotationRecords::ColorPoint>& points)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateCountingPoints(points);
}

void ProjectCountingServices::UpdateCountingPointColorMap(const std::map<int, int>& counts)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateCountingPointColorMap(counts);
}

void ProjectCountingServices::UpdateCountingPointUniqueID(int id)
{
    if (MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr)
        client->UpdateCountingPointUniqueID(id);
}

const StateSync::WorldState* ProjectCountingServices::GetWorldState() const
{
    return m_core ? m_core->GetWorldState() : nullptr;
}

CountProofreader* ProjectCountingServices::GetBoundProofreader() const
{
    BaseProject* bound = m_core ? m_core->GetProject() : nullptr;
    return bound ? bound->GetCountProofreader() : nullptr;
}

CountProofreader* ProjectCountingServices::GetCurrentProofreader() const
{
    VoxelProject* current = m_core ? m_core->GetCurrentProject() : nullptr;
    return current ? current->GetCountProofreader() : nullptr;
}

glm::vec3 ProjectCountingServices::GetMin() const
{
    ROIManager* roi = m_project->GetROIManager();
    return roi ? roi->GetMin() : glm::vec3(0.0f);
}

glm::vec3 ProjectCountingServices::GetMax() const
{
    ROIManager* roi = m_project->GetROIManager();
    return roi ? roi->GetMax() : glm::vec3(0.0f);
}

bool ProjectCountingServices::GetIsRoiDrawn() const
{
    ROIManager* roi = m_project->GetROIManager();
    return roi && roi->GetIsRoiDrawn();
}

bool ProjectCountingServices::GetShowRoi() const
{
    ROIManager* roi = m_project->GetROIManager();
    return roi && roi->GetShowRoi();
}

void ProjectCountingServices::SetShowRoi(bool show)
{
    if (ROIManager* roi = m_project->GetROIManager())
        roi->SetShowRoi(show);
}

std::vector<glm::vec4> ProjectCountingServices::GetCutPlaneList() const
{
    VoxelProject* voxels = Voxels(m_project);
    OctreeDriver* octree = voxels ? voxels->GetOctree() : nullptr;
    return octree ? octree->GetCutPlaneList() : std::vector<glm::vec4>();
}

void ProjectCountingServices::GetBoundingBox(glm::vec3& a, glm::vec3& b) const
{
    a = glm::vec3(-1.0f);
    b = glm::vec3(1.0f);
    if (ITransformation* placement = m_project->GetTransformation())
        placement->GetBoundingBox(a, b);
}

void ProjectCountingServices::SetRoi(const glm::vec3& min, const glm::vec3& max)
{
    VoxelProject* voxels = Voxels(m_project);
    if (OctreeDriver* octree = voxels ? voxels->GetOctree() : nullptr)
        octree->SetRoi(min, max);
}

void ProjectCountingServices::EnableRoiOption(bool enable)
{
    VoxelProject* voxels = Voxels(m_project);
    RenderSchemes* schemes = voxels ? voxels->GetRenderSchemes() : nullptr;
    if (RenderSchemes::Render* render =
            schemes ? schemes->GetRender(schemes->GetCurrentRenderID()) : nullptr)
        render->EnableOption("ROI", enable, false);
}

void ProjectCountingServices::SetRoiTransform(const glm::vec3& min, const glm::vec3& max,
                                              bool reset)
{
    VoxelProject* voxels = Voxels(m_project);
    if (const std::shared_ptr<DenseVoxelRenderer> dvr = voxels ? voxels->GetDVR().lock() : nullptr)
        dvr->SetRoiTransform(min, max, reset);
}

void ProjectCountingServices::PushTextline(const std::string& line)
{
    if (RoomManager* room = m_core ? m_core->GetRoom() : nullptr)
        room->PushTextline("%s", line.c_str());
}

DenseVoxelRenderer* ProjectCountingServices::GetDVR() const
{
    // The project holds its renderer for as long as it lives.
    VoxelProject* voxels = Voxels(m_project);
    return voxels ? voxels->GetDVR().lock().get() : nullptr;
}

glm::ivec3 ProjectCountingServices::GetBlockSize() const
{
    VoxelProject* voxels = Voxels(m_project);
    return voxels ? voxels->GetProjectFile().GetBlockSize() : glm::ivec3(0);
}
