#include "foundation/voxels/conversion/InputMetadata.h"

#include "logging/Print.h"

bool StoreInputMetadata(DataProvider& input, ProjectIO::Project& project)
{
    if (!input.Valid())
    {
        VE_LOG_ERROR("No metadata can be stored: the input has no reader.");
        return false;
    }
    ProjectIO::DBAccessor db = project.GetDBAccessor();
    if (project.GetStatus() == ProjectIO::PS_CLOSED || !db.IsOpen())
    {
        VE_LOG_ERROR("The input's metadata cannot be stored: the project is not open.");
        return false;
    }
    const glm::vec3 voxel = input.GetVoxelDimensions();
    project.SetVoxelSize(voxel.x, voxel.y, voxel.z);
    // The keys the project reads them from (see ProjectMeta).
    const bool stored = project.GetVoxelSize() == voxel &&
                        db.SetValue("voxelUnit", input.GetVoxelUnit()) &&
                        db.SetValue("NIfTIAffineTransform", input.GetNIfTIAffine()) &&
                        db.SetValue("DCMBiasAndScale", input.GetDCMBiasAndScale());
    if (!stored)
    {
        VE_LOG_ERROR("The input's metadata cannot be stored in project %s.",
                     project.GetPathToVegFile().string().c_str());
    }
    return stored;
}
