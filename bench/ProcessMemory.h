#pragma once
// Header-only: this process's memory as the benchmarks that watch it read it.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

// A memory figure of this process in bytes from /proc/self/status: "VmHWM:" the peak
// resident size, "VmRSS:" the current; 0 where it is missing.
inline uint64_t StatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::strtoull(line.c_str() + field.size(), nullptr, 10) << 10;
    return 0;
}

inline uint64_t ResidentBytes()
{
    return StatusBytes("VmRSS:");
}

inline uint64_t PeakResidentBytes()
{
    return StatusBytes("VmHWM:");
}

// The resident pages of /proc/self/statm, in bytes.
inline uint64_t StatmResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t pages = 0;
    uint64_t resident = 0;
    statm >> pages >> resident;
    return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

inline double ResidentMiB()
{
    return double(StatmResidentBytes()) / (1024.0 * 1024.0);
}
