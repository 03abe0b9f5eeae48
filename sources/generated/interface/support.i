// sources/generated/support: what the bindings add by hand. LogSink, the host's
// log sink as an object of the host (its Write receives one whole formatted line per
// call, on whichever engine thread logged it); CSharpCallback, the host's callback object, with
// MakeVoidFunction for the engine's std::function slots. Both are subclassed in
// the host's language (directors).

%{
#include "generated/support/CSharpCallback.h"
#include "generated/support/LogSink.h"
%}

%feature("director") LogSink;
VE_DIRECTOR_METHOD_CATCHES(Write)

#if defined(SWIGPYTHON)
// The module holds the installed sink, so that it lives while the engine may call
// it, and removes it before the interpreter shuts down.
%pythonappend InstallLogSink %{
    global _installed_log_sink
    _installed_log_sink = sink
%}
%pythoncode %{
_installed_log_sink = None

def _remove_log_sink_at_exit():
    InstallLogSink(None)

import atexit as _atexit
_atexit.register(_remove_log_sink_at_exit)
%}
#elif defined(SWIGCSHARP)
// The module class holds the installed sink, so that the garbage collector leaves
// it alone while the engine may call it.
%typemap(csin, pre="    s_installedLogSink = $csinput;") LogSink* sink "LogSink.getCPtr($csinput)"
%pragma(csharp) modulecode=%{
  internal static LogSink s_installedLogSink;
%}
#endif

%include "generated/support/LogSink.h"

%feature("director") CSharpCallback;
VE_DIRECTOR_METHOD_CATCHES(PerformVoidCallback)
VE_DIRECTOR_METHOD_CATCHES(PerformVoidCallbackStringArg)
VE_DIRECTOR_METHOD_CATCHES(PerformVoidCallbackIntArg)
VE_DIRECTOR_METHOD_CATCHES(PerformVoidCallbackFloatArg)
VE_DIRECTOR_METHOD_CATCHES(CancelCallback)
#if defined(SWIGPYTHON)
// The function keeps its callback object alive.
%pythonappend MakeVoidFunction %{
    val._callback = callback
%}
#endif
%include "generated/support/CSharpCallback.h"
