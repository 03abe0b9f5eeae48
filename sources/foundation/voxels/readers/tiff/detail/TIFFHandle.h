#pragma once
#include <cstdint>
#include <string>

#include <tiffio.h>

namespace TIFFDetail
{
// One libtiff handle on a file, for reading. The file is read, never mapped: a file
// that shrinks while mapped would end the process. libtiff's errors are collected
// here rather than passed to its process-wide handlers (which print to standard
// error), so that every read can report its own. Its warnings are not logged (the
// private tags of nearly every microscope writer raise them); they only explain a
// failure that libtiff did not call an error.
class TIFFHandle
{
public:
    // With `headerOnly` no page is read until GoToPage.
    TIFFHandle(const std::string& path, bool headerOnly);
    ~TIFFHandle();
    TIFFHandle(const TIFFHandle&) = delete;
    TIFFHandle& operator=(const TIFFHandle&) = delete;

    bool IsOpen() const { return m_tif != nullptr; }
    TIFF* Get() const { return m_tif; }
    // Makes the page whose directory starts at `ifdOffset` the current one.
    bool GoToPage(uint64_t ifdOffset);
    // Why the last operation failed: the errors since the last call, joined (the
    // warnings when there were none); then forgets both.
    std::string TakeErrors();
    // Forgets what was reported so far, before an operation whose failure is to be told.
    void ForgetMessages()
    {
        m_errors.clear();
        m_warnings.clear();
    }

private:
    static int OnError(TIFF* tif, void* self, const char* module, const char* format, va_list args);
    static int OnWarning(TIFF* tif, void* self, const char* module, const char* format,
                         va_list args);

    static void Append(std::string& text, const char* module, const char* format, va_list args);

    TIFF* m_tif = nullptr;
    std::string m_errors;
    std::string m_warnings;
};
} // namespace TIFFDetail
