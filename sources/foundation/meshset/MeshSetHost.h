#pragma once
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class MeshCatalog;
class MeshSession;

// What a mesh set needs of the project that owns it (the attached project for the set of
// an attached project, else the bound one), implemented by the projects. Every answer is
// read when it is needed: the owning project may change while the set lives.
class MeshSetHost
{
public:
    virtual ~MeshSetHost() = default;
    // The owning project's mesh manager; null without one.
    virtual MeshCatalog* GetMeshCatalog() const = 0;
    // The current project's mesh manager (where discarded new meshes are counted).
    virtual MeshCatalog* GetCurrentMeshCatalog() const = 0;
    // A current project exists.
    virtual bool HasCurrentProject() const = 0;
    // W: the owning project's room placement matrix.
    virtual glm::mat4 GetRoomPlacement() const = 0;
    // The room scale the cut-surface offset is multiplied by.
    virtual float GetRoomScale() const = 0;
    // The owning project's region of interest, in project space; false when it is hidden.
    virtual bool GetRegionOfInterest(glm::vec3& min, glm::vec3& max) const = 0;
    // The shared session; null without one.
    virtual MeshSession* GetSession() const = 0;
};
