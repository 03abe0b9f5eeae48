#include "toolchain/tools/exercisecreatortool/ExerciseCreatorTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/exercisecreatortool/ExerciseCreatorToolLogic.h"
#include "toolchain/tools/exercisecreatortool/ExerciseCreatorToolMenuHandler.h"

void RegisterExerciseCreatorTool()
{
    ToolchainClassRegistry::Register<ExerciseCreatorToolLogic>("ExerciseCreatorToolLogic");
    ToolchainClassRegistry::Register<ExerciseCreatorToolMenuHandler>(
        "ExerciseCreatorToolMenuHandler");
}
