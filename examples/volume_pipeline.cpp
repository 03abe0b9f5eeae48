// Builds a volume in memory and reports what the engine did with it.
#include "logging/Print.h"

#include <cstdarg>
#include <cstdio>

static void ConsoleSink(const char* format, va_list args)
{
    std::vfprintf(stdout, format, args);
}

int main()
{
    LoggingFunc = &ConsoleSink;
    Print(0, "Veltrin example: nothing to convert yet.");
    return 0;
}
