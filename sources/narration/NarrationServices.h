#pragma once
#include "datalibraries/presentation/PresentationFile.h"
#include "foundation/voxels/raster/Raster.h"
#include "projectfileio/DBHelpers.h" // the drawing nodes
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <string>
#include <vector>

class AudioPlayerServices;
class NarrationLibrary;
namespace StateSync
{
class WorldState;
}

// What the narration player calls of the application: the session client, the world
// state, the menus and the HUD, the projects and their drawings, the viewer, the capture
// and the key-frame manager, the microphone and the uploads. Core implements it; every
// member answers neutrally when its component does not exist.
class NarrationServices
{
public:
    // The session client: 0 none, 1 initialised, 2 connected, 3 recording, 4 paused.
    virtual int GetClientMode() const = 0;
    virtual double GetClientTime() const = 0;
    // Init, then the recording mode writing every update message into stream as records.
    virtual bool StartClientRecording(const Qe::FileHandle& stream) = 0;
    // Writes the present world state into the recording through the client's updates.
    virtual void PublishInitialWorldState() = 0;
    // Disconnect and de-initialise; the project paths opened while recording.
    virtual std::vector<std::string> StopClientRecording() = 0;
    virtual void AnnounceNarrationState(uint8_t state) = 0;
    virtual void SetClientNarrationPlaying(bool playing) = 0;
    virtual void UpdateClientNarrationMenuState(uint8_t state) = 0;
    virtual void ClearClientAvatarInfo() = 0;
    virtual void UpdateProjectTransform(const glm::mat4& transform) = 0;
    // A datagram of at most 1,400 bytes queued for the session.
    virtual void PushUpdatePacket(const std::vector<char>& packet) = 0;
    // One message too large for a datagram (the whole stream), sent as a fragment group.
    virtual void WritePendingPacketFragments(const Qe::FileHandle& message) = 0;

    virtual StateSync::WorldState* GetWorldState() const = 0;
    virtual void ResetWorldState() = 0;

    virtual NarrationLibrary* GetNarrationLibrary() const = 0;
    virtual int32_t GetBuildNumber() const = 0;
    virtual AudioPlayerServices* GetAudioPlayerServices() const = 0;
    virtual bool StartMicrophoneRecording(const std::string& absolutePath) = 0;
    virtual void StopMicrophoneRecording() = 0;
    virtual void UploadNarration(const std::string& absolutePath) = 0;

    virtual void ShowHudText(const std::string& text, int durationMs, float rate,
                             const glm::vec2& position) = 0;
    virtual bool IsHudShowingText() const = 0;
    virtual void SetFadeLevel(float level) = 0;
    virtual std::string WordWrap(const std::string& text, int width) const = 0;
    virtual int GetVRSelectorState() const = 0;

    virtual void UpdateNarrationMenuState(int state) = 0;
    virtual int GetFrontMenuState() const = 0;
    virtual void ShowSavePrompt(const std::string& label, const std::string& title,
                                std::function<void()> cancel, std::function<void()> save) = 0;
    virtual void CloseMenu() = 0;
    virtual void ReloadViewerPodium() = 0;
    virtual void UpdatePlaybackSpeed() = 0;
    // Hand 1 right, 0 left.
    virtual void SetTool(int hand, const std::string& tool) = 0;

    virtual int GetPresentationState() const = 0;
    virtual void StopPresentation() = 0;
    virtual float GetPresentationElapsedSeconds() const = 0;
    virtual std::string GetCurrentPresentationFilePath() const = 0;
    virtual bool WillNarrationChangeProjects() const = 0;
    // A presentation's narration brought to the current format, for the presentation that
    // is being converted (presentation state 2).
    virtual void
    UpdateCurrentPresentationNarration(const PresentationFile::Narration& narration) = 0;
    virtual bool IsLearningModuleRunning() const = 0;
    virtual void StopLearningModule() = 0;

    virtual bool HasCurrentProject() const = 0;
    virtual std::string GetBoundProjectName() const = 0;
    virtual std::string GetAttachedProjectName() const = 0;
    // The local user's strokes in the current project's drawing manager.
    using Strokes = std::vector<std::vector<AnnotationRecords::DrawingNode>>;
    virtual Strokes GetLocalUserDrawings() const = 0;
    virtual void SetLocalUserDrawings(const Strokes& strokes) = 0;
    // The current project's drawings reload from its store.
    virtual void ReloadDrawings() = 0;
    // Every annotation manager of the bound and the attached project reloads.
    virtual void ReloadAnnotations() = 0;
    virtual void UpdateDrawingsFromWorldState() = 0;
    virtual void UploadMaskVolume() = 0;
    // Meshes still loading while the project stands placed.
    virtual bool AreMeshesPending() const = 0;
    // The world state names a library project that is not loaded yet.
    virtual bool IsProjectPending() const = 0;
    virtual void CloseProjects() = 0;

    virtual void PlaceViewer(const glm::vec3& position, const glm::vec3& direction,
                             bool connected) = 0;
    virtual glm::vec3 GetCameraForward() const = 0;
    // The drone's position and focus direction when it is on, else the tracked position
    // and the camera's forward vector.
    virtual std::pair<glm::vec3, glm::vec3> GetRecordingViewer() const = 0;
    virtual void ResetVirtualDisplay() = 0;
    virtual void SetDrone(const glm::vec3& position, bool move, bool enabled) = 0;

    virtual std::string GetSupplementalImagePath() const = 0;
    virtual void SetSupplementalDisplayImage(const std::string& path) = 0;
    virtual void ResetSupplementalSlides() = 0;

    // One picture of width x height for the callback (mirrored as the capture reads it).
    virtual void RequestCapture(int width, int height,
                                std::function<void(const Raster&)> onCaptured) = 0;
    virtual void SetThumbnailCapture(bool on) = 0;
    virtual void SetSeekThumbnailCapture(bool on) = 0;
    virtual bool IsKeyFrameCapturing() const = 0;
    virtual void EndVideoCapture() = 0;
    // The movie's path without ".mp4", which the receiver appends.
    virtual bool StartVideoCapture(const std::string& path, int width, int height) = 0;

protected:
    ~NarrationServices() = default;
};
