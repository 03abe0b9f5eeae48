#pragma once
#include "statesync/IStateProcessor.h"

#include <cstdint>
#include <vector>

namespace StateSync::Processors
{
// One state kind as the register files it: code, name and its processor.
struct Registration
{
    int32_t code;
    const char* name;
    IStateProcessor* processor;
};

// The 100 state kinds in registration order, which is the order of the names in the
// processor hash.
const std::vector<Registration>& Registrations();
} // namespace StateSync::Processors
