#pragma once
#include "common/Result.h"

#include <cstddef>
#include <string>

// A whole file mapped read-only for a text parser, followed by at least one zero byte
// whatever the file's size: a file whose size is a multiple of the page size gets a
// zero page of its own behind it, so a scan that stops at the terminator never reads
// past the mapping. Unmapped when the object dies.
namespace Platform
{
class MappedTextFile
{
public:
    // The step that failed, as the text parsers report it.
    enum Step
    {
        Opening,
        Sizing,
        Mapping,
    };

    MappedTextFile() = default;
    ~MappedTextFile();
    MappedTextFile(const MappedTextFile&) = delete;
    MappedTextFile& operator=(const MappedTextFile&) = delete;

    // Fails with the system's error (errno in Code()); `failedStep` tells which step.
    Ve::Status Open(const std::string& path, Step* failedStep = nullptr);
    void Close();

    // The file's bytes; Data()[Size()] is zero. An empty file gives a valid empty text.
    const char* Data() const { return m_data; }
    size_t Size() const { return m_size; }

private:
    char* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mappedBytes = 0;
};
} // namespace Platform
