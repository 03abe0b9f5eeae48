#include "toolchain/tools/labeltool/LabelTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/labeltool/LabelToolLogic.h"
#include "toolchain/tools/labeltool/LabelToolMenuHandler.h"

void RegisterLabelTool()
{
    ToolchainClassRegistry::Register<LabelToolLogic>("LabelToolLogic");
    ToolchainClassRegistry::Register<LabelToolMenuHandler>("LabelToolMenuHandler");
}
