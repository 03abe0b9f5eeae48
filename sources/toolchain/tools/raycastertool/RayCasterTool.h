#pragma once
#include "common/VeApi.h"

// Enters the ray caster tool's classes ("RayCasterToolLogic", "RayCasterToolMenuHandler")
// into the tool chain's class registry; the application calls it before the tool document is
// read. Calling it again changes nothing.
VE_API void RegisterRayCasterTool();
