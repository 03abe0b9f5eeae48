#pragma once
#include "common/VeApi.h"

// Enters the region-of-interest tool's classes ("RoiToolLogic", "RoiToolScene",
// "RoiToolMenuHandler") into the tool chain's class registry; the application calls it before
// the tool document is read. Calling it again changes nothing.
VE_API void RegisterRoiTool();
