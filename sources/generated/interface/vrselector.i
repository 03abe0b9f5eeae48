// sources/virtualdisplay/vrselector: the VR device selector. Hosts switch the output
// (desktop, choosing, the two headset runtimes, anaglyph), read the state and the
// prompt, set fullscreen, hide the start screen, drive it per frame and hand it the
// window's mouse events and the screen's actions. The error-text overload and the
// back end's C++ object stay inside.

%{
#include "virtualdisplay/vrselector/VRSelector.h"
%}

%ignore VRSelector::VRSelector;
%ignore VRSelector::Init;
%ignore VRSelector::GetVR;
%ignore VRSelector::TrySetState(int32_t, char*, size_t);
%include "virtualdisplay/vrselector/VRSelector.h"
