#pragma once
#include "qeframework/qefilesystem/file/IFile.h"

#include <cstdio>

namespace Qe
{
// A disk file over a C stdio stream. Qe::FileSystem hands these out for every
// root on disk and names the type Qe::FileSystem::CFile; code below the file
// system (the ZIP reader unpacking to disk) uses it directly.
class CFile : public IFile
{
public:
    // Opens at once; an unknown mode or a failed open leaves it not Valid.
    CFile(const std::filesystem::path& path, MODE mode);
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // The stdio mode string of a mode ("rb", "wb", ...), or "" for an unknown one.
    static const char* ModeString(MODE mode);

    const char* GetPointerConst() const override { return nullptr; }
    char* GetPointer() override { return nullptr; }
    // Closes any stream held and opens path; true when a stream was obtained.
    bool Open(const std::filesystem::path& path, MODE mode) override;
    bool Valid() const override { return m_file != nullptr; }
    void Seek(size_t position) const override;
    size_t Tell() const override;
    // Leaves the position where it was.
    size_t GetSize() const override;
    bool Read(char* destination, size_t length, size_t* count = nullptr) const override;
    bool Write(const wchar_t* data, size_t length) override;
    bool Write(const char* data, size_t length) override;
    void Flush() override;

private:
    FILE* m_file = nullptr;
};
} // namespace Qe
