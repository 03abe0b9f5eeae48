// sources/foundation/voxels/octreedriver: streaming a project's blocks to the GPU.

%{
#include "foundation/voxels/octreedriver/OctreeDriver.h"
%}

%include <std_set.i>
%template(UInt64Set) std::set<uint64_t>;

// Slots and draw entries hold GPU textures and stay inside; the static tree helpers too.
%ignore OctreeDriver::GetNodeByID;
%ignore OctreeDriver::GetDrawList;
%ignore OctreeDriver::CollectDrawBlocks;
%ignore OctreeDriver::CollectFixedLevelBlocks;
%ignore OctreeDriver::ChildBox;
%ignore GpuBlockSlot;

%include "foundation/voxels/octreedriver/OctreeTypes.h"
%include "foundation/voxels/octreedriver/OctreeDriver.h"
