#include "toolchain/tools/narratortool/NarratorTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/narratortool/NarratorToolLogic.h"
#include "toolchain/tools/narratortool/NarratorToolMenuHandler.h"

void RegisterNarratorTool()
{
    ToolchainClassRegistry::Register<NarratorToolLogic>("NarratorToolLogic");
    ToolchainClassRegistry::Register<NarratorToolMenuHandler>("NarratorToolMenuHandler");
}
