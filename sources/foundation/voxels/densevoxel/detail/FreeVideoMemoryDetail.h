#pragma once
#include <cstdint>
#include <functional>

namespace FreeVideoMemoryDetail
{
constexpr unsigned k_nvxCurrentAvailable = 0x9049;
constexpr unsigned k_atiTextureFreeMemory = 0x87FC;

// The vendor's figure through `getIntegers` (glGetIntegerv), or -1 when the driver has
// neither query. The ATI query writes four values (total free, largest block, and the
// same for auxiliary memory); the first is taken.
int64_t FromVendor(bool hasNvx, bool hasAti,
                   const std::function<void(unsigned, int*)>& getIntegers);

// The value "softwareVideoMemoryKB" ships with (DefaultVarConfig.xml).
constexpr int64_t k_shippedSoftwareBudgetKB = 1024 * 1024;

// The budget in KiB a software renderer streams within. Its textures live in the
// machine's memory, so at the shipped value the budget is a quarter of the physical
// memory (0: unknown), never less than the shipped value; any other value is the
// user's own choice and stands as set.
int64_t SoftwareBudgetKB(int64_t settingKB, uint64_t physicalBytes);

// The budget in KiB less the bytes held, never below 0.
int32_t FromBudget(int64_t budgetKB, uint64_t heldBytes);
} // namespace FreeVideoMemoryDetail
