#pragma once

class ProjectPlacement;
namespace Qe
{
class Camera;
class VRWorldTransform;
} // namespace Qe

// What the anaglyph back end calls of the application (Core implements it): the camera
// it renders for and the current project, whose placement sets the eyes' convergence.
class AnaglyphServices
{
public:
    virtual Qe::Camera* GetCamera() const = 0;
    virtual Qe::VRWorldTransform* GetVRWorldTransform() const = 0;
    virtual ProjectPlacement* GetCurrentProject() const = 0;

protected:
    ~AnaglyphServices() = default;
};
