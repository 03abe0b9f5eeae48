#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The figures the profiler window shows: what every worker thread is doing, the
// named thread pools, and the memory budget's use and limit.
class Profiler
{
public:
    enum ThreadState : uint8_t
    {
        Waiting = 0,
        Working = 1,
        Throttled = 2,
    };

    struct ThreadPoolRecord
    {
        std::string name;
        std::vector<uint32_t> threadIds;
    };

    // The process-wide profiler, created on first use.
    static Profiler& Instance();

    // The calling thread's system id, as the state records key it.
    static uint32_t CurrentThreadId();

    void SetThreadState(uint32_t threadId, uint8_t state);
    void RegisterThreadPool(const std::string& name, const std::vector<uint32_t>& threadIds);

    // Written by the memory budget under its own accounting mutex.
    void SetReservedMemory(uint64_t bytes) { m_reservedMemory.store(bytes, std::memory_order_relaxed); }
    void SetCacheSize(uint64_t bytes) { m_cacheSize.store(bytes, std::memory_order_relaxed); }

    uint64_t GetReservedMemory() const { return m_reservedMemory.load(std::memory_order_relaxed); }
    uint64_t GetCacheSize() const { return m_cacheSize.load(std::memory_order_relaxed); }
    // -1 when the thread was never recorded.
    int GetThreadState(uint32_t threadId) const;
    std::map<uint32_t, uint8_t> GetThreadStates() const;
    std::vector<ThreadPoolRecord> GetThreadPools() const;

private:
    Profiler() = default;

    mutable std::mutex m_mutex;
    std::map<uint32_t, uint8_t> m_threadStates;
    std::vector<ThreadPoolRecord> m_threadPools;
    // Several budgets (one per open project) write these without a common lock.
    std::atomic<uint64_t> m_reservedMemory{0};
    std::atomic<uint64_t> m_cacheSize{0};
};
