// sources/narration: the narration player. Hosts reach it through Core
// (Core::GetNarrationPlayer): they record with a countdown, save or discard, play, pause,
// seek and stop, change the speed, edit and trim stored narrations, make videos and
// convert old narrations, and hand it callbacks for play, stop, every frame, the volume
// and the speed. The record streams and the application's services stay inside.

%{
#include "narration/NarrationPlayer.h"
%}

%ignore NarrationPlayer::NarrationPlayer;
%ignore NarrationPlayer::RedubAudioBuffer;
%ignore NarrationPlayer::UpdateAudioBuffer;
%ignore NarrationPlayer::InjectDB;
%ignore NarrationPlayer::GetCurrentDBAccessor;
%ignore NarrationPlayer::GetTrueRecordingDuration(const Qe::FileHandle&);
%ignore NarrationPlayer::k_audioBytes;
%ignore NarrationPlayer::k_audioMessage;
%ignore NarrationPlayer::k_drawingPointsMessage;

%include "narration/NarrationPlayer.h"
