#pragma once
#include "aws/detail/RenewingCredentials.h"
#include "common/VeApi.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CSharpCallback;
class UserAuthenticator;

namespace CloudApi
{
struct TransferControl;
}

// One queued transfer of the cloud storage.
struct VE_API S3TransferTask
{
    // Download: the file's path inside the user's folder; upload: the local file.
    std::filesystem::path sourcePath;
    // Download: the local file to write; upload: the object's key.
    std::filesystem::path destinationPath;
    // Told (PerformVoidCallback) once the transfer has started; not owned, may be null.
    CSharpCallback* transferStartedCallback = nullptr;
    // Told PerformVoidCallback when the transfer completed, CancelCallback when it
    // failed for good, was cancelled or left the queue unstarted; not owned, may be null.
    CSharpCallback* transferCompletedCallback = nullptr;
    bool isUpload = false;
    // The settings' file, queued on a change of the settings.
    bool isConfiguration = false;
};

// The signed-in user's private folder of the cloud storage (the prefix of the user's
// storage id and "/"): uploads and downloads one at a time in queue order with
// progress and cancel, lists the user's files with their sizes and deletes one. Only
// the head of the queue runs, on a thread of its own, started by the first Update
// after the previous transfer ended. A failing transfer is tried three times in all,
// with a pause that doubles, then given up with CancelCallback and the queue moves on.
// Credentials that ran out are renewed with the log-in before the next try. Host
// callbacks are called after the queue's lock is released, so they may call back in.
// Uploads are private objects. With the setting "uploadConfigToCloud" on (off by
// default), a change of the settings queues one upload of the settings' file (at
// most one waits at a time). Without credentials nothing is sent.
class VE_API S3Handler
{
public:
    explicit S3Handler(UserAuthenticator* authenticator);
    // Cancels the running transfer and waits for its thread.
    ~S3Handler();
    S3Handler(const S3Handler&) = delete;
    S3Handler& operator=(const S3Handler&) = delete;

    // Takes the storage credentials and the user's storage id from the log-in and
    // installs the settings' upload.
    void SetCredentials();
    // Forgets credentials and storage id, removes the settings' upload, stops the
    // running transfer and empties the queue (CancelCallback on every task's callbacks).
    void ClearCredentials();

    // source: the file's path inside the user's folder (relative, without "." or ".."
    // parts); destination: the local file, replaced only once the download is complete.
    void AddDownloadTask(const std::filesystem::path& source,
                         const std::filesystem::path& destination,
                         CSharpCallback* started = nullptr, CSharpCallback* completed = nullptr);
    // source: the local file; key: the object's whole key (the user's folder included).
    void AddUploadTask(const std::filesystem::path& source, const std::string& key,
                       CSharpCallback* started = nullptr, CSharpCallback* completed = nullptr);
    // Starts the head task when it has not been started.
    void Update();
    // The running head with these paths is stopped (a multipart upload aborted); queued
    // tasks with these paths leave the queue with CancelCallback on both callbacks.
    // False, with an error line, when the queue is empty.
    bool CancelTransfer(std::filesystem::path source, std::filesystem::path destination);
    // True while the head task has been started.
    bool GetIsInProgress();
    // The running transfer's fraction done, 0 to 1 (0 for a total of 0).
    float GetProgress() const { return m_progress.load(); }
    std::string GetUserStorageID() const;
    // The user's files (their keys without the user's folder) and 64-bit sizes, every page of
    // the listing; empty on failure.
    std::map<std::string, long long> ListFiles();
    // Deletes the user's file (its path inside the user's folder).
    bool DeleteS3File(const std::filesystem::path& file);

private:
    struct Running;
    void RunHead(std::shared_ptr<Running> running, S3TransferTask task);
    CloudApi::Outcome Transfer(const S3TransferTask& task, CloudApi::TransferControl& control);
    void JoinFinishedWorker();
    void QueueConfiguration();

    AwsDetail::RenewingCredentials m_credentials;

    std::mutex m_mutex;
    std::deque<S3TransferTask> m_tasks;
    // The head's transfer while it runs (null when the head has not been started).
    std::shared_ptr<Running> m_running;
    std::thread m_worker;
    std::atomic<float> m_progress{0.0f};
    // Set by the settings' callback, which may run on any thread; Update queues the upload.
    std::shared_ptr<std::atomic<bool>> m_configChanged;
};
