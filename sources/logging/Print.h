#pragma once
#include <cstdarg>

// Every message of the engine leaves through these functions to the host's sink.
// Levels: 0 information "I: ", 1 warning "W: ", 2 error "E: ", 3 OpenGL "GL: ",
// 4 embedded Python "P: " (also echoed to standard output), others: no prefix.
// The sink gets each message as three calls (prefix, message, line feed) with the
// format and its arguments unformatted; it must accept calls from any thread.

typedef void (*LoggingFuncType)(const char* format, va_list args);

// The host's sink; null drops every message.
extern LoggingFuncType LoggingFunc;

void Print(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void PrintV(int level, const char* format, va_list args);

// Hands format and arguments to the sink unchanged; nothing without a sink.
void PrintFunc(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintFuncV(const char* format, va_list args);

// Standard output first, then the sink when one is set.
void PrintFuncConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PrintFuncConsoleV(const char* format, va_list args);

// The location line that follows most errors and warnings.
#define VE_PRINT_LOCATION() PrintFunc("File:%s\nline:%d\n", __FILE__, __LINE__)
