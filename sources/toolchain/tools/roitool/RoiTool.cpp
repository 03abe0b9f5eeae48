#include "toolchain/tools/roitool/RoiTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/roitool/RoiToolLogic.h"
#include "toolchain/tools/roitool/RoiToolMenuHandler.h"
#include "toolchain/tools/roitool/RoiToolScene.h"

void RegisterRoiTool()
{
    ToolchainClassRegistry::Register<RoiToolLogic>("RoiToolLogic");
    ToolchainClassRegistry::Register<RoiToolScene>("RoiToolScene");
    ToolchainClassRegistry::Register<RoiToolMenuHandler>("RoiToolMenuHandler");
}
