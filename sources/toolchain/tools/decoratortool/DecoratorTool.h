#pragma once
#include "common/VeApi.h"

// Enters the decorator tool's classes ("DecoratorToolLogic", "DecoratorToolScene",
// "DecoratorToolMenuHandler") into the tool chain's class registry; the application calls it
// before the tool document is read. Calling it again changes nothing.
VE_API void RegisterDecoratorTool();
