#pragma once
// Stand-in for the application's service locator until the engine shell provides it:
// only the getters the VR back ends call, each answering that nothing exists.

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

    VoxelProject* GetCurrentProject() const { return nullptr; }
    Qe::VRWorldTransform* GetVRWorldTransform() const { return nullptr; }
    Qe::Camera* GetCamera() const { return nullptr; }
};
