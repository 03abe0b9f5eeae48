#include "foundation/voxels/densevoxel/FreeVideoMemory.h"

#include "configsettings/ConfigManager.h"
#include "foundation/voxels/densevoxel/VoxelTexture3D.h"
#include "foundation/voxels/densevoxel/detail/FreeVideoMemoryDetail.h"
#include "platform/SystemMemory.h"
#include "qeframework/qegl/GLChecks.h"
#include "qeframework/qegl/OpenGL.h"

#include <algorithm>
#include <climits>

namespace FreeVideoMemoryDetail
{
int64_t FromVendor(bool hasNvx, bool hasAti, const std::function<void(unsigned, int*)>& getIntegers)
{
    if (hasNvx)
    {
        int kb = 0;
        getIntegers(k_nvxCurrentAvailable, &kb);
        return kb;
    }
    if (hasAti)
    {
        int values[4] = {0, 0, 0, 0};
        getIntegers(k_atiTextureFreeMemory, values);
        return values[0];
    }
    return -1;
}

int64_t SoftwareBudgetKB(int64_t settingKB, uint64_t physicalBytes)
{
    if (settingKB != k_shippedSoftwareBudgetKB)
        return settingKB;
    return std::max<int64_t>(k_shippedSoftwareBudgetKB, int64_t(physicalBytes / 4 / 1024));
}

int32_t FromBudget(int64_t budgetKB, uint64_t heldBytes)
{
    const int64_t heldKB = int64_t(std::min<uint64_t>(heldBytes / 1024, uint64_t(INT64_MAX / 2)));
    return int32_t(std::clamp<int64_t>(budgetKB - heldKB, 0, INT32_MAX));
}
} // namespace FreeVideoMemoryDetail

int32_t QueryFreeVideoMemoryKB()
{
    auto& gl = OpenGL::Get();
    const int64_t vendor = FreeVideoMemoryDetail::FromVendor(
        CheckExtension("GL_NVX_gpu_memory_info"), CheckExtension("GL_ATI_meminfo"),
        [&gl](unsigned name, int* values) { gl.GetIntegerv(GLenum(name), values); });
    if (vendor >= 0)
        return int32_t(std::min<int64_t>(vendor, INT32_MAX));
    return FreeVideoMemoryDetail::FromBudget(SoftwareVideoMemoryBudgetKB(),
                                             VoxelTexture3D::GetTotalHeldBytes());
}

int64_t SoftwareVideoMemoryBudgetKB()
{
    // The machine's memory does not change while the engine runs, and the eviction loop
    // asks for the budget often.
    static const uint64_t physicalBytes = []
    {
        Platform::SystemMemoryInfo memory;
        Platform::QuerySystemMemory(memory);
        return memory.totalPhysical;
    }();
    return FreeVideoMemoryDetail::SoftwareBudgetKB(
        ConfigManager::GetIntVariable("softwareVideoMemoryKB"), physicalBytes);
}
