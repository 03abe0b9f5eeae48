#include "toolchain/tools/drawingtool/DrawingTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/drawingtool/DrawingToolLogic.h"
#include "toolchain/tools/drawingtool/DrawingToolMenuHandler.h"

void RegisterDrawingTool()
{
    ToolchainClassRegistry::Register<DrawingToolLogic>("DrawingToolLogic");
    ToolchainClassRegistry::Register<DrawingToolMenuHandler>("DrawingToolMenuHandler");
}
