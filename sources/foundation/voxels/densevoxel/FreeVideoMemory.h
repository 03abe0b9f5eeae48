#pragma once
#include "common/VeApi.h"

#include <cstdint>

// Free video memory in KiB for the context current on this thread: the driver's own
// figure where it offers one (GL_NVX_gpu_memory_info, GL_ATI_meminfo), else the software
// budget less what the voxel textures hold, so that a software renderer streams as
// deterministically as a GPU with that much memory.
VE_API int32_t QueryFreeVideoMemoryKB();

// The software budget in KiB: the setting "softwareVideoMemoryKB" where the user changed
// it, else a quarter of the machine's physical memory and at least the shipped value, as
// a GPU's memory is what its driver reports.
VE_API int64_t SoftwareVideoMemoryBudgetKB();
