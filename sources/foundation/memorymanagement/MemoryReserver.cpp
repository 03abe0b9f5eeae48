#include "foundation/memorymanagement/MemoryReserver.h"

#include "foundation/memorymanagement/detail/MemoryReservationImpl.h"
#include "foundation/memorymanagement/detail/MemoryReserverImpl.h"
#include "profiler/Profiler.h"

MemoryReserver::MemoryReserver(Callback notification, Callback freeBlock)
{
    auto impl = std::make_shared<MemoryReserverImpl>();
    impl->Reset(notification, freeBlock);
    m_impl = std::move(impl);
}

MemoryReservation MemoryReserver::MakeAReservation(size_t bytes)
{
    Profiler& profiler = Profiler::Instance();
    const uint32_t thread = Profiler::CurrentThreadId();
    profiler.SetThreadState(thread, Profiler::Throttled);
    try
    {
        m_impl->Reserve(bytes);
    }
    catch (...)
    {
        profiler.SetThreadState(thread, Profiler::Working);
        throw;
    }
    profiler.SetThreadState(thread, Profiler::Working);
    // The claim is made once the bytes are granted, so that a failed request
    // (an empty callback throws) gives back nothing it never took.
    return MemoryReservation(std::make_shared<MemoryReservationImpl>(bytes, m_impl));
}

void MemoryReserver::SetLimit(size_t bytes)
{
    m_impl->SetLimit(bytes);
    Profiler::Instance().SetReservedCache(bytes);
}

size_t MemoryReserver::GetLimit() const
{
    return m_impl->GetLimit();
}

size_t MemoryReserver::GetUsed() const
{
    return m_impl->GetUsed();
}
