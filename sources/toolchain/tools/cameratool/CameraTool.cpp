#include "toolchain/tools/cameratool/CameraTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/cameratool/CameraToolLogic.h"
#include "toolchain/tools/cameratool/CameraToolMenuHandler.h"

void RegisterCameraTool()
{
    ToolchainClassRegistry::Register<CameraToolLogic>("CameraToolLogic");
    ToolchainClassRegistry::Register<CameraToolMenuHandler>("CameraToolMenuHandler");
}
