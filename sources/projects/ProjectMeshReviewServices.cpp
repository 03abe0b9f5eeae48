#include "projects/detail/ProjectMeshReviewServices.h"

#include "foundation/meshmanager/MeshManager.h"
#include "foundation/meshset/MeshSet.h"
#include "projects/BaseProject.h"
#include "projects/voxelproject/VoxelProject.h"

namespace
{
std::shared_ptr<MeshSet> MeshesOf(BaseProject* project)
{
    VoxelProject* voxels = BaseProject::ToVoxelProject(project);
    return voxels ? voxels->GetMeshSetPtr() : nullptr;
}
} // namespace

std::map<std::string, std::shared_ptr<MeshTag>> ProjectMeshReviewServices::GetTags() const
{
    MeshManager* manager = m_project->GetMeshManager();
    return manager ? manager->GetTags() : std::map<std::string, std::shared_ptr<MeshTag>>();
}

bool ProjectMeshReviewServices::GetMeshReviewMode() const
{
    const std::shared_ptr<MeshSet> meshes = MeshesOf(m_project);
    return meshes && meshes->GetMeshReviewMode();
}

std::shared_ptr<MeshTag> ProjectMeshReviewServices::GetReviewedTag() const
{
    const std::shared_ptr<MeshSet> meshes = MeshesOf(m_project);
    return meshes ? meshes->GetReviewedTag() : nullptr;
}

glm::mat4 ProjectMeshReviewServices::GetTransform() const
{
    // The project's renderer draws in the project's space: the set's own transform takes
    // mesh coordinates there (the room placement follows when the renderer is drawn).
    const std::shared_ptr<MeshSet> meshes = MeshesOf(m_project);
    return meshes ? meshes->GetTransform() : glm::mat4(1.0f);
}
