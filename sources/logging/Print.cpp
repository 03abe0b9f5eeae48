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
    // An absolute path is left as it is: the tree's prefix was not mapped away.
    if (!file || file[0] == '/')
    {
        return file;
    }
    // The named steps that remain once "." and "name/.." are taken out, and "../" beyond
    // the start dropped. What remains is shown when the original spells it as its own end,
    // which the forms compilers are given do ("x/y/batches/../../../sources/z/A.cpp");
    // anything else is shown as it was given.
    constexpr int kMaxSteps = 64;
    const char* starts[kMaxSteps];
    const char* ends[kMaxSteps];
    int steps = 0;
    const char* p = file;
    while (*p)
    {
        const char* end = std::strchr(p, '/');
        if (!end)
        {
            end = p + std::strlen(p);
        }
        const size_t length = size_t(end - p);
        if (length == 2 && p[0] == '.' && p[1] == '.')
        {
            steps = steps > 0 ? steps - 1 : 0;
        }
        else if (length > 0 && !(length == 1 && p[0] == '.'))
        {
            if (steps == kMaxSteps)
            {
                return file;
            }
            starts[steps] = p;
            ends[steps] = end;
            ++steps;
        }
        p = *end ? end + 1 : end;
    }
    if (steps == 0)
    {
        return p; // the empty end of the text
    }
    for (int i = 0; i + 1 < steps; ++i)
    {
        if (starts[i + 1] != ends[i] + 1)
        {
            return file;
        }
    }
    return *ends[steps - 1] == '\0' ? starts[0] : file;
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
