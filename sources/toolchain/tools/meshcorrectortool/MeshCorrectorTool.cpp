#include "toolchain/tools/meshcorrectortool/MeshCorrectorTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolLogic.h"
#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolMenuHandler.h"
#include "toolchain/tools/meshcorrectortool/MeshCorrectorToolScene.h"

void RegisterMeshCorrectorTool()
{
    ToolchainClassRegistry::Register<MeshCorrectorToolLogic>("MeshCorrectorToolLogic");
    ToolchainClassRegistry::Register<MeshCorrectorToolScene>("MeshCorrectorToolScene");
    ToolchainClassRegistry::Register<MeshCorrectorToolMenuHandler>("MeshCorrectorToolMenuHandler");
}
