// sources/executiondriver: the object a host constructs first. It starts the engine
// on the calling thread (Initialize, then Update every frame) or on a render thread
// of its own (RunAsync, RequestUpdate, Wait, Terminate), and keeps the window state.

%{
#include "executiondriver/ExecutionDriver.h"
%}

%ignore ExecutionDriver::GetWindow;
%ignore ExecutionDriver::GetHWND;
// Python reserves "None": it is _None there, as hosts already use it.
%warnfilter(314) ExecutionDriver::None;
%include "executiondriver/ExecutionDriver.h"
