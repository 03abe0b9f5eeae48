// sources/profiler: the profiler window and its in-memory log.

%{
#include "profiler/Profiler.h"
%}

%ignore Profiler::AddLog;
%ignore Profiler::SaveLog;
%ignore Profiler::ThreadPoolRecord;
%ignore Profiler::GetThreadPools;
%ignore Profiler::GetThreadStates;
%include "profiler/Profiler.h"
