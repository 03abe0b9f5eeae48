#pragma once
#include "common/VeApi.h"
#include <cstddef>
#include <cstdint>
#include <memory>

class MemoryReservationImpl;

// A claim on bytes of a memory budget (MemoryReserver). Copies share the claim;
// its bytes go back when the last copy (and the last child carved from it) has
// gone. A default-constructed reservation is uninitialised: it holds nothing and
// belongs to no budget.
class VE_API MemoryReservation
{
public:
    MemoryReservation();
    explicit MemoryReservation(std::shared_ptr<MemoryReservationImpl> impl);

    // A child claim carved out of this one; the child's bytes come back here.
    MemoryReservation MakeAReservation(size_t bytes);
    // Moves bytes into a new claim on the same budget.
    MemoryReservation SplitOff(size_t bytes);

    // The bytes this claim still holds.
    uint64_t GetSize() const;

private:
    MemoryReservationImpl& Impl();

    std::shared_ptr<MemoryReservationImpl> m_impl;
};
