#include "generated/support/LogSink.h"

#include "logging/Print.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// The installed sink, and which calls may still be inside the sink it replaced:
// each call counts itself under the generation it saw, and an installation waits
// for the calls of the generation it closes. Calls that start later count under the
// new generation, so heavy logging cannot hold an installation back for long.
std::atomic<LogSink*> g_sink{nullptr};
std::atomic<unsigned> g_generation{0};
std::atomic<int> g_callsInside[2] = {0, 0};
std::mutex g_installMutex;
// The thread is inside a Write: what it logs meanwhile is dropped, so a sink that
// logs (or a host that prints its own failure to a redirected stream) cannot loop.
thread_local bool t_inSink = false;
// The engine logs a message as several sink calls (level prefix, text, line feed). A host
// that keeps the prefix as state between calls loses messages of other threads, so the
// pieces of this thread wait here until the line is complete. Text that never gets its
// line feed is handed over once it grows this large.
thread_local std::string t_pending;
constexpr size_t kPendingLimit = 1 << 16;

std::string Format(const char* format, va_list args)
{
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (length < 0)
    {
        return {};
    }
    if (size_t(length) < sizeof(small))
    {
        return std::string(small, size_t(length));
    }
    std::vector<char> large(size_t(length) + 1);
    va_copy(copy, args);
    std::vsnprintf(large.data(), large.size(), format, copy);
    va_end(copy);
    return std::string(large.data(), size_t(length));
}

void ForwardToSink(const char* format, va_list args)
{
    if (t_inSink || !format)
    {
        return;
    }
    const unsigned generation = g_generation.load() & 1u;
    g_callsInside[generation].fetch_add(1);
    // Loaded after counting: an installation that did not see this call counted
    // stored its sink before, so the replaced one is never reached from here.
    if (LogSink* sink = g_sink.load())
    {
        t_pending += Format(format, args);
        if (t_pending.empty() || (t_pending.back() != '\n' && t_pending.size() < kPendingLimit))
        {
            g_callsInside[generation].fetch_sub(1);
            return;
        }
        const std::string text = std::move(t_pending);
        t_pending.clear();
        t_inSink = true;
        try
        {
            sink->Write(text);
        }
        catch (...)
        {
            // A failing host sink must not unwind through the engine's logging.
        }
        t_inSink = false;
    }
    g_callsInside[generation].fetch_sub(1);
}
} // namespace

LogSink::~LogSink() = default;

void InstallLogSink(LogSink* sink)
{
    if (t_inSink)
    {
        // From a Write on this thread, which counts as inside the sink: waiting here
        // would wait for ourselves.
        g_sink.store(sink);
        __atomic_store_n(&LoggingFunc, sink ? &ForwardToSink : nullptr, __ATOMIC_RELEASE);
        return;
    }
    std::lock_guard<std::mutex> lock(g_installMutex);
    g_sink.store(sink);
    __atomic_store_n(&LoggingFunc, sink ? &ForwardToSink : nullptr, __ATOMIC_RELEASE);
    const unsigned closed = g_generation.fetch_add(1) & 1u;
    while (g_callsInside[closed].load() != 0)
    {
        std::this_thread::yield();
    }
}
