#include "logging/Print.h"
#include "logging/ThreadErrorCount.h"

#include <cstdio>

LoggingFuncType LoggingFunc = nullptr;

namespace
{
LoggingFuncType g_defaultSink = nullptr;
thread_local uint64_t t_errorsLogged = 0;
} // namespace

uint64_t ErrorsLoggedOnThisThread()
{
    return t_errorsLogged;
}

void SetDefaultLoggingFunc(LoggingFuncType sink)
{
    __atomic_store_n(&g_defaultSink, sink, __ATOMIC_RELEASE);
}

LoggingFuncType GetDefaultLoggingFunc()
{
    return __atomic_load_n(&g_defaultSink, __ATOMIC_ACQUIRE);
}

namespace
{
// The prefix goes to the sink as a format of its own, as hosts expect.
void PrintPrefix(int level)
{
    switch (level)
    {
    case 0:
        PrintFunc("I: ");
        break;
    case 1:
        PrintFunc("W: ");
        break;
    case 2:
        PrintFunc("E: ");
        break;
    case 3:
        PrintFunc("GL: ");
        break;
    case 4:
        PrintFunc("P: ");
        break;
    default:
        break;
    }
}

void Sink(const char* format, va_list args)
{
    // Read once: the host may clear the sink from another thread meanwhile.
    LoggingFuncType sink = __atomic_load_n(&LoggingFunc, __ATOMIC_ACQUIRE);
    if (!sink)
        sink = __atomic_load_n(&g_defaultSink, __ATOMIC_ACQUIRE);
    if (sink)
    {
        va_list copy;
        va_copy(copy, args);
        sink(format, copy);
        va_end(copy);
    }
}
} // namespace

void PrintFuncV(const char* format, va_list args)
{
    Sink(format, args);
}

void PrintFunc(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Sink(format, args);
    va_end(args);
}

void PrintFuncConsoleV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    std::vfprintf(stdout, format, copy);
    va_end(copy);
    std::fflush(stdout);
    Sink(format, args);
}

void PrintFuncConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintFuncConsoleV(format, args);
    va_end(args);
}

void PrintV(int level, const char* format, va_list args)
{
    if (level == LogLevel::Error)
    {
        ++t_errorsLogged;
    }
    PrintPrefix(level);
    if (level == 4)
    {
        va_list copy;
        va_copy(copy, args);
        std::vfprintf(stdout, format, copy);
        va_end(copy);
        Sink(format, args);
        PrintFuncConsole("\n");
        return;
    }
    Sink(format, args);
    PrintFunc("\n");
}

void Print(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(level, format, args);
    va_end(args);
}
