#include "toolchain/tools/multivariatetool/MultivariateDataTool.h"

#include "toolchain/ToolchainClassRegistry.h"
#include "toolchain/tools/multivariatetool/MultivariateDataToolLogic.h"
#include "toolchain/tools/multivariatetool/MultivariateDataToolMenuHandler.h"

void RegisterMultivariateDataTool()
{
    ToolchainClassRegistry::Register<MultivariateDataToolLogic>("MultivariateDataToolLogic");
    ToolchainClassRegistry::Register<MultivariateDataToolMenuHandler>(
        "MultivariateDataToolMenuHandler");
}
