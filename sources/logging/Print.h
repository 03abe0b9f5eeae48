#pragma once
#include "common/VeApi.h"
#include <cstdarg>

// Every message of the engine leaves through these functions to the host's sink.
// Levels (see LogLevel): information "I: ", warning "W: ", error "E: ", OpenGL "GL: ",
// embedded Python "P: " (also echoed to standard output); other numbers: no prefix.
// The sink gets each message as three calls (prefix, message, line feed) with the
// format and its arguments unformatted; it must accept calls from any thread.

// The numbers are the hosts' (they pass them to the bound Print); inside the engine
// only these names are written.
#ifndef SWIG
namespace LogLevel
{
enum : int
{
    Info = 0,
    Warning = 1,
    Error = 2,
    GL = 3,
    Python = 4,
};
}
#endif

typedef void (*LoggingFuncType)(const char* format, va_list args);

// The host's sink; null drops every message (or hands it to the default sink).
VE_API extern LoggingFuncType LoggingFunc;

// What receives the messages while the host has installed no sink of its own (the
// profiler's in-memory log, once the engine has started); null, as at load, drops
// them.
VE_API void SetDefaultLoggingFunc(LoggingFuncType sink);
VE_API LoggingFuncType GetDefaultLoggingFunc();

VE_API void Print(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
VE_API void PrintV(int level, const char* format, va_list args);

// Hands format and arguments to the sink unchanged; nothing without a sink.
VE_API void PrintFunc(const char* format, ...) __attribute__((format(printf, 1, 2)));
VE_API void PrintFuncV(const char* format, va_list args);

// Standard output first, then the sink when one is set.
VE_API void PrintFuncConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
VE_API void PrintFuncConsoleV(const char* format, va_list args);

// The location line that follows most errors and warnings. __FILE__ is relative to
// the source tree (the build maps the tree's prefix away).
#define VE_PRINT_LOCATION() PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__)

// The one way to report a failure with where it happened: the message, then its location.
#define VE_LOG_AT(level, ...)                                                                      \
    do                                                                                             \
    {                                                                                              \
        Print(level, __VA_ARGS__);                                                                 \
        VE_PRINT_LOCATION();                                                                       \
    } while (0)
#define VE_LOG_ERROR(...) VE_LOG_AT(LogLevel::Error, __VA_ARGS__)
#define VE_LOG_WARNING(...) VE_LOG_AT(LogLevel::Warning, __VA_ARGS__)
