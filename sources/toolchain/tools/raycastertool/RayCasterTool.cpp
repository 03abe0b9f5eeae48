#include "toolchain/tools/raycastertool/RayCasterTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/raycastertool/RayCasterToolLogic.h"
#include "toolchain/tools/raycastertool/RayCasterToolMenuHandler.h"

void RegisterRayCasterTool()
{
    ToolchainClassRegistry::Register<RayCasterToolLogic>("RayCasterToolLogic");
    ToolchainClassRegistry::Register<RayCasterToolMenuHandler>("RayCasterToolMenuHandler");
}
