#include "toolchain/tools/oniontrackertool/OnionTrackerTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolLogic.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolMenuHandler.h"
#include "toolchain/tools/oniontrackertool/OnionTrackerToolScene.h"

void RegisterOnionTrackerTool()
{
    ToolchainClassRegistry::Register<OnionTrackerToolLogic>("OnionTrackerToolLogic");
    ToolchainClassRegistry::Register<OnionTrackerToolScene>("OnionTrackerToolScene");
    ToolchainClassRegistry::Register<OnionTrackerToolMenuHandler>("OnionTrackerToolMenuHandler");
}
