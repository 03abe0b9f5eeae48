// sources/crashdump: crash reports and the log dump. The post-mortem function is a
// std::function the host makes from its callback object with MakeVoidFunction; it runs
// on the failing thread, inside the crash handler, so it must do little (close files,
// end the process). The host keeps its callback object alive while it is installed (the
// Python module holds it for the host).

%{
#include "crashdump/CrashDump.h"
%}

#if defined(SWIGPYTHON)
// The function is process-wide: the class holds it, and with it the callback object.
%pythonappend CrashDump::AddPostMortem %{
    CrashDump._postMortem = postMortem
%}
#endif

%ignore CrashDump::operator=;
%include "crashdump/CrashDump.h"
