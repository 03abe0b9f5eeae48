#pragma once
#include <memory>

class MeshExtractionHost;
class ProjectServices;
class MeshSession;
class MeshSet;
class MeshSetHost;
class VoxelProject;

// The services the mesh manager and the mesh set receive from above them: the session
// over Core's multiplayer client, narration player and world state, and the owning
// project's placement, region and mesh manager.
namespace ProjectMeshServices
{
std::shared_ptr<MeshSession> MakeSession(ProjectServices* core);
std::shared_ptr<MeshExtractionHost> MakeExtractionHost(ProjectServices* core);
// The set of `project` (which owns it and detaches it before it goes).
std::shared_ptr<MeshSet> MakeMeshSet(VoxelProject* project, ProjectServices* core,
                                     bool isAttachedProjectSet);
} // namespace ProjectMeshServices
