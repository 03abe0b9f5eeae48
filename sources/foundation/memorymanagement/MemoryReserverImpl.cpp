#include "foundation/memorymanagement/detail/MemoryReserverImpl.h"

#include "foundation/memorymanagement/MemoryStatus.h"
#include "logging/Print.h"
#include "profiler/Profiler.h"
#include "qeframework/qeassert/VeAssert.h"
#include "qeframework/qetime/GetMilliseconds.h"

#include <chrono>
#include <thread>

namespace
{
// used + add < limit, without the sum wrapping around.
bool Fits(uint64_t used, uint64_t add, uint64_t limit)
{
    return add < limit && used < limit - add;
}
} // namespace

void MemoryReserverImpl::Reset(Callback notification, Callback freeBlock)
{
    m_memoryInUse.store(0);
    Profiler::Instance().SetReservedRam(0);
    m_freeBlock = std::move(freeBlock);
    m_notification = std::move(notification);
}

void MemoryReserverImpl::Reserve(size_t additionalSpace)
{
    m_notification();

    uint64_t cacheSize;
    {
        std::lock_guard<std::mutex> lock(m_accountingMutex);
        cacheSize = m_cacheSize;
    }
    TracePurge(cacheSize, additionalSpace);

    std::unique_lock<std::mutex> lock(m_accountingMutex);
    if (!Fits(m_memoryInUse.load(), additionalSpace, m_cacheSize))
    {
        const uint64_t inUse = m_memoryInUse.load();
        lock.unlock();
        TraceShortage(inUse);
        for (;;)
        {
            m_freeBlock();
            lock.lock();
            if (additionalSpace >= m_cacheSize)
            {
                // Nothing can ever make room for this request. Report it without
                // holding the lock (the dialog may stay up a while), then grant it:
                // the budget runs over until the holders give their bytes back,
                // which later requests wait for.
                cacheSize = m_cacheSize;
                lock.unlock();
                VEASSERT(additionalSpace < cacheSize,
                         "Critical error. Trying to allocate more memory than allowed");
                lock.lock();
                break;
            }
            if (Fits(m_memoryInUse.load(), additionalSpace, m_cacheSize))
            {
                break;
            }
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const uint64_t sum = m_memoryInUse.load() + additionalSpace;
    m_memoryInUse.store(sum);
    Profiler::Instance().SetReservedRam(sum);
}

void MemoryReserverImpl::SetLimit(size_t bytes)
{
    {
        std::lock_guard<std::mutex> lock(m_accountingMutex);
        m_cacheSize = bytes;
    }
    for (;;)
    {
        {
            std::lock_guard<std::mutex> lock(m_accountingMutex);
            if (m_memoryInUse.load() <= m_cacheSize)
            {
                return;
            }
        }
        m_freeBlock();
    }
}

void MemoryReserverImpl::Release(size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_accountingMutex);
    const uint64_t inUse = m_memoryInUse.load();
    uint64_t left = inUse - bytes;
    if (bytes > inUse)
    {
        // A count that wrapped around would block every later request for good.
        VE_LOG_ERROR("Released %llu bytes while only %llu were in use.", (unsigned long long)bytes,
                     (unsigned long long)inUse);
        left = 0;
    }
    m_memoryInUse.store(left);
    Profiler::Instance().SetReservedRam(left);
}

size_t MemoryReserverImpl::GetLimit()
{
    std::lock_guard<std::mutex> lock(m_accountingMutex);
    return m_cacheSize;
}

size_t MemoryReserverImpl::GetUsed()
{
    std::lock_guard<std::mutex> lock(m_accountingMutex);
    return m_memoryInUse.load();
}

bool MemoryReserverImpl::OpenTrace(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_traceMutex);
    m_trace.close();
    m_trace.clear();
    m_trace.open(path, std::ios::out | std::ios::app);
    return m_trace.is_open();
}

void MemoryReserverImpl::TracePurge(uint64_t cacheSize, size_t additionalSpace)
{
    std::lock_guard<std::mutex> lock(m_traceMutex);
    if (!m_trace.is_open())
    {
        // Without a file the records are discarded; skip asking the system.
        return;
    }
    m_trace << GetMilliseconds() << " Purge.\n Cache size: " << cacheSize
            << "\n Free ram: " << GetMemoryStatus().availablePhysical
            << "\n Requested space: " << uint64_t(additionalSpace) << "\n";
    m_trace.flush();
}

void MemoryReserverImpl::TraceShortage(uint64_t memoryInUse)
{
    std::lock_guard<std::mutex> lock(m_traceMutex);
    if (!m_trace.is_open())
    {
        return;
    }
    m_trace << GetMilliseconds() << " Need to free memory. MemoryInUse: " << memoryInUse << "\n";
    m_trace.flush();
}
