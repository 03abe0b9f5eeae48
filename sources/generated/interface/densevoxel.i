// sources/foundation/voxels/densevoxel: the GPU voxel context of a volume project and its
// 3-D voxel textures.

%{
#include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
%}

// Render targets and the plane array stay inside.
%ignore DenseVoxelRenderer::GetVolumeTarget;
%ignore DenseVoxelRenderer::GetCutPlanes;
// The mask volume goes to hosts as its IDs (ReadMaskVolume), not as the shared raster.
%ignore DenseVoxelRenderer::GetMaskVolume;

%include "foundation/voxels/densevoxel/VoxelTexture3D.h"
%include "foundation/voxels/densevoxel/DenseVoxelRenderer.h"
