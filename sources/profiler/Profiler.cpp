#include "profiler/Profiler.h"

#include <sys/syscall.h>
#include <unistd.h>

Profiler& Profiler::Instance()
{
    static Profiler instance;
    return instance;
}

uint32_t Profiler::CurrentThreadId()
{
    return uint32_t(::syscall(SYS_gettid));
}

void Profiler::SetThreadState(uint32_t threadId, uint8_t state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadStates[threadId] = state;
}

void Profiler::RegisterThreadPool(const std::string& name, const std::vector<uint32_t>& threadIds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadPools.push_back({name, threadIds});
    for (uint32_t id : threadIds)
    {
        m_threadStates[id] = Waiting;
    }
}

int Profiler::GetThreadState(uint32_t threadId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_threadStates.find(threadId);
    return it == m_threadStates.end() ? -1 : int(it->second);
}

std::map<uint32_t, uint8_t> Profiler::GetThreadStates() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threadStates;
}

std::vector<Profiler::ThreadPoolRecord> Profiler::GetThreadPools() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_threadPools;
}
