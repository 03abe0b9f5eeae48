#include "toolchain/tools/meshselectortool/MeshSelectorTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/meshselectortool/MeshMover.h"
#include "toolchain/tools/meshselectortool/MeshSelectorToolLogic.h"
#include "toolchain/tools/meshselectortool/MeshSelectorToolMenuHandler.h"

void RegisterMeshSelectorTool()
{
    ToolchainClassRegistry::Register<MeshSelectorToolLogic>("MeshSelectorToolLogic");
    ToolchainClassRegistry::Register<MeshMover>("MeshMover");
    ToolchainClassRegistry::Register<MeshSelectorToolMenuHandler>("MeshSelectorToolMenuHandler");
}
