#pragma once

class AudioScene;
class BaseProject;
class CaptureManager;
class CardManager;
class CloudXRConcierge;
class DroneCamera;
class KeyFrameManager;
class MultiplayerClient;
class PresentationManager;
class RoomManager;
class S3Handler;
class VolumeLibrary;
class VoxelProject;
class Wristwatch;
namespace Qe
{
class EventManager;
}

// What the VR device selector calls of the application (Core implements it, under these
// names): the open projects, the components a headset switch resets, the session's mute,
// the catalogue capture, the cloud reporting and the window. Any getter may return null;
// the selector then skips what needs it.
class VRSelectorServices
{
public:
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    // Makes the main project current and binds the attached one to it again.
    virtual void ResetProjectSelection() const = 0;
    virtual Qe::EventManager* GetEventManager() const = 0;
    virtual KeyFrameManager* GetKeyFrameManager() const = 0;
    virtual DroneCamera* GetDroneCamera() const = 0;
    virtual RoomManager* GetRoom() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual AudioScene* GetAudioScene() const = 0;
    virtual CardManager* GetCardManager() const = 0;
    virtual CaptureManager* GetCaptureManager() const = 0;
    virtual VolumeLibrary* GetVolumeLibrary() const = 0;
    virtual PresentationManager* GetPresentationManager() const = 0;
    virtual CloudXRConcierge* GetCloudXRConcierge() const = 0;
    virtual S3Handler* GetS3Handler() const = 0;
    virtual Wristwatch* GetWristwatch() const = 0;
    // The desktop window (an X window id here); null without a window.
    virtual void* GetHWND() const = 0;

protected:
    ~VRSelectorServices() = default;
};
