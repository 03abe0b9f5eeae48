#include "toolchain/tools/blockselectortool/BlockSelectorTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/blockselectortool/BlockSelectorToolLogic.h"
#include "toolchain/tools/blockselectortool/BlockSelectorToolMenuHandler.h"

void RegisterBlockSelectorTool()
{
    ToolchainClassRegistry::Register<BlockSelectorToolLogic>("BlockSelectorToolLogic");
    ToolchainClassRegistry::Register<BlockSelectorToolMenuHandler>("BlockSelectorToolMenuHandler");
}
