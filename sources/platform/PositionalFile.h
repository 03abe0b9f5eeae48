#pragma once
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>

namespace Platform
{
// A file read (and, when opened for it, written) at offsets named by each call. No read
// or write moves a shared position, so any number of threads may read and write through
// one object at once, each at its own bytes. Bytes written through another handle of the
// same file are seen once that handle has handed them to the system (a flushed stdio
// stream, a finished write call).
class PositionalFile
{
public:
    PositionalFile() = default;
    ~PositionalFile();
    PositionalFile(const PositionalFile&) = delete;
    PositionalFile& operator=(const PositionalFile&) = delete;

    // Fails with the system's error (errno in Code()) when the file cannot be opened.
    // Not to be called while other threads read.
    // With `writable`, the existing file is opened for writing too.
    Ve::Status Open(const std::filesystem::path& path, bool writable = false);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    // Exactly `length` bytes from `offset` into `destination`; false for a read that
    // ends early (the end of the file) or fails.
    bool ReadAt(uint64_t offset, void* destination, size_t length) const;
    // Exactly `length` bytes of `source` at `offset`, the file growing as needed; false
    // when the file was not opened for writing or the system takes fewer.
    bool WriteAt(uint64_t offset, const void* source, size_t length) const;
    // The `count` ranges one after another from `offset`, in one call where the system
    // takes them all at once; false as WriteAt.
    bool WriteGatheredAt(uint64_t offset, const std::pair<const char*, size_t>* ranges,
                         size_t count) const;
    // The file's current size as the system knows it; 0 when closed or not known.
    uint64_t GetSize() const;
    // Allocates the file's room for `length` bytes from `offset` without changing its size,
    // so that writes there later need not find it one page after another; false where the
    // system cannot, which costs only that speed.
    bool Preallocate(uint64_t offset, uint64_t length) const;
    // Gives back room allocated beyond the file's end.
    bool ReleaseBeyondEnd() const;
    // Flushes what was written to the disk; false when the system cannot.
    bool Sync() const;

private:
    int m_fd = -1;
};
} // namespace Platform
