#include "projectfileio/detail/ProjectImplCommon.h"

namespace ProjectIO
{
Raster ProjectImplCommon::GetMaskBlockRaster(int frame, int block)
{
    return m_masks.Get(MaskBlocks::PathFor(GetPathToVegFile(), GetDBAccessor().GetExperiment()),
                       GetBlockSize(), frame, block);
}

void ProjectImplCommon::DeleteMaskBlocks(const std::vector<int>& blocks, int frame)
{
    m_masks.Drop(blocks, frame);
}

void ProjectImplCommon::DeleteAllMaskBlocks()
{
    m_masks.DropAll();
}
} // namespace ProjectIO
