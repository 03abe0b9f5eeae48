#pragma once
#include "common/Result.h"
#include "usagereporter/UsageReporter.h"

#include <json/value.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

// What the reporter, its save tasks and its upload's answer share; the tasks keep it
// alive after the reporter has gone.
struct UsageReporter::Store
{
    std::mutex mutex;
    Session session;
    // The earlier runs (the document read at start-up), until an upload clears them.
    Json::Value log{Json::objectValue};
    float sinceSave = 0.0f;
    bool allowed = false;
    std::string key;
    std::filesystem::path path;
    // Counts the clearings: a save made before one is not written after it.
    uint64_t generation = 0;
    std::atomic<int> upload{UPLOAD_NONE};
};

namespace UsageLog
{
constexpr const char* kFileName = "metrics.json";
// The largest file read; a larger one is taken for damaged.
constexpr uint64_t kMaxFileBytes = 16 << 20;

// The scrambled file's bytes as the document, checked: an object whose "sessions", when
// present, is an array of objects. plain receives the unscrambled text.
Ve::Result<Json::Value> ParseFile(std::string bytes, const std::string& key, std::string& plain);
// The document with the current run appended, as the file's scrambled bytes.
std::string MakeFile(const Json::Value& log, const UsageReporter::Session& session,
                     const std::string& key);
// The text of the document with the run appended (what the file holds unscrambled).
std::string DocumentText(const Json::Value& log, const UsageReporter::Session& session);
} // namespace UsageLog
