#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <glm/vec2.hpp>
#include <string>

class CaptureManager;
class DroneCamera;
class NarrationPlayer;
class PresentationManager;
class RoomManager;
namespace Qe
{
class Camera;
}
namespace StateSync
{
class WorldState;
}

// What the capture calls of the key-frame manager (which implements it, keeping these
// names): the capture flags, the time line a video export drives, and the quality switch
// around a full-resolution picture.
class CaptureKeyFrames
{
public:
    virtual bool GetShouldStartCapture() const = 0;
    virtual void SetShouldStartCapture(bool start) = 0;
    virtual bool GetIsCapturing() const = 0;
    virtual void SetIsCapturing(bool capturing) = 0;
    virtual bool GetIsCapturingPreview() const = 0;
    virtual void SetIsCapturingPreview(bool capturing) = 0;
    virtual void SetAreMenusDirty(bool left, bool right) = 0;
    virtual void SetTime(int32_t time, bool apply) = 0;

protected:
    ~CaptureKeyFrames() = default;
};

// The four renders of the application the capture asks for (veApplication implements
// them); each returns a picture with its bottom row first.
class CaptureRenderer
{
public:
    virtual Raster OffScreenRender(glm::ivec2 size, bool withAlpha, float fovY) = 0;
    virtual Raster OffScreenRenderStereoVR(glm::ivec2 size, bool withAlpha) = 0;
    virtual Raster OffScreenRenderMonoVR(glm::ivec2 size, bool withAlpha) = 0;
    virtual Raster GrabScreen(glm::ivec2 size, bool withAlpha) = 0;

protected:
    ~CaptureRenderer() = default;
};

// What the capture calls of the application (Core implements it under these names), two
// questions about the open projects (whether a mesh is still loading into them, the
// switch of their streaming to full resolution around one picture) and the prompt.
class CaptureServices
{
public:
    virtual CaptureManager* GetCaptureManager() const = 0;
    virtual CaptureKeyFrames* GetKeyFrameManager() const = 0;
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual PresentationManager* GetPresentationManager() const = 0;
    virtual RoomManager* GetRoom() const = 0;
    virtual DroneCamera* GetDroneCamera() const = 0;
    virtual Qe::Camera* GetCamera() const = 0;
    // The shared world state a playing narration or presentation writes the viewer's head
    // into; null when there is none.
    virtual StateSync::WorldState* GetWorldState() const = 0;
    // True while the main or the attached project still loads a mesh, or the user's
    // avatar is asked for and not ready.
    virtual bool IsCaptureContentLoading() const = 0;
    // Full-resolution streaming of the open projects on (their "Performance" slider and
    // foveation saved) or off (restored).
    virtual void SetCaptureFullResolution(bool on) = 0;
    // The menus' timed prompt (MenuStateMachine::ShowPrompt), shown in a later frame.
    virtual void ShowCapturePrompt(const std::string& text, float seconds) = 0;

protected:
    ~CaptureServices() = default;
};
