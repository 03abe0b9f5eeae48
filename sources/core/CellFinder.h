#pragma once
#include "common/VeApi.h"

#include <cstdint>

class Core;
class VoxelProject;

// The machine-learning cell finder's entry. This build has no cell finder: Run returns at
// once, leaving the project as it is.
class VE_API CellFinder
{
public:
    // Main thread: the channel (zero-based) of project, marked on its mask.
    static void Run(VoxelProject* project, Core* core, void* options, int32_t channel,
                    bool showResult);
};
