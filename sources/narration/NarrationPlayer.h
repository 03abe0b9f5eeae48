#pragma once
#include "audio/audiorecorder/AudioRecorder.h"
#include "common/VeApi.h"
#include "datalibraries/narration/NarrationFile.h"
#include "datalibraries/presentation/PresentationFile.h"
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/DBAccessor.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

class AudioPlayer;
class CSharpCallback;
class NarrationServices;
class NarrationPlayerTest;
namespace StateSync
{
class WorldState;
}
namespace Json
{
class Value;
}

// Records and replays narrations: the time-stamped stream of world-state update messages
// the presenter produced, with the voice, a preview, a seek index of world-state snapshots
// and seek thumbnails, kept as one file of the narration library. Playback applies the
// recorded messages in step with a clock (at one of six speeds) so that the scene changes
// as it did; it seeks, trims and redubs narrations, turns them into videos and brings old
// narrations to the current format. Everything runs on the thread that owns the window.
//
// Refused calls log an error with its location and answer false or nothing.
class VE_API NarrationPlayer
{
public:
    enum State : int
    {
        Idle = 0,
        Recording = 1,
        Playing = 2,
        Paused = 3,
        AwaitingSave = 4,
    };
    using BoolPair = std::pair<bool, bool>;

    // The bytes of the narrator's microphone block in an audio message.
    static constexpr int k_audioBytes = 2708;
    // Type code of the voice message, of the drawing points.
    static constexpr int32_t k_audioMessage = 400;
    static constexpr int32_t k_drawingPointsMessage = 526;

    // services may be null: the player then records and plays nothing but keeps its states.
    explicit NarrationPlayer(NarrationServices* services);
    ~NarrationPlayer();
    NarrationPlayer(const NarrationPlayer&) = delete;
    NarrationPlayer& operator=(const NarrationPlayer&) = delete;

    // Once per frame, with the seconds since the last one (the capture's frame step
    // while a video is made).
    void Update(float dt);

    // Recording.
    void RecordWithCountdown(const std::string& name);
    bool StopRecording();
    void SaveRecording();
    void DiscardRecording();
    void RequireSupplementalFile(const std::string& path);
    bool InterfacesShouldHide() const;
    static std::string GetTimeStampFilename();

    // Playback.
    bool Play(const std::string& name);
    // A narration of a presentation, its parts in a narration file's fields.
    bool PlayPresentation(const std::string& narrationName, const NarrationFile& narration);
    bool PlayPresentation(const PresentationFile::Narration& narration);
    bool RestoreState(const std::string& name);
    bool PausePlaying();
    bool ResumePlaying();
    bool StopPlaying();
    bool Seek(double seconds);
    void SetVolume(float volume);

    // Speed and subtitles.
    void ChangePlaybackSpeed(bool faster);
    void SetNextTimeMultiplier(float multiplier);
    float GetNextTimeMultiplier() const { return m_timeMultiplier; }
    void SetFastForwardPressed(bool pressed) { m_fastForwardPressed = pressed; }
    static std::vector<float> GetPlaybackSpeeds();
    void ClearSubtitles();

    // Audio track editing and trimming.
    void ExportAudioTrack(const std::string& name, const std::string& folder);
    bool ReplaceAudioTrack(const std::string& name, const std::string& path);
    std::wstring OverlayAudioTrackOnOpenNarration(const std::wstring& path,
                                                  float narrationWeight = 1.0f,
                                                  float fileWeight = 1.0f);
    bool TemporarilyReplacePlayingAudio(const std::wstring& path);
    bool RestoreOriginalPlayingAudio();
    void ResetAudioSource();
    std::pair<float, std::vector<uint16_t>> GetFrameMagnitudesOfPlayingScene() const;
    void SetIsRedubbingAudio(bool on);
    void UpdateAudioBuffer(const int16_t* samples, int bytes, double time);
    void RedubAudioBuffer(const Qe::FileHandle& record, Qe::FileHandle& redub, double time,
                          int32_t size);
    bool TrimNarration(const std::string& name, float start, float end);
    bool TrimRemaining();

    // Video and conversion of old narrations.
    bool RecordVideo();
    bool ConvertNarrationToNewFormat(const std::string& name);
    bool ConvertPresentationNarrationToNewFormat(const std::string& narrationName,
                                                 const NarrationFile& narration);
    // A narration of a presentation file; the converted one goes back to the presentation
    // being converted (NarrationServices::UpdateCurrentPresentationNarration).
    bool ConvertPresentationNarrationToNewFormat(const PresentationFile::Narration& narration);
    // A presentation's narration in the fields of a narration file.
    static NarrationFile ToNarrationFile(const PresentationFile::Narration& narration);

    // Library reads.
    NarrationFile ReadNarrationFile(const std::string& name) const;
    std::vector<std::string> GetRecordingNames() const;
    std::vector<std::string> GetRecordingRequiredProjects(const std::string& name) const;
    std::vector<std::string> GetRecordingRequiredSupplementalFiles(const std::string& name) const;
    int GetRecordingDurationInt(const std::string& name) const;
    float GetTrueRecordingDuration(const std::string& name) const;
    static float GetTrueRecordingDuration(const Qe::FileHandle& recording);
    static size_t GetSerializedSize(const std::string& text);
    static size_t GetSerializedSize(const std::vector<std::string>& texts);
    void InjectDB(const ProjectIO::DBAccessor& store) { m_dbAccessor = store; }

    // Accessors.
    int GetState() const { return m_state; }
    double GetElapsedSeconds() const { return m_elapsedSeconds; }
    const std::string& GetPlayingNarrationName() const { return m_playingNarrationName; }
    float GetPlayingNarrationDuration() const { return m_playingNarrationDuration; }
    std::string GetCurrentRecordingName() const;
    ProjectIO::DBAccessor& GetCurrentDBAccessor() { return m_dbAccessor; }
    BoolPair GetAreMenusDirty() const { return m_areMenusDirty; }
    void SetAreMenusDirty(BoolPair dirty) { m_areMenusDirty = dirty; }
    BoolPair GetHidePrompt() const { return m_hidePrompt; }
    void SetHidePrompt(BoolPair hide) { m_hidePrompt = hide; }
    BoolPair GetShouldUpdateVolumeSlider() const { return m_shouldUpdateVolumeSlider; }
    void SetShouldUpdateVolumeSlider(BoolPair update) { m_shouldUpdateVolumeSlider = update; }
    bool GetIsRedubbingAudio() const { return m_isRedubbingAudio; }
    bool GetIsRestoringState() const { return m_isRestoringState; }
    void SetIsRestoringState(bool restoring) { m_isRestoringState = restoring; }
    bool GetIsThirdPerson() const { return m_isThirdPerson; }
    bool GetHasAppliedViewerPosition() const { return m_hasAppliedViewerPosition; }
    glm::vec3 GetLastViewerPosition() const { return m_lastViewerPosition; }
    const std::string& GetNameHighlightedInToolMenus() const
    {
        return m_nameHighlightedInToolMenus;
    }
    void SetNameHighlightedInToolMenus(const std::string& name);
    void SetNarrationPlayCallback(CSharpCallback* callback) { m_narrationPlayCallback = callback; }
    void SetNarrationPlayingCallback(CSharpCallback* callback)
    {
        m_narrationPlayingCallback = callback;
    }
    void SetNarrationStopCallback(CSharpCallback* callback) { m_narrationStopCallback = callback; }
    void SetPlaybackSpeedCallback(CSharpCallback* callback) { m_playbackSpeedCallback = callback; }
    void SetVolumeCallback(CSharpCallback* callback) { m_volumeCallback = callback; }
    void PerformVolumeCallback();
    void PerformPlaybackSpeedCallback();
    int GetNarrationFormatVersion() const;
    float GetPlaybackPercentage() const;
    Raster GetSeekThumbnail(double seconds) const;
    // Why the last playback stopped early (a damaged record stream); empty otherwise.
    const std::string& GetLastPlaybackFault() const { return m_lastPlaybackFault; }

private:
    friend class NarrationPlayerTest;

    // Recording.
    void UpdateCountdown(float dt);
    bool Record();
    void UpdateRecording(float dt);
    void OnPreviewCaptured(const Raster& picture);
    void OnSeekThumbnailCaptured(const Raster& picture);
    void CancelRecording(bool fromPrompt);
    void UploadSavedNarration(const std::string& path);
    NarrationFile::NarrationIndexEntry SnapshotEntry(size_t offset) const;

    // Playback.
    bool CanStartPlayback(const char* what) const;
    // Stops a playing narration and reads name's file; whether its recording opened.
    bool OpenStoredNarration(const std::string& name);
    void StartAudio(const std::string& name, const Qe::FileHandle& track);
    void BeginPlayback(bool presentation);
    // False when the frame update must return at once (the fade of a presentation).
    bool UpdatePlayback(float dt);
    void ApplyRecordedMessages();
    // Applies one record's messages; false (with the reason kept) when they cannot be.
    bool ApplyRecord(const Qe::FileHandle& record);
    void RelayRecord(const Qe::FileHandle& record, int32_t size);
    void PushRelayPacket(const char* messages, size_t length);
    void StopOnFault(const std::string& reason);
    void PlaceViewer();
    void UpdateSubtitles();
    void LoadSubtitles();
    void AdvanceSubtitles(double now);
    void ShowSubtitle(double now);
    void FinishRedub();
    void SetSpeed(int index, float multiplier);

    // Conversion.
    bool BeginConversion(int formatVersion, const Qe::FileHandle& audioTrack);
    void StepConversion();
    void FinishNarrationConversion();
    void FinishPresentationNarrationConversion(const Qe::FileHandle& audioTrack);

    std::string AudioSidePath(const std::string& name, const char* extension) const;
    static void DeleteWhenWritten(const std::filesystem::path& path);
    void Announce(State state);

    NarrationServices* m_services;
    State m_state = Idle;
    ProjectIO::DBAccessor m_dbAccessor;
    Qe::FileHandle m_recordingStream;
    std::map<double, NarrationFile::NarrationIndexEntry> m_indexEntries;
    std::unique_ptr<AudioPlayer> m_audioPlayer;
    std::map<double, Raster> m_seekThumbnails;
    float m_timeMultiplier = 1.0f;
    BoolPair m_areMenusDirty{false, false};
    BoolPair m_hidePrompt{false, false};
    bool m_isRedubbingAudio = false;
    std::string m_playingNarrationName;
    std::string m_currentRecordingName;
    std::string m_nameHighlightedInToolMenus;
    Qe::FileHandle m_redubStream;
    std::set<std::string> m_requiredSupplementalFiles;
    std::array<char, k_audioBytes> m_audioBuffer{};
    std::vector<char> m_messageBuffer;
    // Where a relayed record's messages are read to find where each ends.
    std::unique_ptr<StateSync::WorldState> m_relayScratch;
    float m_elapsedSeconds = 0.0f;
    float m_fadeOutSeconds = 0.0f;
    float m_fadeInSeconds = 0.0f;
    float m_countdownSeconds = 0.0f;
    float m_secondsSinceThumbnail = 0.0f;
    float m_secondsSinceIndexEntry = 0.0f;
    float m_playingNarrationDuration = 0.0f;
    bool m_hasNewAudioBuffer = false;
    double m_lastAudioBufferTime = -1.0;
    NarrationFile m_narrationFile;
    int m_lastMultiplayerMode = 0;
    int m_recordedDurationSeconds = 0;
    std::vector<std::string> m_requiredProjects;
    bool m_hasAppliedViewerPosition = false;
    bool m_isThirdPerson = false;
    glm::vec3 m_lastViewerPosition{0.0f};
    CSharpCallback* m_narrationPlayingCallback = nullptr;
    CSharpCallback* m_narrationPlayCallback = nullptr;
    CSharpCallback* m_narrationStopCallback = nullptr;
    CSharpCallback* m_volumeCallback = nullptr;
    CSharpCallback* m_playbackSpeedCallback = nullptr;
    int m_playbackSpeedIndex = 2;
    bool m_fastForwardPressed = false;
    BoolPair m_shouldUpdateVolumeSlider{false, false};
    bool m_isRestoringState = false;
    Qe::FileHandle m_previewFile;
    int m_hideInterfacesFrames = 0;
    float m_subtitleEndSeconds = 0.0f;
    int m_subtitleIndex = 0;
    bool m_hasSubtitles = false;
    bool m_subtitlesExhausted = false;
    std::unique_ptr<Json::Value> m_subtitles;
    bool m_isConverting = false;
    Qe::FileHandle m_convertedStream;
    AudioRecorder m_conversionAudioRecorder;
    int m_conversionSteps = 0;
    std::string m_lastPlaybackFault;
};
