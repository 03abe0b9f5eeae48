#pragma once
#include "foundation/memorymanagement/detail/IMemoryReserverImpl.h"

#include <atomic>
#include <cstdint>
#include <memory>

// One claim on a budget: the bytes still held and the budget they go back to
// (none in an uninitialised claim). The last owner gives the bytes back.
//
// Children of one claim may be carved and dropped on different threads, so the
// count is atomic; it never wraps below zero: a request for more than is held
// gets what is left.
class MemoryReservationImpl
{
public:
    MemoryReservationImpl() = default;
    MemoryReservationImpl(uint64_t bytes, std::shared_ptr<IMemoryReserverImpl> reserver)
        : m_reservationSize(bytes), m_reserver(std::move(reserver))
    {
    }
    MemoryReservationImpl(const MemoryReservationImpl&) = delete;
    MemoryReservationImpl& operator=(const MemoryReservationImpl&) = delete;
    ~MemoryReservationImpl();

    // Moves up to `bytes` out of this claim; returns how many were moved.
    uint64_t Take(uint64_t bytes);
    void GiveBack(uint64_t bytes) { m_reservationSize.fetch_add(bytes); }

    std::atomic<uint64_t> m_reservationSize{0};
    std::shared_ptr<IMemoryReserverImpl> m_reserver;
};
