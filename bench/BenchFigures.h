#pragma once
// What every benchmark measures and prints beside its peers: wall-clock seconds since a
// moment, and result lines of the form "name: value unit" that the peer runners read.
#include <chrono>
#include <cstdio>

inline double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

inline void Print(const char* name, double value, const char* unit)
{
    std::printf("%s: %.4g %s\n", name, value, unit);
}
