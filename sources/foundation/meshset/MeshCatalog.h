#pragma once
#include "foundation/surfacemesh/MeshTag.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <string>
#include <vector>

class SurfaceMesh;

// What the mesh set asks of a project's mesh manager: the stored colour, opacity and tags
// of a mesh, the saving of transforms and the count of pending mesh work. The mesh manager
// implements it; the set reaches it through its host.
class MeshCatalog
{
public:
    virtual ~MeshCatalog() = default;
    virtual glm::vec3 GetMeshColor(std::shared_ptr<SurfaceMesh> mesh) = 0;
    virtual float GetMeshOpacity(std::shared_ptr<SurfaceMesh> mesh) = 0;
    virtual std::vector<std::string> GetMeshSpecificTags(std::shared_ptr<SurfaceMesh> mesh) = 0;
    virtual std::map<std::string, std::shared_ptr<MeshTag>> GetTags() const = 0;
    virtual void SaveMeshSetTransform(const glm::mat4& transform) = 0;
    virtual void SaveMeshTransform(const glm::mat4& transform, const std::string& name) = 0;
    virtual void ChangePendingTaskCount(int delta) = 0;
    virtual void ClearNewMeshColors() = 0;
};
