// sources/capture: pictures and movies of the scene. Hosts reach the capture manager
// through Core (Core::GetCaptureManager): its last picture, the thumbnail flags and the
// installed receiver; they can start a movie of their own with a KeyFrameCaptureReceiver
// and end the drone camera's picture. The render hooks belong to the application, and a
// callback receiver is made by the engine's own tools.

%{
#include "capture/CaptureReciever.h"
#include "capture/CallbackCaptureReciever.h"
#include "capture/DroneCaptureReciever.h"
#include "capture/KeyFrameCaptureReceiver.h"
#include "capture/CaptureManager.h"
%}

%shared_ptr(CaptureReciever)
%shared_ptr(CallbackCaptureReciever)
%shared_ptr(DroneCaptureReciever)
%shared_ptr(KeyFrameCaptureReceiver)

// Audio arrives as raw 16-bit bytes from the engine's players, not from hosts.
%ignore CaptureReciever::PushAudioBuffer;
%ignore KeyFrameCaptureReceiver::PushAudioBuffer;
%ignore CaptureManager::PushAudioBuffer;
%ignore CaptureManager::DoOffScreenRender;
%ignore CaptureManager::OnScreenRenderDone;
%ignore CaptureManager::CaptureManager;
%ignore CallbackCaptureReciever::CallbackCaptureReciever;
%ignore CaptureReciever::PreRender;
%ignore CaptureReciever::PostRender;
%ignore CallbackCaptureReciever::PreRender;
%ignore CallbackCaptureReciever::PostRender;

%include "capture/CaptureReciever.h"
%include "capture/CallbackCaptureReciever.h"
%include "capture/DroneCaptureReciever.h"
%include "capture/KeyFrameCaptureReceiver.h"
%include "capture/CaptureManager.h"
