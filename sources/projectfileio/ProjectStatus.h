#pragma once

namespace ProjectIO
{
// Where a project's storage stands. Blocks can be read while open, converting or
// after a conversion finished.
enum ProjectStatus
{
    PS_CLOSED = 0,          // no container: unopened handle, failed open or closed
    PS_OPEN = 1,            // an opened container
    PS_CREATED = 2,         // created, not yet initialised for a conversion
    PS_CONVERTING = 3,      // between Init and FinilizeConversion
    PS_CONVERSION_DONE = 4, // the conversion finished; the project stays open
};
} // namespace ProjectIO
