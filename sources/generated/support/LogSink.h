#pragma once
#include "common/VeApi.h"
#include <string>

// The engine's log as the host's language sees it: an object of the host (a C# or
// Python subclass, through the bindings) installed as the process-wide sink. Write gets
// one whole formatted line per call, level prefix and line feed included ("E: The file
// is damaged.\n"), so a sink needs no state between calls. Write is called on the thread
// that logged, which is often one of the engine's workers: it must accept calls from any
// thread, several at once. Messages a Write itself logs are dropped.
class VE_API LogSink
{
public:
    virtual ~LogSink();
    virtual void Write(const std::string& text) = 0;
};

// Makes `sink` the engine's sink (LoggingFunc); null removes it. Returns once no
// other thread is inside the previous sink, so the host may then let it go. Not
// owned: the host keeps the sink alive while it is installed.
VE_API void InstallLogSink(LogSink* sink);
