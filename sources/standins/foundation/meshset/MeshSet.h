#pragma once
#include <glm/glm.hpp>

// Stand-in: the surface meshes of a project. Empty.
class MeshSet
{
public:
    bool HasMeshes() const { return false; }
    void GetBoundingBox(glm::vec3& min, glm::vec3& max) const
    {
        min = glm::vec3(0.0f);
        max = glm::vec3(0.0f);
    }
};
