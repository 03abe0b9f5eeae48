#pragma once
#include "presentations/PresentationServices.h"
#include "presentations/previews/PreviewServices.h"

class Core;
class CoreNarrationServices;

// The presentation manager's and the previews' view of Core: each member answers through the
// component it names (the narration player and libraries, the learning-module runner, the podium,
// the HUD and menus, the concierge, the capture, the projects, the uploads and the speech runner),
// neutrally while that component does not exist.
class CorePresentationServices final : public PresentationServices, public PreviewServices
{
public:
    CorePresentationServices(Core* core, CoreNarrationServices* narration)
        : m_core(core), m_narration(narration)
    {
    }

    NarrationPlayer* GetNarrationPlayer() const override;
    std::vector<std::filesystem::path> GetActiveSlides() const override;
    int GetSlideIndex() const override;
    void SetSlideIndex(int index, bool forward) override;
    ImageRender* GetImageRender() const override;
    std::string GetCardPicture(const std::filesystem::path& path) const override;
    void AddToScene(const std::shared_ptr<InteractiveObject>& object) override;
    void RemoveFromScene(const std::shared_ptr<InteractiveObject>& object) override;
    PresentationManager* GetPresentationManager() const override;
    PresentationLibrary* GetPresentationLibrary() const override;
    NarrationLibrary* GetNarrationLibrary() const override;
    int32_t GetBuildNumber() const override;
    bool IsLearningModuleRunning() const override;
    void StopLearningModule() override;
    void RunPresentationLearningModule(const LearningModule& module) override;
    void GoToNextExercise() override;
    void GoToPreviousExercise(bool fromStart) override;
    void ShowViewerPodium() override;
    void ReloadViewerPodium() override;
    void ShowNotification(const std::string& text, int durationMs) override;
    void ShowHudText(const std::string& text, int durationMs) override;
    void ShowEndPrompt(const std::string& text, const std::string& title) override;
    bool ReportsPresentationStatus() const override;
    int GetLastPresentationStatus() const override;
    void SetLastPresentationStatus(int status) override;
    void ResetSupplementalSlides() override;
    void SetSupplementalDisplayImage(const std::string& path) override;
    void ResetVirtualDisplay() override;
    void ClearSubtitles() override;
    bool IsKeyFrameCapturing() const override;
    void EndVideoCapture() override;
    bool StartVideoCapture(const std::string& path, int width, int height) override;
    bool HasCurrentProject() const override;
    void CloseProjectsToDefaultMenu() override;
    std::string GetBoundProjectName() const override;
    std::string GetAttachedProjectName() const override;
    bool HasProjectWithHash(const std::string& hash) const override;
    void UploadQuizResults(const std::string& absolutePath, const std::string& fileName) override;
    bool TranscribeFile(const std::string& inputPath, const std::string& outputPath) override;

private:
    Core* m_core;
    CoreNarrationServices* m_narration;
};
