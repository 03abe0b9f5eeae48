// sources/projects/voxelproject/maskexport: masks and image data of a volume project as
// TIFF stacks, copies of mask files and mask boxes; Core hands one out
// (GetMaskOctreeExtractor) and hosts may make their own without a Core.

%{
#include "projects/voxelproject/maskexport/MaskOctreeRasterExtractor.h"
%}

%include "projects/voxelproject/maskexport/MaskOctreeRasterExtractor.h"
