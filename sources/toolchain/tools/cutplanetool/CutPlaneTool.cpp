#include "toolchain/tools/cutplanetool/CutPlaneTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/cutplanetool/CutPlane.h"
#include "toolchain/tools/cutplanetool/CutPlaneToolMenuHandler.h"
#include "toolchain/tools/cutplanetool/CutPlaneToolScene.h"

void RegisterCutPlaneTool()
{
    ToolchainClassRegistry::Register<CutPlane>("CutPlane");
    ToolchainClassRegistry::Register<CutPlaneToolScene>("CutPlaneToolScene");
    ToolchainClassRegistry::Register<CutPlaneToolMenuHandler>("CutPlaneToolMenuHandler");
}
