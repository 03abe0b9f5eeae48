#pragma once
#include "presentations/PresentationServices.h"

// The manager's services with only a player and libraries behind them: no runner, podium,
// HUD, menus, dashboard, capture, projects or uploads. Programs that run the manager alone
// (a benchmark, a fuzz target) derive from it and give it their player and libraries.
class NeutralPresentationServices : public PresentationServices
{
public:
    NarrationPlayer* GetNarrationPlayer() const override { return player; }
    PresentationLibrary* GetPresentationLibrary() const override { return library; }
    NarrationLibrary* GetNarrationLibrary() const override { return narrationLibrary; }
    int32_t GetBuildNumber() const override { return 0; }
    bool IsLearningModuleRunning() const override { return false; }
    void StopLearningModule() override {}
    void RunPresentationLearningModule(const LearningModule&) override {}
    void GoToNextExercise() override {}
    void GoToPreviousExercise(bool) override {}
    void ShowViewerPodium() override {}
    void ReloadViewerPodium() override {}
    void ShowNotification(const std::string&, int) override {}
    void ShowHudText(const std::string&, int) override {}
    void ShowEndPrompt(const std::string&, const std::string&) override {}
    bool ReportsPresentationStatus() const override { return false; }
    int GetLastPresentationStatus() const override { return 0; }
    void SetLastPresentationStatus(int) override {}
    void ResetSupplementalSlides() override {}
    void SetSupplementalDisplayImage(const std::string&) override {}
    void ResetVirtualDisplay() override {}
    void ClearSubtitles() override {}
    bool IsKeyFrameCapturing() const override { return false; }
    void EndVideoCapture() override {}
    bool StartVideoCapture(const std::string&, int, int) override { return false; }
    bool HasCurrentProject() const override { return false; }
    void CloseProjectsToDefaultMenu() override {}
    std::string GetBoundProjectName() const override { return std::string(); }
    std::string GetAttachedProjectName() const override { return std::string(); }
    bool HasProjectWithHash(const std::string&) const override { return false; }
    void UploadQuizResults(const std::string&, const std::string&) override {}
    bool TranscribeFile(const std::string&, const std::string&) override { return false; }

    NarrationPlayer* player = nullptr;
    PresentationLibrary* library = nullptr;
    NarrationLibrary* narrationLibrary = nullptr;
};
