#include "qeframework/qetime/GetMilliseconds.h"

#include "platform/HighResolutionClock.h"

int64_t GetMilliseconds()
{
    const int64_t counter = Platform::PerformanceCounter();
    const int64_t frequency = Platform::PerformanceFrequency();
    // Split to keep counter x 1000 from overflowing on long uptimes.
    return (counter / frequency) * 1000 + (counter % frequency) * 1000 / frequency;
}
