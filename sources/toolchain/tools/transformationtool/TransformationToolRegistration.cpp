#include "toolchain/tools/transformationtool/TransformationToolRegistration.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/transformationtool/TransformationTool.h"
#include "toolchain/tools/transformationtool/TransformationToolMenuHandler.h"
#include "toolchain/tools/transformationtool/TransformationToolScene.h"

void RegisterTransformationTool()
{
    ToolchainClassRegistry::Register<TransformationTool>("TransformationTool");
    ToolchainClassRegistry::Register<TransformationToolMenuHandler>(
        "TransformationToolMenuHandler");
    ToolchainClassRegistry::Register<TransformationToolScene>("TransformationToolScene");
}
