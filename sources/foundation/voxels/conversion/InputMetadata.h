#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/reader/DataProvider.h"
#include "projectfileio/Project.h"

// What a host stores in a project once a conversion has filled it: what the input's
// reader reports about its voxels, which the conversion itself does not write. These
// are the voxel size ("voxelSize"), its unit ("voxelUnit"), the NIfTI affine
// ("NIfTIAffineTransform") and the DICOM rescale ("DCMBiasAndScale": intercept, slope,
// bits stored and the shift subtracted from signed samples), so that a project read
// back places and calibrates its voxels as the input did.
//
//   driver.Start();
//   if (!driver.HasFailed()) StoreInputMetadata(provider, project);
//
// False, with the failure logged, when the input has no reader, the project is not
// open or its metadata store refuses a value.
VE_API bool StoreInputMetadata(DataProvider& input, ProjectIO::Project& project);
