// sources/foundation/voxels/autoannotation/blockselector: the octree blocks a user marks for
// machine-learning cell finding. Hosts take a project's selector from
// VoxelProject.GetBlockSelector; the project makes it.

%{
#include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
%}

%shared_ptr(BlockSelector)
%ignore BlockSelector::BlockSelector;

// The node IDs as 64-bit integers in both hosts (uint64_t is unsigned long here, which
// SWIG's vector spells otherwise).
%template(UInt64Vector) std::vector<unsigned long long>;
%ignore BlockSelector::GetSelectedBlocks;
%rename(GetSelectedBlocks) BlockSelector::GetSelectedNodeIds;
%extend BlockSelector {
    std::vector<unsigned long long> GetSelectedNodeIds() const
    {
        const std::vector<uint64_t> ids = $self->GetSelectedBlocks();
        return std::vector<unsigned long long>(ids.begin(), ids.end());
    }
}

%include "foundation/voxels/autoannotation/blockselector/BlockSelector.h"
