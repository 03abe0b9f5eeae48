#include "toolchain/tools/swctool/SWCTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/swctool/SWCToolLogic.h"
#include "toolchain/tools/swctool/SWCToolMenuHandler.h"
#include "toolchain/tools/swctool/SWCToolScene.h"

void RegisterSWCTool()
{
    ToolchainClassRegistry::Register<SWCToolScene>("SWCToolScene");
    ToolchainClassRegistry::Register<SWCToolLogic>("SWCToolLogic");
    ToolchainClassRegistry::Register<SWCToolMenuHandler>("SWCToolMenuHandler");
}
