#pragma once
#include "toolchain/ToolModuleServices.h"

class BaseProject;
class CaptureManager;
class KeyFrameManager;
class MenuStateMachine;
class MultiplayerClient;
class RoomManager;
class VoxelProject;
namespace StateSync
{
class WorldState;
}

// What the key-frame tool needs of the application: the key frames it edits, the projects
// whose settings a new key frame publishes (and whose name a movie takes), the session client
// and the world state (the camera and the rotation of a key frame), the capture service of
// the video export, the room's progress bar and the menus' prompts. The application's services
// object implements it under these names.
class KeyFrameToolServices : public virtual ToolModuleServices
{
public:
    // The key-frame manager under the tools' own name (see AnnotationToolServices).
    virtual KeyFrameManager* GetToolKeyFrames() const = 0;
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual StateSync::WorldState* GetWorldState() const = 0;
    virtual CaptureManager* GetCaptureManager() const = 0;
    virtual RoomManager* GetRoom() const = 0;
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
};
