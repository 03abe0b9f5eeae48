#pragma once
#include "logging/Print.h"

#include <cstdint>

// Stand-in until mask proof-reading is built: the volume renderer creates it and reports
// merge and delete picks to it; there is never a running session.
class MaskProofLogger
{
public:
    bool HasSession() const { return false; }
    void LogMerge(uint16_t /*kept*/, uint16_t /*merged*/)
    {
        Print(LogLevel::Info, "Could not log MERGE; no session is currently running.");
    }
    void LogDelete(uint16_t /*id*/)
    {
        Print(LogLevel::Info, "Could not log DELETE; no session is currently running.");
    }
};
