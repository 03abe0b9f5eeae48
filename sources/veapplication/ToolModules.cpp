#include "veapplication/ToolModules.h"

#include "toolchain/tools/coordinatetool/CoordinateTool.h"
#include "toolchain/tools/countingtool/CountingTool.h"
#include "toolchain/tools/swctool/SWCTool.h"

void RegisterToolModules()
{
    RegisterCoordinateTool();
    RegisterCountingTool();
    RegisterSWCTool();
}
