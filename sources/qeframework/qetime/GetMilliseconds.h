#pragma once
#include <cstdint>

// Milliseconds of the high-resolution counter (counter x 1000 / frequency), read
// anew on every call; only differences between two readings mean anything.
int64_t GetMilliseconds();
