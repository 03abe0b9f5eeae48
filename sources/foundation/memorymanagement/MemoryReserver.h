#pragma once
#include "common/VeApi.h"
#include "foundation/memorymanagement/MemoryReservation.h"
#include "foundation/memorymanagement/detail/IMemoryReserverImpl.h"

#include <cstddef>
#include <memory>

// A memory budget (one per open project): a limit in bytes and the bytes in use.
// Copies share one budget. Voxel memory is reserved here before it is allocated;
// a request that does not fit waits (evicting cached blocks) until it does.
class VE_API MemoryReserver
{
public:
    using Callback = IMemoryReserverImpl::Callback;

    // `notification` runs at the start of every reservation (a project recomputes
    // its cache size there); `freeBlock` evicts one cached block. Both must have a
    // target. The limit is 0 until SetLimit.
    MemoryReserver(Callback notification, Callback freeBlock);

    // Takes `bytes` from the budget (may block) and returns the claim on them.
    MemoryReservation MakeAReservation(size_t bytes);
    // Lowering the limit below the bytes in use evicts until they fit.
    void SetLimit(size_t bytes);
    size_t GetLimit() const;
    size_t GetUsed() const;

private:
    std::shared_ptr<IMemoryReserverImpl> m_impl;
};
