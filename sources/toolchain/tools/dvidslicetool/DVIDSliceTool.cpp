#include "toolchain/tools/dvidslicetool/DVIDSliceTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/dvidslicetool/DVIDSliceToolLogic.h"
#include "toolchain/tools/dvidslicetool/DVIDSliceToolMenuHandler.h"
#include "toolchain/tools/dvidslicetool/DVIDSliceToolScene.h"

void RegisterDVIDSliceTool()
{
    ToolchainClassRegistry::Register<DVIDSliceToolLogic>("DVIDSliceToolLogic");
    ToolchainClassRegistry::Register<DVIDSliceToolScene>("DVIDSliceToolScene");
    ToolchainClassRegistry::Register<DVIDSliceToolMenuHandler>("DVIDSliceToolMenuHandler");
}
