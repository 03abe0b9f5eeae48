#include "projectfileio/detail/BlockMemory.h"

#include "foundation/memorymanagement/MemoryStatus.h"
#include "taskmanager/TaskManager.h"

#include <algorithm>

namespace ProjectIO
{
namespace
{
constexpr uint64_t kMinimumCacheSize = uint64_t(256) << 20;
}

BlockMemory::BlockMemory() : m_state(std::make_shared<State>())
{
    // The budget's callbacks may outlive the project (a reserver handle can be kept
    // elsewhere), so they reach the cache through a weak pointer only.
    std::weak_ptr<State> weak = m_state;
    m_state->reserver = MemoryReserver(
        [weak]
        {
            if (auto s = weak.lock(); s && s->reserver.GetLimit() < s->minCacheSize.load())
            {
                s->reserver.SetLimit(s->minCacheSize.load());
            }
        },
        [weak]
        {
            if (auto s = weak.lock())
            {
                s->cache.EvictOne();
            }
        });
    const uint64_t available = GetMemoryStatus().availablePhysical;
    m_state->reserver.SetLimit(std::max(available / 2, kMinimumCacheSize));
}

void BlockMemory::SetMinCacheSize(uint64_t bytes)
{
    m_state->minCacheSize = bytes;
}

uint64_t BlockMemory::GetCacheSize() const
{
    return m_state->reserver.GetLimit();
}

uint64_t BlockMemory::GetMaxCacheSize() const
{
    return (GetMemoryStatus().availablePhysical + m_state->reserver.GetUsed()) / 4 * 3;
}

void BlockMemory::SetCacheSize(uint64_t bytes)
{
    m_state->reserver.SetLimit(bytes);
}

Raster BlockMemory::GetOrQueue(TaskManager& pool, uint64_t block, bool request,
                               uint64_t reservationSize, std::function<bool()> stillWanted,
                               std::function<Raster(MemoryReservation&)> read)
{
    Raster held = m_state->cache.Get(block);
    if (held.Valid() || !request)
    {
        return held;
    }
    const uint64_t ticket = m_state->cache.BeginRead(block);
    if (ticket == 0)
    {
        return {};
    }
    pool.AddTask(TaskManager::Task(
        [state = m_state, block, ticket, reservationSize, stillWanted = std::move(stillWanted),
         read = std::move(read)]
        {
            if (stillWanted && !stillWanted())
            {
                state->cache.FinishRead(block, ticket, Raster());
                return;
            }
            MemoryReservation reservation = state->reserver.MakeAReservation(reservationSize);
            state->cache.FinishRead(block, ticket, read(reservation));
        }));
    return {};
}
} // namespace ProjectIO
