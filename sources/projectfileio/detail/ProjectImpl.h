#pragma once
#include "foundation/memorymanagement/MemoryReserver.h"
#include "foundation/voxels/raster/DataType.h"
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/ProjectStatus.h"
#include "projectfileio/detail/ProjectMeta.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/vec3.hpp>
#include <memory>
#include <string>
#include <vector>

namespace ProjectIO
{
class BlockFill;

// What a storage back end offers behind the ProjectIO::Project handle. The handle
// documents each operation; an implementation is shared by every copy of the handle
// and closes when the last one goes.
class ProjectImpl : public ProjectMeta
{
public:
    virtual ProjectStatus GetStatus() const = 0;

    virtual void Init(DataType dataType, Channels channels, const glm::ivec3& blockSize,
                      int frameCount, int pyramidHeight) = 0;
    virtual bool AddBlock(Raster block, int frame, int path, MemoryReservation reservation,
                          bool keep) = 0;
    virtual bool TakesUnfilledBlocks(uint64_t /*blockBytes*/) const { return false; }
    virtual bool AddUnfilledBlock(Raster /*block*/, int /*frame*/, int /*path*/,
                                  MemoryReservation /*reservation*/,
                                  std::shared_ptr<const BlockFill> /*fill*/)
    {
        return false;
    }
    virtual void Wait() = 0;
    virtual void FinilizeConversion() = 0;

    virtual Raster GetBlockSynchronous(int frame, int path, MemoryReservation reservation,
                                       bool keep) = 0;
    virtual Raster GetBlock(int frame, int block, bool request,
                            std::function<bool()> stillWanted) = 0;
    virtual bool DoesBlockExist(int frame, int block) const = 0;

    virtual glm::ivec3 GetBlockSize() const = 0;
    virtual int GetPyramidHeight() const = 0;
    virtual int GetFrameCount() const = 0;
    virtual int GetTreeK() const = 0;
    virtual DataType GetDataType() const = 0;
    virtual Channels GetChannelCount() const = 0;

    virtual MemoryReserver GetReserver() const = 0;
    virtual void SetMinCacheSize(uint64_t bytes) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual uint64_t GetMaxCacheSize() const = 0;
    virtual void SetCacheSize(uint64_t bytes) = 0;

    virtual std::filesystem::path GetPathToVegFile() const = 0;

    // The names of the channels: those the file gives, else "Channel 1", "Channel 2", ...
    virtual std::vector<std::string> GetChannelNames() const
    {
        std::vector<std::string> names;
        for (int c = 1; c <= int(GetChannelCount()); ++c)
        {
            names.push_back("Channel " + std::to_string(c));
        }
        return names;
    }

    // Mask blocks of the current experiment's mask file, read synchronously and held
    // until dropped.
    virtual Raster GetMaskBlockRaster(int frame, int block) = 0;
    virtual void DeleteMaskBlocks(const std::vector<int>& blocks, int frame) = 0;
    virtual void DeleteAllMaskBlocks() = 0;
    // GetBlock for the image block, with the mask block read at the mask editor's
    // index entry held beside it.
    virtual Raster GetBlockWithMask(int frame, int block, uint64_t maskEntry, bool request,
                                    std::function<bool()> stillWanted) = 0;

    // Hashes the stored blocks and keeps the hash under "blockHash"; empty when the
    // project holds no blocks.
    virtual std::string CreateBlockHash() = 0;

    // The calling thread is one of the project's own workers (which cannot close it:
    // the last handle going there closes the project on a thread of its own).
    virtual bool IsOwnThread() const = 0;
};
} // namespace ProjectIO
