#pragma once
#include "narration/NarrationServices.h"

// The player's services with nothing behind them: no session, no menus, no projects, no
// capture. Programs that run the player alone (a benchmark, a fuzz target) derive from it
// and give it a world state and a library of their own.
class NeutralNarrationServices : public NarrationServices
{
public:
    int GetClientMode() const override { return 0; }
    double GetClientTime() const override { return 0.0; }
    bool StartClientRecording(const Qe::FileHandle&) override { return true; }
    void PublishInitialWorldState() override {}
    std::vector<std::string> StopClientRecording() override { return {}; }
    void AnnounceNarrationState(uint8_t) override {}
    void SetClientNarrationPlaying(bool) override {}
    void UpdateClientNarrationMenuState(uint8_t) override {}
    void ClearClientAvatarInfo() override {}
    void UpdateProjectTransform(const glm::mat4&) override {}
    void PushUpdatePacket(const std::vector<char>&) override {}
    void WritePendingPacketFragments(const Qe::FileHandle&) override {}
    StateSync::WorldState* GetWorldState() const override { return nullptr; }
    void ResetWorldState() override {}
    NarrationLibrary* GetNarrationLibrary() const override { return nullptr; }
    int32_t GetBuildNumber() const override { return 0; }
    AudioPlayerServices* GetAudioPlayerServices() const override { return nullptr; }
    bool StartMicrophoneRecording(const std::string&) override { return false; }
    void StopMicrophoneRecording() override {}
    void UploadNarration(const std::string&) override {}
    void ShowHudText(const std::string&, int, float, const glm::vec2&) override {}
    bool IsHudShowingText() const override { return false; }
    void SetFadeLevel(float) override {}
    std::string WordWrap(const std::string& text, int) const override { return text; }
    int GetVRSelectorState() const override { return 0; }
    void UpdateNarrationMenuState(int) override {}
    int GetFrontMenuState() const override { return 0; }
    void ShowSavePrompt(const std::string&, const std::string&, std::function<void()>,
                        std::function<void()>) override
    {
    }
    void CloseMenu() override {}
    void ReloadViewerPodium() override {}
    void UpdatePlaybackSpeed() override {}
    void SetTool(int, const std::string&) override {}
    int GetPresentationState() const override { return 0; }
    void StopPresentation() override {}
    float GetPresentationElapsedSeconds() const override { return 0.0f; }
    std::string GetCurrentPresentationFilePath() const override { return std::string(); }
    bool WillNarrationChangeProjects() const override { return false; }
    void UpdateCurrentPresentationNarration(const PresentationFile::Narration&) override {}
    bool IsLearningModuleRunning() const override { return false; }
    void StopLearningModule() override {}
    bool HasCurrentProject() const override { return false; }
    std::string GetBoundProjectName() const override { return std::string(); }
    std::string GetAttachedProjectName() const override { return std::string(); }
    Strokes GetLocalUserDrawings() const override { return {}; }
    void SetLocalUserDrawings(const Strokes&) override {}
    void ReloadDrawings() override {}
    void ReloadAnnotations() override {}
    void UpdateDrawingsFromWorldState() override {}
    void UploadMaskVolume() override {}
    bool AreMeshesPending() const override { return false; }
    bool IsProjectPending() const override { return false; }
    void CloseProjects() override {}
    void PlaceViewer(const glm::vec3&, const glm::vec3&, bool) override {}
    glm::vec3 GetCameraForward() const override { return glm::vec3(0.0f, 1.0f, 0.0f); }
    std::pair<glm::vec3, glm::vec3> GetRecordingViewer() const override
    {
        return {glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f)};
    }
    void ResetVirtualDisplay() override {}
    void SetDrone(const glm::vec3&, bool, bool) override {}
    std::string GetSupplementalImagePath() const override { return std::string(); }
    void SetSupplementalDisplayImage(const std::string&) override {}
    void ResetSupplementalSlides() override {}
    void RequestCapture(int, int, std::function<void(const Raster&)>) override {}
    void SetThumbnailCapture(bool) override {}
    void SetSeekThumbnailCapture(bool) override {}
    bool IsKeyFrameCapturing() const override { return false; }
    void EndVideoCapture() override {}
    bool StartVideoCapture(const std::string&, int, int) override { return false; }

protected:
    ~NeutralNarrationServices() = default;
};
