#include "veapplication/ToolModules.h"

#include "toolchain/tools/coordinatetool/CoordinateTool.h"
#include "toolchain/tools/countingtool/CountingTool.h"
#include "toolchain/tools/locomotion/Locomotion.h"
#include "toolchain/tools/transformationtool/TransformationToolRegistration.h"

void RegisterToolModules()
{
    RegisterCoordinateTool();
    RegisterCountingTool();
    RegisterTransformationTool();
    RegisterLocomotion();
}
