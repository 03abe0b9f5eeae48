#pragma once
#include "common/VeApi.h"
#include "qeframework/qefilesystem/file/IFile.h"

#include <cstddef>
#include <memory>

// Three files over memory. All of them read with a bounded copy: a read running
// past the end copies what is left, moves to the end and returns false. Seek
// does not check its position; a read or write from beyond the end fails.

namespace Qe
{
// What the three memory files share: the bytes, their count and the position. They
// cannot be opened by path, take no wide text and have nothing to flush; a write
// stays in place unless the file says otherwise.
class VE_API MemoryFileBase : public IFile
{
public:
    MemoryFileBase(const MemoryFileBase&) = delete;
    MemoryFileBase& operator=(const MemoryFileBase&) = delete;

    const char* GetPointerConst() const override { return m_buffer; }
    bool Open(const std::filesystem::path& path, MODE mode) override;
    bool Valid() const override { return m_buffer != nullptr; }
    void Seek(size_t position) const override { m_position = position; }
    size_t Tell() const override { return m_position; }
    size_t GetSize() const override { return m_size; }
    bool Read(char* destination, size_t length, size_t* count = nullptr) const override;
    bool Write(const wchar_t* data, size_t length) override;
    // In place: false, and nothing written, when it would pass the end.
    bool Write(const char* data, size_t length) override;
    void Flush() override {}

protected:
    MemoryFileBase(char* buffer, size_t size) : m_buffer(buffer), m_size(size) {}

    char* m_buffer;
    size_t m_size;
    mutable size_t m_position = 0;
};

// An owned copy of some bytes with a fixed size; writes stay within that size.
// Archive entries and library files are handed out as these.
class VE_API MemoryFile : public MemoryFileBase
{
public:
    // Copies length bytes from data; with null data the content is left
    // uninitialised for the caller to fill through GetPointer.
    MemoryFile(const void* data, size_t length);
    ~MemoryFile() override;

    char* GetPointer() override { return m_buffer; }
};
} // namespace Qe

// The growing in-memory stream of serialisation and network packets. Writing at
// or past the end extends the content; the capacity grows to the next power of
// two so that many small writes cost amortised constant time per byte.
class VE_API MemoryFileAppenable : public Qe::MemoryFileBase
{
public:
    // Empty, with room for 50 bytes.
    MemoryFileAppenable();
    // n bytes of uninitialised content.
    explicit MemoryFileAppenable(size_t n);
    // Adopts n bytes of content from data, which must come from malloc: the
    // object frees it.
    MemoryFileAppenable(void* data, size_t n);
    ~MemoryFileAppenable() override;

    char* GetPointer() override { return m_buffer; }
    using MemoryFileBase::Write;
    // Writes at the position, growing the content to position + length when
    // needed; false only when the memory cannot be had.
    bool Write(const char* data, size_t length) override;

    // Bytes allocated; once grown it keeps one spare byte beyond the content.
    size_t GetCapacity() const { return m_capacity; }

private:
    size_t m_capacity;
};

// A view of memory owned elsewhere (packets, mapped data) for reading or for
// patching in place without a copy; nothing is freed. GetPointer gives null:
// only GetPointerConst exposes the bytes.
class VE_API MemoryFileNoCopy : public Qe::MemoryFileBase
{
public:
    MemoryFileNoCopy(void* data, size_t length);

    char* GetPointer() override { return nullptr; }
};

// Bytes kept alive by a shared owner (a received frame), read and patched in place like
// a view; parts of them are handed out as further files sharing the owner, without a
// copy, so that a picture of many megabytes inside a frame is not copied out of it. The
// owner's bytes must not change through anything but these files.
class VE_API MemoryFileShared : public Qe::MemoryFileBase
{
public:
    MemoryFileShared(std::shared_ptr<void> owner, void* data, size_t length);

    char* GetPointer() override { return m_buffer; }
    // length bytes from offset as a file of their own sharing the owner; null when they
    // pass the end.
    std::unique_ptr<MemoryFileShared> Share(size_t offset, size_t length) const;

private:
    std::shared_ptr<void> m_owner;
};
