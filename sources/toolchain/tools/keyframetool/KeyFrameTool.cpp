#include "toolchain/tools/keyframetool/KeyFrameTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/keyframetool/KeyFrameToolLogic.h"
#include "toolchain/tools/keyframetool/KeyFrameToolMenuHandler.h"
#include "toolchain/tools/keyframetool/KeyFrameToolScene.h"

void RegisterKeyFrameTool()
{
    ToolchainClassRegistry::Register<KeyFrameToolLogic>("KeyFrameToolLogic");
    ToolchainClassRegistry::Register<KeyFrameToolScene>("KeyFrameToolScene");
    ToolchainClassRegistry::Register<KeyFrameToolMenuHandler>("KeyFrameToolMenuHandler");
}
