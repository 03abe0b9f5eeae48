#pragma once
#include "foundation/surfacemesh/MeshTag.h"

#include <glm/mat4x4.hpp>
#include <map>
#include <memory>
#include <string>

// What the mesh-review markers need of the project's meshes, implemented by the project over
// its mesh manager and mesh set, so that the manager reaches neither. Members keep the names
// of what they stand for (MeshManager::GetTags, MeshSet::GetMeshReviewMode, ...).
class MeshReviewServices
{
public:
    virtual ~MeshReviewServices() = default;
    // The project's mesh tags by name: the entries a review grades and times.
    virtual std::map<std::string, std::shared_ptr<MeshTag>> GetTags() const = 0;
    virtual bool GetMeshReviewMode() const = 0;
    // The tag under review, null when none is.
    virtual std::shared_ptr<MeshTag> GetReviewedTag() const = 0;
    // From the meshes' coordinates into the space the project's renderer draws in.
    virtual glm::mat4 GetTransform() const = 0;
};
