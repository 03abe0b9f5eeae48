#pragma once
#include "common/VeApi.h"

#include <cstdint>

// How many errors (LogLevel::Error) the calling thread has logged so far. A caller that
// must know whether a callee failed, where the callee only logs its failures (readers
// that leave a plane they cannot decode black), compares it before and after the call.
VE_API uint64_t ErrorsLoggedOnThisThread();
