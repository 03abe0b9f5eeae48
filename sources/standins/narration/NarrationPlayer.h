#pragma once
#include "foundation/voxels/raster/Raster.h"

#include <cstdint>
#include <string>

class Core;
namespace ProjectIO
{
class DBAccessor;
}

// Stand-in: narration recording and playback. State 0 (idle).
class NarrationPlayer
{
public:
    explicit NarrationPlayer(Core* /*core*/) {}
    // 0 idle, 1 recording, 2 playing, 3 paused, 4 awaiting save.
    int GetState() const { return 0; }
    void Update() {}
    // Moves playback to that many seconds after its start (a video export's frame clock).
    void Update(float /*seconds*/) {}
    double GetElapsedSeconds() const { return 0.0; }
    // The viewer stands where the narration recorded it.
    bool GetHasAppliedViewerPosition() const { return false; }
    void InjectDB(const ProjectIO::DBAccessor& /*store*/) {}
    bool GetIsRestoringState() const { return false; }
    bool GetIsThirdPerson() const { return false; }
    float GetPlaybackPercentage() const { return 0.0f; }
    bool InterfacesShouldHide() const { return false; }
    // True while the microphone replaces the audio of the narration played.
    bool GetIsRedubbingAudio() const { return false; }
    // The format version of the narration played (above 1: it carries its own audio).
    int GetNarrationFormatVersion() const { return 0; }
    // The microphone block while redubbing.
    void UpdateAudioBuffer(const int16_t* /*samples*/, int /*bytes*/, double /*time*/) {}
    // Makes the narration's playback source again in the current OpenAL context.
    void ResetAudioSource() {}
    // A supplemental file the recording in progress shows; nothing is recorded.
    void RequireSupplementalFile(const std::string& /*name*/) {}
    void StopPlaying() {}
    // The viewer podium's controls.
    void PausePlaying() {}
    void ResumePlaying() {}
    // faster: the next step up, else the next down.
    void ChangePlaybackSpeed(bool /*faster*/) {}
    std::string GetPlayingNarrationName() const { return std::string(); }
    void Play(const std::string& /*name*/) {}
    void SetVolume(float /*volume*/) {}
    void PerformVolumeCallback() {}
    float GetPlayingNarrationDuration() const { return 0.0f; }
    void Seek(double /*seconds*/) {}
    // The picture of the recording at that time (8-bit RGB); empty without one.
    Raster GetSeekThumbnail(float /*seconds*/) const { return Raster(); }
};
