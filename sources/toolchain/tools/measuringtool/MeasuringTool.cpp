#include "toolchain/tools/measuringtool/MeasuringTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/measuringtool/MeasuringToolLogic.h"
#include "toolchain/tools/measuringtool/MeasuringToolMenuHandler.h"
#include "toolchain/tools/measuringtool/MeasuringToolScene.h"

void RegisterMeasuringTool()
{
    ToolchainClassRegistry::Register<MeasuringToolLogic>("MeasuringToolLogic");
    ToolchainClassRegistry::Register<MeasuringToolScene>("MeasuringToolScene");
    ToolchainClassRegistry::Register<MeasuringToolMenuHandler>("MeasuringToolMenuHandler");
}
