// sources/usagereporter: the usage record of each run (veApplication::GetUsageReporter);
// the host logs its events with LogEvent.

%{
#include "usagereporter/UsageReporter.h"
%}

%template(StringFloatMap) std::map<std::string, float>;

#if defined(SWIGPYTHON)
%rename(UsageReporterSession) UsageReporter::Session;
#endif

%ignore UsageReporter::Store;
%include "usagereporter/UsageReporter.h"
