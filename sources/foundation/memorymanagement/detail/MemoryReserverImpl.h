#pragma once
#include "foundation/memorymanagement/detail/IMemoryReserverImpl.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

// The budget proper: a limit (the cache size) and the bytes in use. A request
// that does not fit asks the cache to evict blocks and polls until it fits.
//
// The accounting mutex and the trace mutex are never held together, and neither
// is held while a callback runs: the free-block callback destroys rasters, whose
// reservations come back through Release.
class MemoryReserverImpl final : public IMemoryReserverImpl
{
public:
    MemoryReserverImpl() = default;
    MemoryReserverImpl(const MemoryReserverImpl&) = delete;
    MemoryReserverImpl& operator=(const MemoryReserverImpl&) = delete;
    ~MemoryReserverImpl() = default;

    void Reset(Callback notification, Callback freeBlock) override;
    // A request not smaller than the whole cache size can never fit: it is
    // reported once and then granted, so that its caller goes on instead of
    // waiting for ever.
    void Reserve(size_t additionalSpace) override;
    void SetLimit(size_t bytes) override;
    void Release(size_t bytes) override;
    size_t GetLimit() override;
    size_t GetUsed() override;

    // The trace of purges and shortages goes nowhere unless a developer
    // attaches a file here; false when it cannot be opened.
    bool OpenTrace(const std::string& path);

private:
    void TracePurge(uint64_t cacheSize, size_t additionalSpace);
    void TraceShortage(uint64_t memoryInUse);

    uint64_t m_cacheSize = 0;
    std::mutex m_accountingMutex;
    std::atomic<uint64_t> m_memoryInUse{0};
    std::mutex m_traceMutex;
    std::ofstream m_trace;
    Callback m_notification;
    Callback m_freeBlock;
};
