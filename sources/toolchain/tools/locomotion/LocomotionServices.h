#pragma once
#include "toolchain/ToolModuleServices.h"

#include <cstdint>

class BaseProject;
class RoomManager;
class VoxelProject;

// What the teleport needs of the application: the room (its seating and walking area, the
// chair it highlights and selects, the placement before a chair), the project placed in the
// room and the attached project (placed before the chair in mirror mode), and the VR
// selector's state (2: the headset runs through the Oculus runtime, whose floor is the
// tracking origin). The application's services object implements it under these names.
class LocomotionServices : public virtual ToolModuleServices
{
public:
    virtual RoomManager* GetRoom() const = 0;
    virtual BaseProject* GetProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual int32_t GetVRSelectorState() const = 0;
};
