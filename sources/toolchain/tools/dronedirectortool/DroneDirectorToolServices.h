#pragma once
#include "toolchain/ToolModuleServices.h"

class DroneCamera;
class KeyFrameManager;
class MenuStateMachine;
class MultiplayerClient;
class Teleprompter;
class VirtualDisplay;
namespace Qe
{
class EventManager;
}

// What the drone director needs of the application: the studio camera and the teleprompter it
// places and sets, the key frames (nothing changes during a movie capture), the menu state
// machine and the virtual display (no stick while the ray is on the open menu, the radial
// view), the session client (the camera's pose shared) and the event manager the script list
// registers with. The application's services object implements it under these names.
class DroneDirectorToolServices : public virtual ToolModuleServices
{
public:
    virtual DroneCamera* GetDroneCamera() const = 0;
    virtual Teleprompter* GetTeleprompter() const = 0;
    // The key-frame manager under the tools' own name (see AnnotationToolServices).
    virtual KeyFrameManager* GetToolKeyFrames() const = 0;
    virtual MenuStateMachine* GetMenuStateMachine() const = 0;
    virtual VirtualDisplay* GetVirtualDisplay() const = 0;
    virtual MultiplayerClient* GetMultiplayerClient() const = 0;
    virtual Qe::EventManager* GetEventManager() const = 0;
};
