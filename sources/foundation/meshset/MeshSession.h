#pragma once
#include <glm/mat4x4.hpp>
#include <map>
#include <memory>
#include <string>

class MeshSet;

// What the meshes need of the shared session (the multiplayer client, the narration player
// and the world state), implemented above them where those are known, so that the mesh
// manager and the mesh set do not reach up to them.
class MeshSession
{
public:
    virtual ~MeshSession() = default;
    // The client's state: 0 none, 1 initialised, 2 connected, 3 recording, 4 paused.
    virtual int GetClientState() const = 0;
    // The narration player's state: 0 idle, 1 recording, 2 playing, 3 paused.
    virtual int GetNarrationState() const = 0;
    // A shared state was applied by the client (the world state's received flag).
    virtual bool HasReceivedSharedState() const = 0;

    virtual std::map<std::string, float> GetSharedTagOpacities() const = 0;
    virtual float GetSharedSurfaceGlobalOpacity() const = 0;
    virtual bool GetSharedUseHighestTagOpacity() const = 0;
    // Empty for none.
    virtual std::string GetSharedSelectedMesh() const = 0;
    virtual std::map<std::string, glm::mat4> GetSharedMeshTransforms() const = 0;
    virtual float GetSharedSurfaceCutOffset() const = 0;

    virtual void UpdateSurfaceTagOpacities(const std::map<std::string, float>& opacities) = 0;
    virtual void UpdateSurfaceGlobalOpacity(float opacity) = 0;
    virtual void UpdateSelectedMesh(const std::string& name) = 0;
    virtual void UpdateMeshTransforms(const std::string& name, const glm::mat4& transform) = 0;

    // The mesh set of the project bound as the main one, null without one.
    virtual std::shared_ptr<MeshSet> GetBoundMeshSet() const = 0;

    // Joined to a server as a client, or a narration playing: shared values rule.
    bool IsFollowingShared() const { return GetClientState() == 2 || GetNarrationState() == 2; }
};
