#pragma once
#include <cstdint>

// What the operating system says about physical, swap and address-space memory,
// and how much private memory this process has committed.
namespace Platform
{
struct SystemMemoryInfo
{
    uint64_t totalPhysical = 0;
    uint64_t availablePhysical = 0;
    uint64_t totalSwap = 0;
    uint64_t availableSwap = 0;
    uint64_t totalVirtual = 0;
    uint64_t availableVirtual = 0;
};

// False (and zeros) when the system does not answer.
bool QuerySystemMemory(SystemMemoryInfo& info);

// Private (anonymous, committed) bytes of this process; 0 when unknown.
uint64_t QueryProcessPrivateBytes();
} // namespace Platform
