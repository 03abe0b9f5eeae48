#pragma once
#include "common/VeApi.h"
#include "datalibraries/presentation/PresentationFile.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qefilesystem/Location.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CSharpCallback;
class PresentationServices;

// Plays a presentation file item by item: its narrations through the narration player and
// its learning modules through the learning-module runner, in the file's order, with next,
// previous and jumps, a timeline across the narrations (durations, elapsed time, seeking and
// seek thumbnails), an end prompt with the quiz score, the quiz results as CSV, subtitles
// generated from the narrations' audio, a movie of the whole presentation, project checks and
// the conversion of old-format presentations and narrations with progress.
//
// Everything runs on the thread that owns the window, except the subtitle task and the
// convert-all task on the task pool. The convert-all task only sequences: it hands every
// start to the main thread and reads the state and the progress through atomics. An index
// that names no item of the current presentation never starts anything.
class VE_API PresentationManager
{
public:
    enum State : int
    {
        Idle = 0,
        Playing = 1,
        Converting = 2,
    };

    // services may be null: nothing then plays, and every query answers neutrally.
    explicit PresentationManager(PresentationServices* services);
    ~PresentationManager();
    PresentationManager(const PresentationManager&) = delete;
    PresentationManager& operator=(const PresentationManager&) = delete;

    int GetState() const { return m_state.load(); }
    bool GetIsPendingPlay() const { return m_pendingPlay; }
    PresentationFile GetCurrentPresentation() const { return m_currentPresentation; }
    std::wstring GetCurrentPresentationFilePath() const { return m_currentPresentationPath; }
    // The narration index below format 3, else the position in the playing order.
    int GetPresentationIndex() const;
    int GetNarrationIndex() const { return m_narrationIndex; }
    int GetLearningModuleIndex() const { return m_learningModuleIndex; }
    size_t GetCurrentPresentationNumberOfItems() const;

    void SetUpdateHighlightedNarrationCallback(CSharpCallback* callback)
    {
        m_updateHighlightedNarrationCallback = callback;
    }
    void SetPlayPresentationCallback(CSharpCallback* callback)
    {
        m_playPresentationCallback = callback;
    }
    void SetStopPresentationCallback(CSharpCallback* callback)
    {
        m_stopPresentationCallback = callback;
    }
    void SetUpdatePresentationOverviewCallback(CSharpCallback* callback)
    {
        m_updatePresentationOverviewCallback = callback;
    }
    void UpdatePresentationOverview();

    // The presentation at path under root, unscrambled with the library's key; empty (or as
    // far as it could be read) with the reason logged when it cannot be read.
    PresentationFile ReadPresentationFile(const std::filesystem::path& path,
                                          Qe::Location::Type root = Qe::Location::Resources);
    // The library presentation whose file name without extension is name, from its item
    // startIndex; whether it plays.
    bool PlayPresentation(const std::string& name, int startIndex = 0);
    bool PlayPresentation(const char* name, int startIndex = 0)
    {
        return PlayPresentation(std::string(name), startIndex);
    }
    // The presentation file at path (under Resources); whether it plays.
    bool PlayPresentation(const std::filesystem::path& path);
    void StartCurrentPresentationItem();
    void PlayNextPresentationItem();
    void PlayPreviousPresentationItem();
    void SetPresentationIndex(int index);
    void SetNarrationIndex(int index);
    void MoveIndexesForward(int position);
    // Only while playing; pendingPlay tells the host another presentation follows.
    void StopPlaying(bool pendingPlay = false);
    void Update(double dt = 0.0);

    // Timeline.
    std::vector<float> GetCurrentPresentationNarrationDurations() const
    {
        return m_narrationDurations;
    }
    float GetCurrentPlayingPresentationDuration() const;
    float GetElapsedSeconds() const;
    bool GetIsSeekEnabled() const;
    float GetPresentationDuration(const std::string& name);
    Raster GetSeekThumbnail(float seconds) const;
    bool Seek(double seconds);
    // A movie of the presentation in the user's videos under name (the title when empty),
    // numbered after the files already there.
    void RecordVideo(const std::string& name);
    // The names of the projects the library presentation needs that the volume library lacks.
    std::vector<std::string> CheckProjects(const std::string& fileName);
    bool WillNarrationChangeProjects() const;

    // Quiz results and subtitles.
    std::pair<int32_t, int32_t> WriteQuizResults();
    void GenerateSubtitles(const std::string& path);

    // Conversion of old formats.
    bool ConvertPresentationToNewFormat(const std::string& name);
    void ConvertAllPresentationsToNewFormat();
    void CancelConversion() { m_cancelConversion = true; }
    float GetConversionPercentage() const { return m_conversionPercentage.load(); }
    std::string GetConversionName() const;
    std::pair<int, int> GetConversionItemizedProgress() const
    {
        return {m_conversionItem.load(), m_conversionItemCount.load()};
    }
    void UpdateCurrentNarration(const PresentationFile::Narration& narration);

    // The frame size of a movie for the capture settings (resolution, mode).
    static std::pair<int, int> VideoFrameSize(int resolution, const std::string& mode);
    // The time as the quiz file writes it: hours, minutes and seconds of at least two digits.
    static std::string FormatQuizTime(float seconds);
    // One CSV field, quoted when it holds a comma, a quote or a line break.
    static std::string QuoteCsvField(const std::string& text);
    // A name made safe as one file name: separators, "..", and control characters become "_".
    static std::string SafeFileName(const std::string& name);

    // The presentation at path under root, its body unscrambled with key when it is protected.
    static PresentationFile ReadPresentationFrom(const std::filesystem::path& path,
                                                 Qe::Location::Type root, const std::string& key);

private:
    PresentationFile::PresentationItemType CurrentItemType() const;
    bool IsOrdered() const;
    void ComputeNarrationDurations();
    // The order position of narration n (-1 when the order holds none for it).
    int OrderPositionOfNarration(int narration) const;
    bool CheckBuildNumber();
    bool FindLibraryEntry(const std::string& name, std::string& fileName) const;
    void EndPresentation();
    void ReportStatus(int status, bool onlyWhenChanged);
    void StepConversion();
    void Invoke(CSharpCallback* callback) const;
    void SetConversionName(const std::string& name);
    // Runs job on the main thread and returns its result once it ran (false when the pool
    // stopped first).
    bool RunOnMainThread(const std::function<bool()>& job);
    // Asks ready on the main thread every 50 ms until it answers true; false at shut-down.
    bool WaitOnMainThread(const std::function<bool()>& ready);
    void RunConvertAll(const std::vector<std::string>& presentations,
                       const std::vector<std::string>& narrations);

    PresentationServices* m_services;
    PresentationFile m_currentPresentation;
    std::wstring m_currentPresentationPath;
    int32_t m_presentationIndex = 0;
    int32_t m_narrationIndex = 0;
    int32_t m_learningModuleIndex = 0;
    std::vector<float> m_narrationDurations;
    std::atomic<int> m_state{Idle};
    bool m_pendingPlay = false;
    std::atomic<float> m_conversionPercentage{0.0f};
    mutable std::mutex m_conversionNameMutex;
    std::string m_conversionName;
    std::atomic<int> m_conversionItem{0};
    std::atomic<int> m_conversionItemCount{0};
    std::atomic<bool> m_cancelConversion{false};
    // Shared with the convert-all task, which clears it when it ends or is dropped unrun.
    std::shared_ptr<std::atomic<bool>> m_convertAllRunning =
        std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> m_shuttingDown{false};
    // Main-thread jobs of the convert-all task run only while this lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    CSharpCallback* m_updateHighlightedNarrationCallback = nullptr;
    CSharpCallback* m_playPresentationCallback = nullptr;
    CSharpCallback* m_stopPresentationCallback = nullptr;
    CSharpCallback* m_updatePresentationOverviewCallback = nullptr;
};
