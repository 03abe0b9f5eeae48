// sources/qeframework/qeevents: the event records that window input and the GUI
// carry. The host delivers input to the application object with them
// (veApplication::OnKeyPressed and the other handlers); the typed dispatcher itself
// is the engine's.

%{
#include "qeframework/qeevents/BasicEvents.h"
%}

%rename(OnKeyEventRecord) Qe::BasicEvents::OnKeyEvent;
%rename(OnCharEventRecord) Qe::BasicEvents::OnCharEvent;
%rename(OnMouseButtonEventRecord) Qe::BasicEvents::OnMouseButtonEvent;
%rename(OnMouseMoveEventRecord) Qe::BasicEvents::OnMouseMoveEvent;
%rename(OnScrollEventRecord) Qe::BasicEvents::OnScrollEvent;
%rename(OnJoystickMoveEventRecord) Qe::BasicEvents::OnJoystickMoveEvent;
// C# reserves "checked": it is checked_ there, as hosts already use it.
%warnfilter(314) checked;
%include "qeframework/qeevents/BasicEvents.h"
