#include "toolchain/tools/decoratortool/DecoratorTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/decoratortool/DecoratorToolLogic.h"
#include "toolchain/tools/decoratortool/DecoratorToolMenuHandler.h"
#include "toolchain/tools/decoratortool/DecoratorToolScene.h"

void RegisterDecoratorTool()
{
    ToolchainClassRegistry::Register<DecoratorToolLogic>("DecoratorToolLogic");
    ToolchainClassRegistry::Register<DecoratorToolScene>("DecoratorToolScene");
    ToolchainClassRegistry::Register<DecoratorToolMenuHandler>("DecoratorToolMenuHandler");
}
