#pragma once
#include "common/VeApi.h"

// A run of automatic counting that a volume project starts and polls every frame.
class VE_API AutoCounter
{
public:
    virtual ~AutoCounter() = default;
    // Counts the project's region: in the synchronous mode every tile before it returns,
    // in the asynchronous mode it queues the tiles and returns.
    virtual void Run() = 0;
    // 0 to 1; exactly 1 once the run has ended, whatever it found (also when it had
    // nothing to count or could not count).
    virtual float GetProgress() = 0;
};
