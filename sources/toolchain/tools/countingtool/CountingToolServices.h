#pragma once
#include "toolchain/ToolModuleServices.h"

class VoxelProject;

// What the counting tool needs of the application: the current project (whose counting
// points the tool edits) and the attached project while it is bound (whose manager the
// radial toggles set first). The application's services object implements it under these
// names.
class CountingToolServices : public virtual ToolModuleServices
{
public:
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual bool HasBoundProject() const = 0;
};
