#include "foundation/memorymanagement/MemoryReservation.h"

#include "foundation/memorymanagement/detail/MemoryReservationImpl.h"
#include "foundation/memorymanagement/detail/ReservationBackedReserver.h"
#include "qeframework/qeassert/VeAssert.h"

MemoryReservationImpl::~MemoryReservationImpl()
{
    const uint64_t bytes = m_reservationSize.exchange(0);
    if (bytes != 0 && m_reserver)
    {
        m_reserver->Release(bytes);
    }
    m_reserver.reset();
}

uint64_t MemoryReservationImpl::Take(uint64_t bytes)
{
    uint64_t held = m_reservationSize.load();
    uint64_t taken;
    do
    {
        taken = bytes < held ? bytes : held;
    } while (!m_reservationSize.compare_exchange_weak(held, held - taken));
    return taken;
}

void ReservationBackedReserver::Release(size_t bytes)
{
    m_parent->GiveBack(bytes);
}

MemoryReservation::MemoryReservation() : m_impl(std::make_shared<MemoryReservationImpl>()) {}

MemoryReservation::MemoryReservation(std::shared_ptr<MemoryReservationImpl> impl)
    : m_impl(impl ? std::move(impl) : std::make_shared<MemoryReservationImpl>())
{
}

MemoryReservationImpl& MemoryReservation::Impl()
{
    // A moved-from handle behaves as an uninitialised one.
    if (!m_impl)
    {
        m_impl = std::make_shared<MemoryReservationImpl>();
    }
    return *m_impl;
}

MemoryReservation MemoryReservation::MakeAReservation(size_t size)
{
    Impl();
    VEASSERT(m_impl->m_reservationSize != 0, "Uninitialized MemoryReservation was used!");
    VEASSERT(size <= m_impl->m_reservationSize, "Initial reservation happened to be not enough.");
    // After a report the child gets what is left, so that no count wraps.
    const uint64_t taken = m_impl->Take(size);
    return MemoryReservation(std::make_shared<MemoryReservationImpl>(
        taken, std::make_shared<ReservationBackedReserver>(m_impl)));
}

MemoryReservation MemoryReservation::SplitOff(size_t size)
{
    Impl();
    VEASSERT(m_impl->m_reservationSize != 0 || size == 0,
             "Uninitialized MemoryReservation was used!");
    const uint64_t taken = m_impl->Take(size);
    return MemoryReservation(std::make_shared<MemoryReservationImpl>(taken, m_impl->m_reserver));
}

uint64_t MemoryReservation::GetSize() const
{
    return m_impl ? m_impl->m_reservationSize.load() : 0;
}
