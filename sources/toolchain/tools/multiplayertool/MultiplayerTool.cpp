#include "toolchain/tools/multiplayertool/MultiplayerTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/multiplayertool/MultiplayerToolLogic.h"
#include "toolchain/tools/multiplayertool/MultiplayerToolMenuHandler.h"

void RegisterMultiplayerTool()
{
    ToolchainClassRegistry::Register<MultiplayerToolLogic>("MultiplayerToolLogic");
    ToolchainClassRegistry::Register<MultiplayerToolMenuHandler>("MultiplayerToolMenuHandler");
}
