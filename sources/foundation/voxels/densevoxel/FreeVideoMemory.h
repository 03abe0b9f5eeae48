#pragma once
#include "common/VeApi.h"

#include <cstdint>

// Free video memory in KiB for the context current on this thread: the driver's own
// figure where it offers one (GL_NVX_gpu_memory_info, GL_ATI_meminfo), else the budget of
// the setting "softwareVideoMemoryKB" less what the voxel textures hold, so that a
// software renderer streams as deterministically as a GPU with that much memory.
VE_API int32_t QueryFreeVideoMemoryKB();
