#pragma once
#include <string>

struct _object;
typedef struct _object PyObject;

// The built-in module `logger` (internal to the embedded interpreter): registered
// before the interpreter starts; importing it makes the module itself sys.stdout
// and sys.stderr, so that everything Python prints goes through its "write".
namespace Dorvask::Detail
{
// The module's init function for the interpreter's table of built-in modules.
PyObject* InitLoggerModule();

// Every text written to the module since the process started.
std::string GetLoggerCapture();
} // namespace Dorvask::Detail
