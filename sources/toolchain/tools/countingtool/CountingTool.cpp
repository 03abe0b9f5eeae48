#include "toolchain/tools/countingtool/CountingTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/countingtool/CountingToolLogic.h"
#include "toolchain/tools/countingtool/CountingToolMenuHandler.h"
#include "toolchain/tools/countingtool/CountingToolScene.h"

void RegisterCountingTool()
{
    ToolchainClassRegistry::Register<CountingToolLogic>("CountingToolLogic");
    ToolchainClassRegistry::Register<CountingToolScene>("CountingToolScene");
    ToolchainClassRegistry::Register<CountingToolMenuHandler>("CountingToolMenuHandler");
}
