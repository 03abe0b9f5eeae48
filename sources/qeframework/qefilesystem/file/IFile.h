#pragma once
#include "common/VeApi.h"
#include <cstddef>
#include <filesystem>
#include <memory>

namespace Qe
{
// The one byte-stream abstraction of the engine: disk files, archive entries and
// in-memory streams all look like this. Seek, Tell and Read are const because the
// position is mutable state of the object, not part of its content.
class VE_API IFile
{
public:
    // Every mode is binary; the bytes are read and written unchanged.
    enum MODE
    {
        FILE_READ = 0,          // "rb"
        FILE_WRITE = 1,         // "wb"
        FILE_APPEND = 2,        // "ab"
        FILE_APPEND_PLUS = 3,   // "a+b"
        FILE_READ_UPDATE = 4,   // "r+b"
        FILE_WRITE_UPDATE = 5,  // "w+b"
        FILE_APPEND_UPDATE = 6, // "w+b" as well: it truncates like FILE_WRITE_UPDATE
    };

    virtual ~IFile() = default;

    // The whole content in memory, or null where the object has none.
    virtual const char* GetPointerConst() const = 0;
    // Writable view of the whole content, or null.
    virtual char* GetPointer() = 0;
    // Opens a file by path; only disk files can.
    virtual bool Open(const std::filesystem::path& path, MODE mode) = 0;
    // True when there is something to read from or write to.
    virtual bool Valid() const = 0;
    // Absolute position from the start.
    virtual void Seek(size_t position) const = 0;
    virtual size_t Tell() const = 0;
    virtual size_t GetSize() const = 0;
    // True only when all length bytes were read; count receives the bytes read.
    virtual bool Read(char* destination, size_t length, size_t* count = nullptr) const = 0;
    // Wide text written as its raw bytes: length counts bytes, not characters.
    virtual bool Write(const wchar_t* data, size_t length) = 0;
    // True only when all length bytes were written.
    virtual bool Write(const char* data, size_t length) = 0;
    virtual void Flush() = 0;
};

using IFilePtr = std::shared_ptr<IFile>;
} // namespace Qe
