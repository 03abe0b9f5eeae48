// sources/veapplication: the application object (start-up, input events, screen
// sizes, build information) and the exported utility functions.

%{
#include "qeframework/qevr/ScreenBufferSizes.h"
#include "veapplication/ExportedUtilities.h"
#include "veapplication/ToolModules.h"
#include "veapplication/veApplication.h"
%}

%include "qeframework/qevr/ScreenBufferSizes.h"
%include "veapplication/ExportedUtilities.h"
// A host that builds a tool chain of its own enters the tool modules' classes first.
%include "veapplication/ToolModules.h"

// The window handle and the multiplayer discovery (its server records belong to the
// multiplayer subsystem) stay inside for now.
%ignore veApplication::InjectHWND;
%ignore veApplication::GetHWND;
%ignore veApplication::DiscoverLocalServers;
%ignore veApplication::GetCorePtr;
%ignore veApplication::TvCanvas;
%ignore veApplication::FitTvCanvas;
%ignore veApplication::ParseBuildInfo;
%ignore veApplication::kDefaultSeatPosition;
%include "veapplication/veApplication.h"
