#include "veapplication/ToolModules.h"

#include "toolchain/tools/coordinatetool/CoordinateTool.h"
#include "toolchain/tools/countingtool/CountingTool.h"
#include "toolchain/tools/roitool/RoiTool.h"

void RegisterToolModules()
{
    RegisterCoordinateTool();
    RegisterCountingTool();
    RegisterRoiTool();
}
