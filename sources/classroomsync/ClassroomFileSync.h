#pragma once
#include "common/VeApi.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

class PresentationLibrary;
class VolumeLibrary;

// Brings the education files an administrator published up to date: the back end's list
// of published files with their checksums ("classroom" in the settings' service table, the
// account of "classroomAccountKey", the client secret of "classroomClientSecret") is
// compared with the local copies, the missing and changed ones are fetched through
// presigned URLs into the folder "mandatory" under the program data and registered with
// the volume library (projects) or imported into the presentation library. A download
// replaces the old copy only when its checksum is the published one.
//
// The host starts a sync and polls its progress; the work runs on the task pool.
//
//   sync.SyncEducationFiles();
//   while (sync.GetDownloadPercentage() < 100.0f) ...
//   if (!sync.GetSyncError().empty()) ...
class VE_API ClassroomFileSync
{
public:
    ClassroomFileSync(VolumeLibrary* volumes, PresentationLibrary* presentations);
    // Cancels a running sync and waits until it has ended.
    ~ClassroomFileSync();
    ClassroomFileSync(const ClassroomFileSync&) = delete;
    ClassroomFileSync& operator=(const ClassroomFileSync&) = delete;

    // Clears an earlier cancel, the progress and the error, and queues one sync; returns
    // at once. Refused with a warning while a sync runs.
    void SyncEducationFiles();
    // 0 to 100; 100 once a sync has ended, whether it succeeded or not.
    float GetDownloadPercentage() const { return m_percentage.load(); }
    // (the number of the file being downloaded, 1-based; the files to download).
    std::pair<int, int> GetDownloadItemizedProgress() const;
    std::string GetDownloadName() const;
    // Why the last sync did not bring every file up to date; empty when it did.
    std::string GetSyncError() const;
    bool IsSyncing() const { return m_running.load(); }
    // The next file is not started; the sync ends at 100.
    void CancelDownload() { m_cancel.store(true); }

private:
    void RunSync();
    void SetName(const std::string& name);
    void Fail(const std::string& reason);
    void End();

    VolumeLibrary* m_volumes;
    PresentationLibrary* m_presentations;
    std::atomic<float> m_percentage{0.0f};
    std::atomic<int> m_downloaded{0};
    std::atomic<int> m_total{0};
    std::atomic<bool> m_cancel{false};
    std::atomic<bool> m_running{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    std::string m_name;
    std::string m_error;
};
