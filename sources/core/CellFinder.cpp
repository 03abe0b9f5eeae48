#include "core/CellFinder.h"

void CellFinder::Run(VoxelProject* /*project*/, Core* /*core*/, void* /*options*/,
                     int32_t /*channel*/, bool /*showResult*/)
{
}
