#pragma once
#include "foundation/memorymanagement/MemoryReserver.h"
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/detail/BlockCache.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TaskManager;

namespace ProjectIO
{
// The decoded blocks a project holds in memory and the budget that accounts them,
// as every storage back end keeps them. The budget's limit is the cache size: it
// starts at half of the free physical memory (at least 256 MiB) and is raised to
// the minimum a conversion asks for at the next reservation; a reservation that does
// not fit drops the least recently used block.
class BlockMemory
{
public:
    BlockMemory();

    // The cache is the shared state of every copy of the project, const or not.
    BlockCache& GetCache() const { return m_state->cache; }
    MemoryReserver GetReserver() const { return m_state->reserver; }
    void SetMinCacheSize(uint64_t bytes);
    uint64_t GetCacheSize() const;
    // Three quarters of the free physical memory and of what the project holds.
    uint64_t GetMaxCacheSize() const;
    void SetCacheSize(uint64_t bytes);

    // GetBlock's answer: the block when it is held; otherwise an invalid raster,
    // and with `request` one read queued on `pool` unless one is under way. The job
    // asks stillWanted first (false leaves the block requestable again), then
    // reserves `reservationSize` bytes and keeps what `read` returns; an invalid
    // raster leaves the block requestable.
    Raster GetOrQueue(TaskManager& pool, uint64_t block, bool request, uint64_t reservationSize,
                      std::function<bool()> stillWanted,
                      std::function<Raster(MemoryReservation&)> read);

private:
    // Shared with the budget's callbacks, which may run after the project has gone.
    struct State
    {
        BlockCache cache;
        std::atomic<uint64_t> minCacheSize{0};
        MemoryReserver reserver{[] {}, [] {}};
    };
    std::shared_ptr<State> m_state;
};
} // namespace ProjectIO
