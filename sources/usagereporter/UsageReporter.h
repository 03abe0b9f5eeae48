#pragma once
#include "common/VeApi.h"

#include <map>
#include <memory>
#include <string>

// Records how the engine is used in one run (build, start, running time, named time
// counters and event counts) and, for a user who allowed it (the setting
// "sendUsageReports", off by default), keeps the runs not yet reported in
// "metrics.json" of the program's data folder (readable by that user only,
// scrambled with the key of the setting "usageFileKey") and sends them to the usage
// service (the "usage" entry of the settings' service table) at the next start. An
// answer of 200 clears them. Without that permission nothing is written or sent.
//
// Update, UpdateLogTime and LogEvent may come from any thread; saving runs on the
// process-wide worker pool, the upload's answer on an HTTP worker.
class VE_API UsageReporter
{
public:
    struct Session
    {
        int buildNumber = 0; // -1 for a local build
        float runTime = 0.0f;
        std::string startTimeStamp; // UTC, "2024-03-05T14:07:09Z"
        std::map<std::string, float> logTimes;
        std::map<std::string, int> events;
    };

    enum UploadState
    {
        UPLOAD_NONE = 0,    // nothing to send, or not allowed
        UPLOAD_PENDING = 1, // sent, no answer yet
        UPLOAD_DONE = 2,    // answered 200: the earlier runs are cleared
        UPLOAD_FAILED = 3,  // kept for the next start
    };

    // The build number text ("local" for a local build).
    explicit UsageReporter(const std::string& buildNumber);
    ~UsageReporter();
    UsageReporter(const UsageReporter&) = delete;
    UsageReporter& operator=(const UsageReporter&) = delete;

    // Adds the frame's step; saves once more than 30 seconds went by since the last save.
    void Update(float seconds);
    void UpdateLogTime(const std::string& name, float seconds);
    void LogEvent(const std::string& name);

    Session GetSession() const;
    int GetUploadState() const;

    struct Store;

private:
    void Save();

    std::shared_ptr<Store> m_store;
};
