#pragma once
// Ours and a peer at equal threads: a measurement runs once with this whole process on one
// core and once on all the cores it was started with. The affinity is set for every thread
// the process has (a software renderer's, a pool's), threads started later take their
// starter's, and a peer's process (popen, system) takes the affinity of the thread that
// starts it, so both sides of a comparison run on the same cores.
//
// VE_BENCH_CORE names the one core (default: the last of the starting cores).
#include <cstdlib>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/types.h>
#include <vector>

// The cores this process may run on as it was started (read once, before any pinning).
inline const cpu_set_t& StartingCores()
{
    static const cpu_set_t cores = []
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            for (int c = 0; c < CPU_SETSIZE; ++c)
                CPU_SET(c, &set);
        return set;
    }();
    return cores;
}

// How many cores the calling thread may run on now: the threads a peer gets on all cores.
inline unsigned CurrentCoreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return unsigned(CPU_COUNT(&set));
}

inline cpu_set_t OneCore()
{
    const cpu_set_t& start = StartingCores();
    int chosen = -1;
    if (const char* named = std::getenv("VE_BENCH_CORE"); named && *named)
        chosen = std::atoi(named);
    if (chosen < 0 || chosen >= CPU_SETSIZE || !CPU_ISSET(chosen, &start))
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &start))
                chosen = c;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(chosen, &one);
    return one;
}

// Every thread of this process onto `cores`; false when one of them refused.
inline bool SetProcessCores(const cpu_set_t& cores)
{
    bool all = true;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    {
        const pid_t tid = pid_t(std::atoi(task.path().filename().c_str()));
        all = sched_setaffinity(tid, sizeof cores, &cores) == 0 && all;
    }
    return all && !error;
}

// The process on `cores` while it lives, back on the starting cores after.
class OnCores
{
public:
    explicit OnCores(const cpu_set_t& cores)
    {
        StartingCores();
        pinned = SetProcessCores(cores);
    }
    ~OnCores() { SetProcessCores(StartingCores()); }
    OnCores(const OnCores&) = delete;
    OnCores& operator=(const OnCores&) = delete;
    bool pinned = false;
};

// The two settings of a comparison at equal threads, by the name their figures carry.
struct CoreSetting
{
    std::string name;
    cpu_set_t cores;
};

inline std::vector<CoreSetting> EqualThreadSettings()
{
    return {{"one_core", OneCore()}, {"all_cores", StartingCores()}};
}
