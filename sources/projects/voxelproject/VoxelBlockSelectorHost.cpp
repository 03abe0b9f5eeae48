#include "projects/detail/VoxelBlockSelectorHost.h"

#include "projects/transformation/ITransformation.h"
#include "projects/voxelproject/VoxelProject.h"

int VoxelBlockSelectorHost::GetBlockSelectorPyramidHeight() const
{
    return m_project ? m_project->GetProjectFile().GetPyramidHeight() : 0;
}

int VoxelBlockSelectorHost::GetBlockSelectorTreeK() const
{
    return m_project ? m_project->GetProjectFile().GetTreeK() : 8;
}

void VoxelBlockSelectorHost::GetBlockSelectorVolumeBox(glm::vec3& min, glm::vec3& max) const
{
    min = max = glm::vec3(0.0f);
    if (ITransformation* transformation = m_project ? m_project->GetTransformation() : nullptr)
        transformation->GetBoundingBox(min, max);
}

GeometryRenderer* VoxelBlockSelectorHost::GetBlockSelectorRenderer() const
{
    return m_project ? m_project->GetGrFront() : nullptr;
}
