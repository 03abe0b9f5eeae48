#pragma once
#include "common/VeApi.h"

// Enters the point tracer tool's classes ("PointTracerLogic", "PointTracerToolMenuHandler",
// "PointTracerToolScene") into the tool chain's class registry; the application calls it
// before the tool document is read. Calling it again changes nothing.
VE_API void RegisterPointTracerTool();
