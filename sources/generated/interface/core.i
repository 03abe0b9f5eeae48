// sources/core: the service locator. Hosts construct one (with or without a window),
// reach the components through its getters, switch the projects and register the
// close callback. The window handle stays inside.

%{
#include "core/Core.h"
%}

%ignore Core::InjectHWND;
%ignore Core::GetHWND;
%include "core/Core.h"
