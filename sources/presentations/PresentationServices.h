#pragma once
#include "foundation/learningmodules/LearningModule.h"

#include <cstdint>
#include <string>

class NarrationLibrary;
class NarrationPlayer;
class PresentationLibrary;

// What the presentation manager calls of the application: the narration player and the
// libraries, the learning-module runner, the podium and its preview, the HUD and menus, the
// dashboard, the capture of movies, the open projects and the uploads. Core implements it;
// every member answers neutrally when its component does not exist.
class PresentationServices
{
public:
    virtual NarrationPlayer* GetNarrationPlayer() const = 0;
    virtual PresentationLibrary* GetPresentationLibrary() const = 0;
    virtual NarrationLibrary* GetNarrationLibrary() const = 0;
    virtual int32_t GetBuildNumber() const = 0;

    virtual bool IsLearningModuleRunning() const = 0;
    virtual void StopLearningModule() = 0;
    virtual void RunPresentationLearningModule(const LearningModule& module) = 0;
    virtual void GoToNextExercise() = 0;
    virtual void GoToPreviousExercise(bool fromStart) = 0;

    // The podium in its viewer mode, its current preview marked for a refresh.
    virtual void ShowViewerPodium() = 0;
    virtual void ReloadViewerPodium() = 0;
    virtual void ShowNotification(const std::string& text, int durationMs) = 0;
    virtual void ShowHudText(const std::string& text, int durationMs) = 0;
    // The end prompt: the text under the title with one "Ok" button that does nothing.
    virtual void ShowEndPrompt(const std::string& text, const std::string& title) = 0;

    // The cloud dashboard is told the presentation's status (the concierge reports, or the
    // headset binds by itself); its last status: 0 ended, 1 running, 2 paused, 3 stopped.
    virtual bool ReportsPresentationStatus() const = 0;
    virtual int GetLastPresentationStatus() const = 0;
    virtual void SetLastPresentationStatus(int status) = 0;

    virtual void ResetSupplementalSlides() = 0;
    virtual void SetSupplementalDisplayImage(const std::string& path) = 0;
    virtual void ResetVirtualDisplay() = 0;
    virtual void ClearSubtitles() = 0;

    // A movie capture runs (the key-frame manager's capturing flag).
    virtual bool IsKeyFrameCapturing() const = 0;
    // The running capture's receiver ends at once.
    virtual void EndVideoCapture() = 0;
    // The movie's path without ".mp4", which the receiver appends.
    virtual bool StartVideoCapture(const std::string& path, int width, int height) = 0;

    virtual bool HasCurrentProject() const = 0;
    // Closes the projects and shows the default menu (called on the main thread).
    virtual void CloseProjectsToDefaultMenu() = 0;
    virtual std::string GetBoundProjectName() const = 0;
    virtual std::string GetAttachedProjectName() const = 0;
    // The volume library holds a project with this hash.
    virtual bool HasProjectWithHash(const std::string& hash) const = 0;

    // The quiz results file (absolute path, its file name) goes to the user's storage and
    // to the joined class, where the user may upload.
    virtual void UploadQuizResults(const std::string& absolutePath,
                                   const std::string& fileName) = 0;
    // The speech-to-text script's transcription of an audio file; true when it wrote one.
    virtual bool TranscribeFile(const std::string& inputPath, const std::string& outputPath) = 0;

protected:
    ~PresentationServices() = default;
};
