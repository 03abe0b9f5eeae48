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

// The dictation prompt: hosts set its title, captions and silence limit, show it, start a
// recording, set, read and clear the text and reset it; the accept and cancel functions and
// the transcription filter are C++ function objects.
%{
#include "virtualdisplay/VoicePrompt.h"
%}
%ignore VoicePrompt::VoicePrompt;
%ignore VoicePrompt::SetOnAccept;
%ignore VoicePrompt::SetOnCancel;
%ignore VoicePrompt::SetTranscriptionFilter;
%include "virtualdisplay/VoicePrompt.h"
