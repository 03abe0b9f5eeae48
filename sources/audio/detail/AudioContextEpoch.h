#pragma once
#include <cstdint>

namespace AudioDetail
{
// Counts the output contexts the selectors have let go. A source made before the count
// changed belongs to a context that is gone (OpenAL freed its sources with it), so it
// must not delete its names in whichever context is current now.
uint64_t ContextEpoch();
void AdvanceContextEpoch();
} // namespace AudioDetail
