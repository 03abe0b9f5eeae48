#include "veapplication/ToolModules.h"

#include "toolchain/tools/coordinatetool/CoordinateTool.h"

void RegisterToolModules()
{
    RegisterCoordinateTool();
}
