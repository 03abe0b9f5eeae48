#include "toolchain/tools/pointtracertool/PointTracerTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/pointtracertool/PointTracerLogic.h"
#include "toolchain/tools/pointtracertool/PointTracerToolMenuHandler.h"
#include "toolchain/tools/pointtracertool/PointTracerToolScene.h"

void RegisterPointTracerTool()
{
    ToolchainClassRegistry::Register<PointTracerLogic>("PointTracerLogic");
    ToolchainClassRegistry::Register<PointTracerToolScene>("PointTracerToolScene");
    ToolchainClassRegistry::Register<PointTracerToolMenuHandler>("PointTracerToolMenuHandler");
}
