#include "veapplication/ToolModules.h"

#include "toolchain/tools/coordinatetool/CoordinateTool.h"
#include "toolchain/tools/countingtool/CountingTool.h"

void RegisterToolModules()
{
    RegisterCoordinateTool();
    RegisterCountingTool();
}
