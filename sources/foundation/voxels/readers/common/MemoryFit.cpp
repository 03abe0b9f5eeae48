#include "foundation/voxels/readers/common/MemoryFit.h"

#include "platform/SystemMemory.h"

namespace ReaderCommon
{
uint64_t MemoryLimit()
{
    // The machine's memory does not change while it runs.
    static const uint64_t limit = []
    {
        Platform::SystemMemoryInfo info;
        if (Platform::QuerySystemMemory(info) && info.totalPhysical != 0)
        {
            return info.totalPhysical;
        }
        return uint64_t(64) << 30;
    }();
    return limit;
}

bool FitsInMemory(uint64_t bytes)
{
    return bytes <= MemoryLimit();
}
} // namespace ReaderCommon
