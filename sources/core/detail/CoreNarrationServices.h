#pragma once
#include "audio/audioplayer/AudioPlayer.h"
#include "narration/NarrationServices.h"

class BaseProject;
class Core;
class MultiplayerClient;
class VoxelProject;

// The narration player's view of Core: each member answers through the component it
// names, neutrally while that component does not exist or cannot do it yet. Its audio
// player's sound goes to a running video capture (the one sound of a narration's movie).
class CoreNarrationServices final : public NarrationServices, public AudioPlayerServices
{
public:
    explicit CoreNarrationServices(Core* core) : m_core(core) {}

    int GetClientMode() const override;
    double GetClientTime() const override;
    bool StartClientRecording(const Qe::FileHandle& stream) override;
    void PublishInitialWorldState() override;
    std::vector<std::string> StopClientRecording() override;
    void AnnounceNarrationState(uint8_t state) override;
    void SetClientNarrationPlaying(bool playing) override;
    void UpdateClientNarrationMenuState(uint8_t state) override;
    void ClearClientAvatarInfo() override;
    void UpdateProjectTransform(const glm::mat4& transform) override;
    void PushUpdatePacket(const std::vector<char>& packet) override;
    void WritePendingPacketFragments(const Qe::FileHandle& record) override;
    StateSync::WorldState* GetWorldState() const override;
    void ResetWorldState() override;
    NarrationLibrary* GetNarrationLibrary() const override;
    int32_t GetBuildNumber() const override;
    AudioPlayerServices* GetAudioPlayerServices() const override;
    void PushCaptureAudioBuffer(const int16_t* samples, int bytes) override;
    bool StartMicrophoneRecording(const std::string& absolutePath) override;
    void StopMicrophoneRecording() override;
    void UploadNarration(const std::string& absolutePath) override;
    void ShowHudText(const std::string& text, int durationMs, float rate,
                     const glm::vec2& position) override;
    bool IsHudShowingText() const override;
    void SetFadeLevel(float level) override;
    std::string WordWrap(const std::string& text, int width) const override;
    int GetVRSelectorState() const override;
    void UpdateNarrationMenuState(int state) override;
    int GetFrontMenuState() const override;
    void ShowSavePrompt(const std::string& label, const std::string& title,
                        std::function<void()> cancel, std::function<void()> save) override;
    void CloseMenu() override;
    void ReloadViewerPodium() override;
    void UpdatePlaybackSpeed() override;
    void SetTool(int hand, const std::string& tool) override;
    int GetPresentationState() const override;
    void StopPresentation() override;
    float GetPresentationElapsedSeconds() const override;
    std::string GetCurrentPresentationFilePath() const override;
    bool WillNarrationChangeProjects() const override;
    void UpdateCurrentPresentationNarration(const PresentationFile::Narration& narration) override;
    bool IsLearningModuleRunning() const override;
    void StopLearningModule() override;
    bool HasCurrentProject() const override;
    std::string GetBoundProjectName() const override;
    std::string GetAttachedProjectName() const override;
    Strokes GetLocalUserDrawings() const override;
    void SetLocalUserDrawings(const Strokes& strokes) override;
    void ReloadDrawings() override;
    void ReloadAnnotations() override;
    void UpdateDrawingsFromWorldState() override;
    void UploadMaskVolume() override;
    bool AreMeshesPending() const override;
    bool IsProjectPending() const override;
    void CloseProjects() override;
    void PlaceViewer(const glm::vec3& position, const glm::vec3& direction,
                     bool connected) override;
    glm::vec3 GetCameraForward() const override;
    std::pair<glm::vec3, glm::vec3> GetRecordingViewer() const override;
    void ResetVirtualDisplay() override;
    void SetDrone(const glm::vec3& position, bool move, bool enabled) override;
    std::string GetSupplementalImagePath() const override { return std::string(); }
    void SetSupplementalDisplayImage(const std::string& path) override;
    void ResetSupplementalSlides() override;
    void RequestCapture(int width, int height,
                        std::function<void(const Raster&)> onCaptured) override;
    void SetThumbnailCapture(bool on) override;
    void SetSeekThumbnailCapture(bool on) override;
    bool IsKeyFrameCapturing() const override;
    void EndVideoCapture() override;
    bool StartVideoCapture(const std::string& path, int width, int height) override;

private:
    void PublishInitialProject(MultiplayerClient& client, BaseProject& project);
    void PublishInitialAttachedProject(MultiplayerClient& client, VoxelProject& attached);

    Core* m_core;
};
