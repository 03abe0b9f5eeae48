#pragma once
#include "common/VeApi.h"

#include <cstdint>

// Milliseconds of the high-resolution counter (counter x 1000 / frequency), read
// anew on every call; only differences between two readings mean anything.
VE_API int64_t GetMilliseconds();
// The same counter in microseconds (counter x 1000000 / frequency).
VE_API int64_t GetMicroseconds();
