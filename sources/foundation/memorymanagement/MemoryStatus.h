#pragma once
#include "common/VeApi.h"
#include <cstdint>

// A snapshot of the machine's memory, from which budgets are sized and with which
// bulk writers throttle themselves. The page-file figures are the commit limit
// and what is left of it: physical memory plus swap.
struct MemoryStatus
{
    uint64_t memoryLoad = 0; // percent of physical memory in use, 0 to 100
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalPageFile = 0;
    uint64_t availablePageFile = 0;
    uint64_t totalVirtual = 0;
    uint64_t availableVirtual = 0;
    uint64_t availableExtendedVirtual = 0;
};

// All zeros when the system does not answer (a load of 0 throttles nothing).
VE_API MemoryStatus GetMemoryStatus();

// The private bytes of this process; 0 when unknown.
VE_API uint64_t GetProcessMemoryUsage();
