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

// The hand-held tablet: hosts open and close it, place it, choose a tab, hand in pointing
// rays and cursor calls, set the statistics it shows and clear its board. Its grab box,
// document and board texture stay inside.
%{
#include "virtualdisplay/Tablet.h"
%}
%ignore Tablet::Tablet;
%ignore Tablet::Init;
%ignore Tablet::GetIntersection(const Qe::VR::IControllerPtr&) const;
%ignore Tablet::GetWhiteboardImage;
%ignore Tablet::ClipStroke;
%include "virtualdisplay/Tablet.h"

// The exhibit screen saver: hosts switch exhibit mode, ask whether it runs and step it; the
// tool chain it resets the hands of stays inside.
%{
#include "virtualdisplay/ScreenSaver.h"
%}
%ignore ScreenSaver::ScreenSaver;
%ignore ScreenSaver::SetToolchain;
%include "virtualdisplay/ScreenSaver.h"

// The teleprompter: hosts show and hide it, choose, reload and list scripts, move the panel
// and scroll; its document, target and texture stay inside.
%{
#include "virtualdisplay/Teleprompter.h"
%}
%ignore Teleprompter::Teleprompter;
%ignore Teleprompter::Init;
%ignore Teleprompter::GetTexture;
%ignore Teleprompter::GetDocument;
%ignore Teleprompter::kPlaceholder;
%include "virtualdisplay/Teleprompter.h"
