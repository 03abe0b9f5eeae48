// sources/audio: the sound devices and the live audio scene. Hosts list and switch the
// devices, read the microphone's loudness and speech flag, set the users' gains and play
// the tones of the scene Core made (Core::GetAudioScene); the scene reads the application
// through Core, so hosts do not make one of their own. Capture blocks and decoded frames
// are plain records.

%{
#include "audio/AudioDeviceSelector.h"
#include "audio/AudioFrame.h"
#include "audio/AudioScene.h"
#include "audio/audiorecorder/AudioRecorder.h"
#include "audio/mp3utils/MP3Utils.h"
%}

%template(Int16Vector) std::vector<int16_t>;

%include "audio/AudioFrame.h"

%include "audio/AudioDeviceSelector.h"

// The scene is made by Core over its own services; the meter's raw address is for the
// engine's menus.
%ignore AudioScene::AudioScene;
%ignore AudioScene::GetCaptureAmplitudePtr;
%include "audio/AudioScene.h"

// The samples of a block as a list, beside the raw `buffer` member (whose setter copies
// exactly 1354 samples).
%extend AudioScene::AudioBuffer {
    std::vector<int16_t> GetSamples() const
    {
        return std::vector<int16_t>($self->buffer, $self->buffer + AudioScene::AudioBuffer::kSamples);
    }
    // At most 1354 samples; the rest of the block is zeroed.
    void SetSamples(const std::vector<int16_t>& samples)
    {
        const size_t count = std::min(samples.size(), size_t(AudioScene::AudioBuffer::kSamples));
        std::fill(std::begin($self->buffer), std::end($self->buffer), int16_t(0));
        std::copy(samples.begin(), samples.begin() + ptrdiff_t(count), $self->buffer);
    }
}

// The audio files: hosts cut, mix and convert files and draw waveforms; the FFmpeg
// building blocks stay inside the engine.
%template(FloatIntListPair) std::pair<float, std::vector<uint16_t> >;
%ignore MP3Utils::OpenInputFile;
%ignore MP3Utils::OpenOutputFile;
%ignore MP3Utils::OpenOutputFileLikeInputFile;
%ignore MP3Utils::CreateFilterGraph;
%ignore MP3Utils::EncodeWriteFrame;
%ignore MP3Utils::FilterEncodeWriteFrame;
%ignore MP3Utils::GetAudioStreamIndex;
%ignore MP3Utils::CloseInputFile;
%ignore MP3Utils::CloseOutputFile;
%include "audio/mp3utils/MP3Utils.h"

// The recorder Core made (Core::GetAudioRecorder), or one of the host's own that it feeds:
// samples arrive as a list.
%ignore AudioRecorder::WriteSamples(const int16_t*, int);
%include "audio/audiorecorder/AudioRecorder.h"
%extend AudioRecorder {
    void WriteSamples(const std::vector<int16_t>& samples)
    {
        $self->WriteSamples(samples.data(), int(samples.size() * 2));
    }
}
// The room screen's video decoder is Core's (Core::GetMP4Decoder), made over its services:
// hosts open, play and stop it and take still pictures of movie files.
%{
#include "audio/MP4Decoder.h"
%}
%ignore MP4DecoderServices;
%ignore MP4Decoder::MP4Decoder;
%ignore MP4Decoder::VideoFrame;
%include "audio/MP4Decoder.h"
