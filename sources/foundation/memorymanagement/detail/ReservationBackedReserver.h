#pragma once
#include "foundation/memorymanagement/detail/IMemoryReserverImpl.h"

#include <memory>

class MemoryReservationImpl;

// The budget of a child claim: what the child gives back returns to its parent
// claim, not to the parent's budget. It has no limit and no callbacks.
class ReservationBackedReserver final : public IMemoryReserverImpl
{
public:
    explicit ReservationBackedReserver(std::shared_ptr<MemoryReservationImpl> parent)
        : m_parent(std::move(parent))
    {
    }
    ~ReservationBackedReserver() = default;

    void Reset(Callback, Callback) override {}
    void Reserve(size_t) override {}
    void SetLimit(size_t) override {}
    void Release(size_t bytes) override;
    size_t GetLimit() override { return 0; }
    size_t GetUsed() override { return 0; }

private:
    std::shared_ptr<MemoryReservationImpl> m_parent;
};
