#include "toolchain/tools/dronedirectortool/DroneDirectorTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/dronedirectortool/DroneDirectorToolLogic.h"
#include "toolchain/tools/dronedirectortool/DroneDirectorToolMenuHandler.h"
#include "toolchain/tools/dronedirectortool/DroneDirectorToolScene.h"

void RegisterDroneDirectorTool()
{
    ToolchainClassRegistry::Register<DroneDirectorToolLogic>("DroneDirectorToolLogic");
    ToolchainClassRegistry::Register<DroneDirectorToolScene>("DroneDirectorToolScene");
    ToolchainClassRegistry::Register<DroneDirectorToolMenuHandler>("DroneDirectorToolMenuHandler");
}
