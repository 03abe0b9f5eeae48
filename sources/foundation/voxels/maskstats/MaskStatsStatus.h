#pragma once
#include <cstdint>

// Where a mask statistics run stands. Values are fixed: hosts compare them.
enum class MaskStatsStatus : int32_t
{
    NotStarted = 0,
    Calculating = 1,
    Finished = 2,
    Stopped = 3,
};
