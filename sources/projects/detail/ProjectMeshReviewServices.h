#pragma once
#include "foundation/meshreviewpointmanager/MeshReviewServices.h"

class BaseProject;

// The mesh-review markers' services of one project: its mesh manager's tags and its mesh
// set's review state and transform (none for a project without meshes).
class ProjectMeshReviewServices : public MeshReviewServices
{
public:
    explicit ProjectMeshReviewServices(BaseProject* project) : m_project(project) {}

    std::map<std::string, std::shared_ptr<MeshTag>> GetTags() const override;
    bool GetMeshReviewMode() const override;
    std::shared_ptr<MeshTag> GetReviewedTag() const override;
    glm::mat4 GetTransform() const override;

private:
    BaseProject* m_project;
};
