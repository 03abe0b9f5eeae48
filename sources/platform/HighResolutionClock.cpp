#include "platform/HighResolutionClock.h"

#include <time.h>

namespace Platform
{
int64_t PerformanceCounter()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t PerformanceFrequency()
{
    return 1000000000LL;
}
} // namespace Platform
