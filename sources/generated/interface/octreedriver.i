// sources/foundation/voxels/octreedriver: streaming a project's blocks to the GPU.

%{
#include "foundation/voxels/octreedriver/OctreeDriver.h"
%}

// Slots and draw entries hold GPU textures and stay inside; the static tree helpers too.
%ignore OctreeDriver::GetNodeByID;
// A set of 64-bit IDs has no common mapping in both host languages yet.
%ignore OctreeDriver::ReduceCacheByIDs;
%ignore OctreeDriver::GetDrawList;
%ignore OctreeDriver::CollectDrawBlocks;
%ignore OctreeDriver::CollectFixedLevelBlocks;
%ignore OctreeDriver::ChildBox;
// The down-sampling set is a set of node IDs: the same gap as ReduceCacheByIDs.
%ignore OctreeDriver::DownSampleMaskBlocks;
%ignore GpuBlockSlot;

%include "foundation/voxels/octreedriver/OctreeTypes.h"
%include "foundation/voxels/octreedriver/OctreeDriver.h"
