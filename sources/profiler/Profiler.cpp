#include "profiler/Profiler.h"

#include "logging/Print.h"
#include "profiler/ProfilerLog.h"
#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/zip/Scramble.h"

#include <cmath>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Any fixed text of 64 printable characters serves; the reader of log dumps
// (tools/logdump) takes it from here.
const char kLogKey[] = "Tq7ZpR2mVx9LwC4nHf8KsB3dJy6GuE1aMo5XiN0vQk7WrP2tYb9FcL4hDg8SjA3e";
static_assert(sizeof(kLogKey) == 65, "the log key has 64 characters");
} // namespace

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

void Profiler::SetThreadPool(const std::string& name, const std::vector<uint32_t>& threadIds)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_threadPools[name] = threadIds;
    for (uint32_t id : threadIds)
        m_threadStates.emplace(id, Waiting);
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
    std::vector<ThreadPoolRecord> pools;
    for (const auto& pool : m_threadPools)
        pools.push_back({pool.first, pool.second});
    return pools;
}

bool Profiler::IsWindowOpen() const
{
    return m_window.load() != nullptr;
}

void Profiler::AddLog(const char* format, va_list args)
{
    ProfilerLog::Instance().Add(format, args);
}

void Profiler::ClearLog()
{
    ProfilerLog::Instance().Clear();
}

std::string Profiler::GetLogText()
{
    return ProfilerLog::Instance().GetText();
}

void Profiler::SaveLog(Qe::FileHandle& file, const std::string& /*path*/)
{
    std::string text = ProfilerLog::Instance().GetText();
    Qe::Scramble(text.data(), text.size(), kLogKey);
    file.Seek(0);
    if (!text.empty())
        file.Write(text.data(), text.size());
}

void Profiler::InstallAsDefaultSink()
{
    SetDefaultLoggingFunc(&Profiler::AddLog);
}

const char* Profiler::GetLogKey()
{
    return kLogKey;
}

int Profiler::ButtonsPerRow(size_t threadCount)
{
    return std::max(1, int(std::sqrt(double(threadCount))));
}

std::string Profiler::DefaultLayout()
{
    struct Window
    {
        const char* name;
        const char* pos;
        const char* size;
    };
    static const Window kWindows[] = {
        {"Debug##Default", "60,60", "400,400"},
        {"Stats", "25,34", "650,227"},
        {"Graphs", "699,35", "1084,803"},
        {"Threadpool LZ4 Compression ", "27,278", "297,298"},
        {"Threadpool Project IO ", "343,277", "183,96"},
        {"Threadpool ConversionDriver ", "25,594", "300,298"},
    };
    std::string text = "\n";
    for (const Window& w : kWindows)
    {
        text += std::string("[Window][") + w.name + "]\n";
        text += std::string("Pos=") + w.pos + "\n";
        text += std::string("Size=") + w.size + "\n";
        text += "Collapsed=0\n\n";
    }
    return text;
}
