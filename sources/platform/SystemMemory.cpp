#include "platform/SystemMemory.h"

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

namespace Platform
{
namespace
{
// Reads "Key:   123 kB" lines of a /proc file; returns bytes or 0.
uint64_t ReadProcKiB(const char* path, const char* key)
{
    FILE* f = std::fopen(path, "r");
    if (!f)
    {
        return 0;
    }
    char line[256];
    uint64_t value = 0;
    const size_t keyLen = std::strlen(key);
    while (std::fgets(line, sizeof(line), f))
    {
        if (std::strncmp(line, key, keyLen) == 0 && line[keyLen] == ':')
        {
            unsigned long long kib = 0;
            if (std::sscanf(line + keyLen + 1, "%llu", &kib) == 1)
            {
                value = uint64_t(kib) * 1024;
            }
            break;
        }
    }
    std::fclose(f);
    return value;
}
} // namespace

bool QuerySystemMemory(SystemMemoryInfo& info)
{
    info = SystemMemoryInfo{};
    info.totalPhysical = ReadProcKiB("/proc/meminfo", "MemTotal");
    if (info.totalPhysical == 0)
    {
        return false;
    }
    info.availablePhysical = ReadProcKiB("/proc/meminfo", "MemAvailable");
    info.totalSwap = ReadProcKiB("/proc/meminfo", "SwapTotal");
    info.availableSwap = ReadProcKiB("/proc/meminfo", "SwapFree");

    // The address space a process may use: its limit when one is set, else the
    // 47-bit user space of x86-64.
    uint64_t addressSpace = uint64_t(1) << 47;
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
    {
        addressSpace = lim.rlim_cur;
    }
    const uint64_t used = ReadProcKiB("/proc/self/status", "VmSize");
    info.totalVirtual = addressSpace;
    info.availableVirtual = used < addressSpace ? addressSpace - used : 0;
    return true;
}

uint64_t QueryProcessPrivateBytes()
{
    // Resident anonymous memory plus what of it was swapped out.
    return ReadProcKiB("/proc/self/status", "RssAnon") + ReadProcKiB("/proc/self/status", "VmSwap");
}
} // namespace Platform
