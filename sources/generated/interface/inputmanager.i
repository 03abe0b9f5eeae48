// sources/inputmanager: the application's input codes and actions, and the input
// manager, which the host can drive with codes and actions directly.

%{
#include "inputmanager/InputCode.h"
#include "inputmanager/InputManager.h"
%}

%include "inputmanager/InputCode.h"

// Commands are bound by the engine's components (they take C++ function objects).
%ignore InputManager::BindKey;
%ignore InputManager::RemoveBindings;
%ignore InputManager::SetBindingsEnabled;
%ignore BindKeyFunction;
%ignore InputManager::OnEvent;
// Its event receivers are the engine's: hosts drive it through its own members.
%warnfilter(401) InputManager;
%include "inputmanager/InputManager.h"
