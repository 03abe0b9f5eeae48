#pragma once
#include "projectfileio/detail/BlockMemory.h"
#include "projectfileio/detail/MaskBlocks.h"
#include "projectfileio/detail/ProjectImpl.h"

namespace ProjectIO
{
// What every storage back end keeps alike: its decoded blocks under the project's
// memory budget, and the mask blocks of the current experiment's mask file beside the
// project file.
class ProjectImplCommon : public ProjectImpl
{
public:
    MemoryReserver GetReserver() const override { return m_memory.GetReserver(); }
    void SetMinCacheSize(uint64_t bytes) override { m_memory.SetMinCacheSize(bytes); }
    uint64_t GetCacheSize() const override { return m_memory.GetCacheSize(); }
    uint64_t GetMaxCacheSize() const override { return m_memory.GetMaxCacheSize(); }
    void SetCacheSize(uint64_t bytes) override { m_memory.SetCacheSize(bytes); }

    Raster GetMaskBlockRaster(int frame, int block) override;
    void DeleteMaskBlocks(const std::vector<int>& blocks, int frame) override;
    void DeleteAllMaskBlocks() override;
    Raster GetBlockWithMask(int frame, int block, uint64_t maskEntry, bool request,
                            std::function<bool()> stillWanted) override;

protected:
    BlockMemory m_memory;
    MaskBlocks m_masks;
};
} // namespace ProjectIO
