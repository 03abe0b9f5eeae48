#pragma once
#include "common/VeApi.h"

// Enters the classes of every tool module into the tool chain's class registry. The
// application calls it before the tool chain reads its document; hosts and fuzzing that
// build tools without the application call it too. A new tool module adds its registration
// here. Calling it again changes nothing.
VE_API void RegisterToolModules();
