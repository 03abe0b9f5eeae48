#pragma once
#include "common/VeApi.h"

// Enters the multivariate data tool's classes ("MultivariateDataToolLogic",
// "MultivariateDataToolMenuHandler") into the tool chain's class registry; the application
// calls it before the tool document is read. Calling it again changes nothing.
VE_API void RegisterMultivariateDataTool();
