// sources/logging: the engine's log. The host installs its sink as an object (see
// support.i); the raw sink pointer LoggingFunc can be read and set as well. Texts
// the host hands to Print, PrintFunc and PrintFuncConsole are
// logged as plain text: a '%' in them is no directive. The forms with an argument
// list take a va_list the host got from its own sink; a null one raises
// "Attempt to dereference null va_list".

%{
#include "logging/Print.h"

#include <cstdarg>
%}

// A va_list is passed as the address the sink received; it is copied, never
// consumed.
#if defined(SWIGCSHARP)
%typemap(in, canthrow=1) va_list
%{
    if (!$input)
    {
        SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException,
                                               "Attempt to dereference null va_list", 0);
        return $null;
    }
    va_copy($1, *reinterpret_cast<va_list*>($input));
%}
#elif defined(SWIGPYTHON)
%typemap(typecheck, precedence=SWIG_TYPECHECK_POINTER) va_list
{
    void* probe = nullptr;
    $1 = SWIG_IsOK(SWIG_ConvertPtr($input, &probe, $descriptor(va_list*), 0)) ? 1 : 0;
}
%typemap(in) va_list (void* address = nullptr)
%{
    if (!SWIG_IsOK(SWIG_ConvertPtr($input, &address, $descriptor(va_list*), 0)))
    {
        SWIG_exception_fail(SWIG_TypeError, "in method '$symname', a va_list is expected");
    }
    if (!address)
    {
        SWIG_exception_fail(SWIG_ValueError, "Attempt to dereference null va_list");
    }
    va_copy($1, *reinterpret_cast<va_list*>(address));
%}
#endif
%typemap(freearg) va_list "va_end($1);"

// The engine's variadic forms are reached through the plain-text forms below.
%ignore Print(int, const char*, ...);
%ignore PrintV;
%ignore PrintFunc(const char*, ...);
%ignore PrintFuncV;
%ignore PrintFuncConsole(const char*, ...);
%ignore PrintFuncConsoleV;
%include "logging/Print.h"

%inline %{
namespace VeBinding
{
inline void Print(int level, const char* text)
{
    ::Print(level, "%s", text ? text : "");
}
inline void PrintFunc(const char* text)
{
    ::PrintFunc("%s", text ? text : "");
}
inline void PrintFunc(const char* format, va_list args)
{
    ::PrintFuncV(format ? format : "", args);
}
inline void PrintFuncConsole(const char* text)
{
    ::PrintFuncConsole("%s", text ? text : "");
}
inline void PrintFuncConsole(const char* format, va_list args)
{
    ::PrintFuncConsoleV(format ? format : "", args);
}
} // namespace VeBinding
%}
