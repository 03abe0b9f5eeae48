// sources/executiondriver: the object a host constructs first. It starts the engine
// on the calling thread (Initialize, then Update every frame) or on a render thread
// of its own (RunAsync, RequestUpdate, Wait, Terminate), and keeps the window state.

%{
#include "executiondriver/ExecutionDriver.h"
%}

%ignore ExecutionDriver::GetWindow;
%ignore ExecutionDriver::GetHWND;
%include "executiondriver/ExecutionDriver.h"
