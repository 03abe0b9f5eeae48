#pragma once
#include "common/VeApi.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Qe
{
class FileHandle;
}

// The developer's window of live statistics (render counters, video and system
// memory, the reserved memory, a grid per worker-thread pool, the engine's log),
// drawn with Dear ImGui in a second window on a thread of its own, and the figures
// it shows. A process-wide singleton, never destroyed. Its log is the engine's
// default log sink: while the host has installed no sink, every log line is kept
// here, and the crash handler dumps it.
//
// The figures are written by worker threads (task pools, memory budgets, project
// storage, conversion) and read by the window's thread: the maps under one lock,
// the two counters atomically.
class VE_API Profiler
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

    // Closes an open window (waiting for its thread to end), then opens a new one on
    // a new thread. The window lives until the user closes it, the next Open or Close.
    void Open();
    // Asks the window to close and waits for its thread; nothing when none is open.
    // Not from the window's own thread.
    void Close();
    bool IsWindowOpen() const;

    void SetThreadState(uint32_t threadId, uint8_t state);
    // Stores the pool's threads under its name (replacing an earlier list) and enters
    // each thread as Waiting unless it is known already.
    void SetThreadPool(const std::string& name, const std::vector<uint32_t>& threadIds);

    // The bytes a memory budget has in use, and the budget's limit.
    void SetReservedRam(uint64_t bytes) { m_reservedRam.store(bytes, std::memory_order_relaxed); }
    void SetReservedCache(uint64_t bytes)
    {
        m_reservedCache.store(bytes, std::memory_order_relaxed);
    }
    uint64_t GetReservedRam() const { return m_reservedRam.load(std::memory_order_relaxed); }
    uint64_t GetReservedCache() const { return m_reservedCache.load(std::memory_order_relaxed); }

    // -1 when the thread was never recorded.
    int GetThreadState(uint32_t threadId) const;
    std::map<uint32_t, uint8_t> GetThreadStates() const;
    // In pool-name order.
    std::vector<ThreadPoolRecord> GetThreadPools() const;

    // The log. AddLog is a log sink (format and arguments); ClearLog empties the
    // text; SaveLog writes it, scrambled under the built-in log key, from offset 0 of
    // the file. The text is bounded: beyond 16 MiB the older half is dropped.
    static void AddLog(const char* format, va_list args);
    static void ClearLog();
    static void SaveLog(Qe::FileHandle& file, const std::string& path);
    static std::string GetLogText();
    // Makes AddLog the engine's default log sink (see SetDefaultLoggingFunc).
    static void InstallAsDefaultSink();
    // The built-in key of log dumps (64 printable characters); readers of the dumps
    // unscramble with it.
    static const char* GetLogKey();

    // The grid of a pool's buttons: this many per row.
    static int ButtonsPerRow(size_t threadCount);
    // The window's default layout, written in front of the user's saved layout.
    static std::string DefaultLayout();

private:
    Profiler() = default;

    mutable std::mutex m_mutex;
    std::map<uint32_t, uint8_t> m_threadStates;
    std::map<std::string, std::vector<uint32_t>> m_threadPools;
    std::atomic<uint64_t> m_reservedRam{0};
    std::atomic<uint64_t> m_reservedCache{0};

    mutable std::mutex m_windowMutex;
    std::shared_ptr<std::thread> m_windowThread;
    std::atomic<void*> m_window{nullptr};
    std::atomic<bool> m_closeRequested{false};

    friend class ProfilerWindowThread;
};
