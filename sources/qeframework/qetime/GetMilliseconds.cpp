#include "qeframework/qetime/GetMilliseconds.h"

#include "platform/HighResolutionClock.h"

namespace
{
int64_t CounterIn(int64_t unitsPerSecond)
{
    const int64_t counter = Platform::PerformanceCounter();
    const int64_t frequency = Platform::PerformanceFrequency();
    // Split to keep counter x units from overflowing on long uptimes.
    return (counter / frequency) * unitsPerSecond +
           (counter % frequency) * unitsPerSecond / frequency;
}
} // namespace

int64_t GetMilliseconds()
{
    return CounterIn(1000);
}

int64_t GetMicroseconds()
{
    return CounterIn(1000000);
}
