// sources/virtualdisplay: the floating GUI panels. Hosts show, hide and lock views, place
// the panel, hand in pointing rays and read the hits, and draw the panels into a camera.
// The render targets and the handle stay inside (the handle is reached through Core's
// object scene).

%{
#include "virtualdisplay/MenuViewIntersection.h"
#include "virtualdisplay/VirtualDisplay.h"
%}

%include "virtualdisplay/MenuViewIntersection.h"

%ignore VirtualDisplay::Init;
%ignore VirtualDisplay::GetFrameBuffer;
%ignore VirtualDisplay::SetHandleObject;
%ignore VirtualDisplay::GetHandleObject;
%ignore VirtualDisplay::m_clock;
%include "virtualdisplay/VirtualDisplay.h"
