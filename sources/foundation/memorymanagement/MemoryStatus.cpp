#include "foundation/memorymanagement/MemoryStatus.h"

#include "platform/SystemMemory.h"

MemoryStatus GetMemoryStatus()
{
    MemoryStatus status;
    Platform::SystemMemoryInfo info;
    if (!Platform::QuerySystemMemory(info) || info.totalPhysical == 0)
    {
        return status;
    }
    const uint64_t available =
        info.availablePhysical < info.totalPhysical ? info.availablePhysical : info.totalPhysical;
    status.memoryLoad = (info.totalPhysical - available) * 100 / info.totalPhysical;
    status.totalPhysical = info.totalPhysical;
    status.availablePhysical = available;
    status.totalPageFile = info.totalPhysical + info.totalSwap;
    status.availablePageFile = available + info.availableSwap;
    status.totalVirtual = info.totalVirtual;
    status.availableVirtual = info.availableVirtual;
    status.availableExtendedVirtual = 0;
    return status;
}

uint64_t GetProcessMemoryUsage()
{
    return Platform::QueryProcessPrivateBytes();
}
