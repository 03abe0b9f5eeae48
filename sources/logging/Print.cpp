#include "logging/Print.h"
#include "logging/SourcePath.h"
#include "logging/ThreadErrorCount.h"

#include <cstdio>
#include <cstring>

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

const char* SourcePathInTree(const char* file)
{
    if (!file)
    {
        return file;
    }
    for (;;)
    {
        if (std::strncmp(file, "../", 3) == 0)
        {
            file += 3;
        }
        else if (std::strncmp(file, "./", 2) == 0)
        {
            file += 2;
        }
        else
        {
            return file;
        }
    }
}

namespace
{
// The format of VE_PRINT_LOCATION: its file is shown relative to the source tree.
constexpr char kLocationFormat[] = "File:%s\nline:%d\n";

void SinkArguments(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Sink(format, args);
    va_end(args);
}

void SinkOrLocation(const char* format, va_list args)
{
    if (format && std::strcmp(format, kLocationFormat) == 0)
    {
        va_list copy;
        va_copy(copy, args);
        const char* file = va_arg(copy, const char*);
        const int line = va_arg(copy, int);
        va_end(copy);
        SinkArguments(format, SourcePathInTree(file), line);
        return;
    }
    Sink(format, args);
}
} // namespace

void PrintFuncV(const char* format, va_list args)
{
    SinkOrLocation(format, args);
}

void PrintFunc(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    SinkOrLocation(format, args);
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
