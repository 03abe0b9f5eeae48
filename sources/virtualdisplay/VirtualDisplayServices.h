#pragma once

class PrimativeMeshRenderer;
namespace Qe
{
class Camera;
class VRWorldTransform;
} // namespace Qe

// What the virtual display calls of the application (Core implements it): the camera it
// places the panels in front of, the room's placement in the world for the controllers'
// rays and the wrist, the sphere renderer of the radial section markers, and the menu
// state machine's answer to the tool list being closed (the machine sits above the
// display and cannot be named here), and whether a headset shows the panels or the desktop
// window does. Any getter may return null; the display then skips what needs it.
class VirtualDisplayServices
{
public:
    virtual Qe::Camera* GetCamera() const = 0;
    virtual Qe::VRWorldTransform* GetVRWorldTransform() const = 0;
    virtual PrimativeMeshRenderer* GetInstancedMeshRenderer() const = 0;
    virtual void OnToolListClosed() = 0;
    // The panels are placed for a headset unless told that the desktop window shows them.
    virtual bool IsHeadsetInUse() const { return true; }

protected:
    ~VirtualDisplayServices() = default;
};
