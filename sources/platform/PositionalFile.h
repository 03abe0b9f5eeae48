#pragma once
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace Platform
{
// A file opened for reading only, read at offsets named by each call. No read moves
// a shared position, so any number of threads may read through one object at once.
// Bytes written through another handle of the same file are seen once that handle
// has handed them to the system (a flushed stdio stream, a finished write call).
class PositionalFile
{
public:
    PositionalFile() = default;
    ~PositionalFile();
    PositionalFile(const PositionalFile&) = delete;
    PositionalFile& operator=(const PositionalFile&) = delete;

    // Fails with the system's error (errno in Code()) when the file cannot be opened.
    // Not to be called while other threads read.
    Ve::Status Open(const std::filesystem::path& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Exactly `length` bytes from `offset` into `destination`; false for a read that
    // ends early (the end of the file) or fails.
    bool ReadAt(uint64_t offset, void* destination, size_t length) const;
    // The file's current size as the system knows it; 0 when closed or not known.
    uint64_t GetSize() const;

private:
    int m_fd = -1;
};
} // namespace Platform
