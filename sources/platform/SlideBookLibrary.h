#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The SlideBook reading library: a closed vendor library that opens SlideBook
// files and serves their captures (volumes) plane by plane. This is the engine's
// own interface to it. Where no such library ships (Linux) the default
// implementation opens nothing; tests and ports install their own through
// SetSlideBookLibrary.
namespace Platform
{
// One file opened by the library. Every per-capture query takes the capture
// index first. Destroying the object releases it; it does not close the file.
class SlideBookFile
{
public:
    virtual ~SlideBookFile() = default;

    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int GetCaptureCount() const = 0;
    // The number of values of the position index that ReadImagePlaneBuf takes.
    virtual int GetPositionCount(int capture) const = 0;
    virtual int GetColumnCount(int capture) const = 0;    // x extent in voxels
    virtual int GetRowCount(int capture) const = 0;       // y extent
    virtual int GetPlaneCount(int capture) const = 0;     // z extent
    virtual int GetTimepointCount(int capture) const = 0; // time points
    virtual int GetChannelCount(int capture) const = 0;
    virtual void GetVoxelSize(int capture, float& x, float& y, float& z) const = 0;
    // Texts answer with their length in bytes; given a buffer they also write
    // the text into it, at most bufferSize bytes and without a terminator.
    virtual int GetChannelName(char* buffer, int bufferSize, int capture, int channel) const = 0;
    virtual uint16_t GetFirstWindowValue(int capture, int channel) const = 0;
    virtual uint16_t GetSecondWindowValue(int capture, int channel) const = 0;
    virtual float GetContrastValue(int capture, int channel) const = 0;
    virtual int GetCaptureName(char* buffer, int bufferSize, int capture) const = 0;
    virtual int GetCaptureComments(char* buffer, int bufferSize, int capture) const = 0;
    virtual int GetCaptureDate(char* buffer, int bufferSize, int capture) const = 0;
    // Writes one plane of column count x row count 16-bit voxels, rows one after
    // another, into buffer; true when it did.
    virtual bool ReadImagePlaneBuf(uint16_t* buffer, int capture, int position, int timepoint,
                                   uint16_t plane, int channel) = 0;
};

// What opens files.
class SlideBookLibrary
{
public:
    virtual ~SlideBookLibrary() = default;
    // False where the vendor library is missing.
    virtual bool IsAvailable() const = 0;
    // A new file object for `path` (narrow, as the library takes it); null when
    // the file cannot be opened.
    virtual std::unique_ptr<SlideBookFile> NewSBReadFile(const std::string& path, int flags) = 0;
};

// The library's entry point, through the installed implementation.
std::unique_ptr<SlideBookFile> III_NewSBReadFile(const std::string& path, int flags);
bool IsSlideBookLibraryAvailable();

// Installs `library` for every later call (null: the default again) and
// returns the one installed before. Safe to call from any thread.
std::shared_ptr<SlideBookLibrary> SetSlideBookLibrary(std::shared_ptr<SlideBookLibrary> library);
} // namespace Platform
