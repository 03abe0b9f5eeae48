#pragma once
#include "common/VeApi.h"

namespace Qe
{
// The next number of the process-wide counter that numbers event types (and the
// framework's other per-type records) in the order of their first use, from 0.
VE_API int NextEventTypeId();

// The number of type T: taken from the counter the first time anyone asks (a
// thread-safe one-time initialisation), the same for the rest of the process. The
// numbers depend on the order of first use and are never stored.
template <typename T> int EventTypeId()
{
    static const int id = NextEventTypeId();
    return id;
}
} // namespace Qe
