#pragma once
#include "toolchain/ToolModuleServices.h"

class KeyFrameManager;
class VoxelProject;

// What the counting tool needs of the application: the current project (whose counting
// points the tool edits), the attached project while it is bound, and the key frames (a
// press re-records the world-state key frame under the time cursor). The application's services
// object implements it under these names.
class CountingToolServices : public virtual ToolModuleServices
{
public:
    virtual VoxelProject* GetCurrentProject() const = 0;
    virtual VoxelProject* GetAttachedProject() const = 0;
    virtual bool HasBoundProject() const = 0;
    virtual KeyFrameManager* GetKeyFrameManager() const = 0;
};
