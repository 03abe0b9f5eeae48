#pragma once
// Stand-in for the application's service locator until the engine shell provides it:
// only the getters the built subsystems call, each answering that nothing exists.

class MultiplayerClient;
class NarrationPlayer;
class VoxelProject;
namespace Qe
{
class Camera;
class VRWorldTransform;
} // namespace Qe

class Core
{
public:
    Core() = default;

    // The project the user works on (the attached one when it is current); none here.
    VoxelProject* GetCurrentProject() const { return nullptr; }
    // The bound project and the attached one; none here.
    VoxelProject* GetProject() const { return nullptr; }
    VoxelProject* GetAttachedProject() const { return nullptr; }
    Qe::VRWorldTransform* GetVRWorldTransform() const { return nullptr; }
    Qe::Camera* GetCamera() const { return nullptr; }
    MultiplayerClient* GetMultiplayerClient() const { return nullptr; }
    NarrationPlayer* GetNarrationPlayer() const { return nullptr; }
};
