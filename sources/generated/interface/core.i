// sources/core: the service locator. Hosts construct one (with or without a window),
// reach the components through its getters, switch the projects and register the
// close callback. The window handle stays inside.

%{
#include "core/Core.h"
%}

// Core owns the projects it is given (it deletes them when another replaces them or at
// its end): the handed project stops owning its C++ object but stays usable (C#: through
// BaseProject.swigDisown, see projects.i).
#if defined(SWIGCSHARP)
%typemap(csin) BaseProject* project "BaseProject.swigDisown($csinput)"
%typemap(csin) VoxelProject* project "BaseProject.swigDisown($csinput)"
#else
%apply SWIGTYPE* DISOWN { BaseProject* project };
%apply SWIGTYPE* DISOWN { VoxelProject* project };
#endif

%ignore Core::InjectHWND;
%ignore Core::GetHWND;
%ignore Core::GetAudioPlayerServices;
%ignore Core::GetIPCServices;
%include "core/Core.h"
