#include "projectfileio/detail/ProjectImplCommon.h"

namespace ProjectIO
{
Raster ProjectImplCommon::GetMaskBlockRaster(int frame, int block)
{
    return m_masks.Get(MaskBlocks::PathFor(GetPathToVegFile(), GetDBAccessor().GetExperiment()),
                       GetBlockSize(), frame, block);
}

Raster ProjectImplCommon::GetBlockWithMask(int frame, int block, uint64_t maskEntry, bool request,
                                           std::function<bool()> stillWanted)
{
    const std::filesystem::path maskFile =
        MaskBlocks::PathFor(GetPathToVegFile(), GetDBAccessor().GetExperiment());
    const glm::ivec3 blockSize = GetBlockSize();
    // The read job reads the mask block first, on the same worker, so that both halves
    // are in memory when the image block is; the job holds the project as the plain
    // image read does.
    std::function<bool()> wanted = [this, maskFile, blockSize, frame, block, maskEntry,
                                    inner = std::move(stillWanted)]() -> bool
    {
        if (inner && !inner())
        {
            return false;
        }
        m_masks.GetAt(maskFile, blockSize, frame, block, maskEntry);
        return true;
    };
    Raster image = GetBlock(frame, block, request, std::move(wanted));
    if (image.Valid() && !m_masks.Held(frame, block).Valid())
    {
        // The image block was in memory already (or its read ran before the mask block
        // was let go): the mask block is read here.
        m_masks.GetAt(maskFile, blockSize, frame, block, maskEntry);
    }
    return image;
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
