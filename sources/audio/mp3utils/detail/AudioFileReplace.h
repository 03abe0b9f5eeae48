#pragma once
#include "common/Result.h"

#include <cstddef>
#include <filesystem>
#include <string>

namespace AudioFileDetail
{
// The file an audio output is written to before it takes its final name: hidden, beside
// the target, with the target's extension (by which FFmpeg picks the container). Commit
// flushes it and renames it over the target; without a commit it is removed.
class Replacement
{
public:
    explicit Replacement(const std::string& target);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    explicit operator bool() const { return m_status.IsOk(); }
    const Ve::Status& GetStatus() const { return m_status; }
    const std::string& GetTempPath() const { return m_temp; }
    Ve::Status Commit();

private:
    std::filesystem::path m_target;
    std::string m_temp;
    Ve::Status m_status;
    bool m_committed = false;
};

// A file of a unique name in the temporary folder, removed when the object goes.
class TempFile
{
public:
    explicit TempFile(const std::string& extension);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    explicit operator bool() const { return m_status.IsOk(); }
    const Ve::Status& GetStatus() const { return m_status; }
    const std::string& GetPath() const { return m_path; }
    Ve::Status Write(const char* data, size_t size) const;
    Ve::Result<std::string> ReadAll() const;

private:
    std::string m_path;
    Ve::Status m_status;
};
} // namespace AudioFileDetail
