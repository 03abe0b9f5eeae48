#pragma once
#include <cstdint>

// The machine's monotonic high-resolution counter, in ticks of PerformanceFrequency() per second.
namespace Platform
{
int64_t PerformanceCounter();
int64_t PerformanceFrequency();
} // namespace Platform
