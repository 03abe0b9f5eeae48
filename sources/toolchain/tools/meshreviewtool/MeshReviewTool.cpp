#include "toolchain/tools/meshreviewtool/MeshReviewTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/meshreviewtool/MeshReviewToolLogic.h"
#include "toolchain/tools/meshreviewtool/MeshReviewToolMenuHandler.h"
#include "toolchain/tools/meshreviewtool/MeshReviewToolScene.h"

void RegisterMeshReviewTool()
{
    ToolchainClassRegistry::Register<MeshReviewToolLogic>("MeshReviewToolLogic");
    ToolchainClassRegistry::Register<MeshReviewToolScene>("MeshReviewToolScene");
    ToolchainClassRegistry::Register<MeshReviewToolMenuHandler>("MeshReviewToolMenuHandler");
}
