#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>

namespace ProjectIO
{
// The decoded blocks a project holds in memory, keyed by block number, with the
// reads under way. Eviction drops the least recently used decoded block. Thread-safe;
// rasters are never destroyed while the cache's lock is held, because dropping one
// gives its memory back to the project's budget.
class BlockCache
{
public:
    // The decoded block, or an invalid raster; a hit makes it the most recent.
    Raster Get(uint64_t block);

    // Marks the block as being read unless it is held or already being read. Returns
    // the ticket of the read to queue, or 0 when nothing is to be read.
    uint64_t BeginRead(uint64_t block);
    // Ends a read: a valid raster is kept; an invalid one (skipped or failed read)
    // leaves the block requestable again. Ignored when the block changed meanwhile.
    void FinishRead(uint64_t block, uint64_t ticket, Raster raster);

    // Keeps `raster` as the block's decoded data.
    void Put(uint64_t block, Raster raster);
    // Forgets the block (a pending read's result is then dropped).
    void Remove(uint64_t block);
    // Drops the least recently used decoded block; false when none is held.
    bool EvictOne();
    void Clear();

    size_t GetHeldCount() const;

private:
    enum class State
    {
        Reading,
        Held,
    };
    struct Entry
    {
        State state = State::Reading;
        uint64_t ticket = 0;
        Raster raster;
        std::list<uint64_t>::iterator recent;
    };

    mutable std::mutex m_mutex;
    std::unordered_map<uint64_t, Entry> m_entries;
    // Held blocks, most recent first.
    std::list<uint64_t> m_recent;
    uint64_t m_nextTicket = 1;
};
} // namespace ProjectIO
