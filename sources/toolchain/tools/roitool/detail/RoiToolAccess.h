#pragma once
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "projects/voxelproject/VoxelProject.h"
#include "toolchain/Tool.h"
#include "toolchain/ToolchainHost.h"
#include "toolchain/tools/roitool/RoiToolServices.h"

#include <memory>

// What the tool's logic and its panel look up alike: the application's services, the project
// the hand works in and that project's mask renderer (none without a project).
namespace RoiToolAccess
{
inline RoiToolServices* Services(const Tool& tool)
{
    return ToolServicesOf<RoiToolServices>(tool.GetHost());
}

inline VoxelProject* CurrentProject(const Tool& tool)
{
    RoiToolServices* services = Services(tool);
    return services ? services->GetCurrentProject() : nullptr;
}

inline std::shared_ptr<DenseVoxelRenderer> Renderer(const Tool& tool)
{
    VoxelProject* project = CurrentProject(tool);
    return project ? project->GetDVR().lock() : nullptr;
}
} // namespace RoiToolAccess
