#include "toolchain/tools/coordinatetool/CoordinateTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/coordinatetool/CoordinateReaderScene.h"
#include "toolchain/tools/coordinatetool/CoordinateToolMenuHandler.h"

void RegisterCoordinateTool()
{
    ToolchainClassRegistry::Register<CoordinateReaderScene>("CoordinateReaderScene");
    ToolchainClassRegistry::Register<CoordinateToolMenuHandler>("CoordinateToolMenuHandler");
}
