#include "toolchain/tools/locomotion/Locomotion.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/locomotion/SwipeControlComponent.h"
#include "toolchain/tools/locomotion/TeleportComponent.h"

void RegisterLocomotion()
{
    ToolchainClassRegistry::Register<SwipeControlComponent>("SwipeControlComponent");
    ToolchainClassRegistry::Register<TeleportComponent>("TeleportComponent");
}
