#pragma once
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A read-write mapping of a whole file into memory. The file is created (or
// truncated) and grown to the wanted size; it is unmapped when the object dies.
namespace Platform
{
class FileMapping
{
public:
    FileMapping() = default;
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Fails with the system's error (errno in Code()) when the file cannot be
    // created, grown or mapped; EINVAL for a size of 0.
    Ve::Status Create(const std::string& path, uint64_t byteSize);
    void Close();

    uint8_t* Data() const { return m_data; }
    uint64_t Size() const { return m_size; }
    bool IsOpen() const { return m_data != nullptr; }

    // Writes the pages back and lets the system drop them from this process's
    // resident set; they stay mapped and are read again from the file on access.
    static void ReleaseFromWorkingSet(const void* address, size_t bytes);

private:
    int m_fd = -1;
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
};
} // namespace Platform
