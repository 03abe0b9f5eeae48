#pragma once
#include "toolchain/ToolModuleServices.h"

class BaseProject;
class VoxelProject;

// What the coordinate tool needs of the application: the current project (whose unit and
// placement the read-out uses) and the project placed in the room (whose crosshair the
// trigger moves). The application's services object implements it under these names.
class CoordinateToolServices : public virtual ToolModuleServices
{
public:
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual BaseProject* GetProject() const = 0;
};
