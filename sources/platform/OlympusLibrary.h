#pragma once
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The Olympus image data access library (".oir" and ".vsi" files), reached only
// through this interface. The library is not available on this platform: the
// default implementation opens nothing and says so; SetOlympusLibrary installs
// another one (a binding to a vendor build, or a test double).
//
// Implementations report failures through their results and throw nothing. The
// engine does not assume they are thread-safe: callers serialise
// the calls they make on one open file.
namespace Platform
{
enum class OlympusSampleType : int32_t
{
    UInt8,
    UInt16,
    UInt32,
    Float32,
};

// What an axis of the image counts, beyond x, y and channels.
enum class OlympusAxisKind : int32_t
{
    ZStack,
    TimeLapse,
    Other, // wavelength, stage position, ...
};

struct OlympusAxis
{
    OlympusAxisKind kind = OlympusAxisKind::Other;
    std::string name;
    int64_t size = 0;
};

// The image of a file: the plane in pixels, its axes in the library's order, one
// name per channel; every channel has the same sample type.
struct OlympusLayout
{
    int64_t width = 0;
    int64_t height = 0;
    OlympusSampleType sampleType = OlympusSampleType::UInt8;
    std::vector<OlympusAxis> axes;
    std::vector<std::string> channelNames;
};

// One open file; closed when destroyed.
class OlympusImageFile
{
public:
    virtual ~OlympusImageFile() = default;

    // The layout, or why it cannot be read.
    virtual Ve::Result<OlympusLayout> GetLayout() = 0;
    // Copies the rectangle at (x, y) of `width` by `height` pixels of one channel,
    // at one index per axis (in GetLayout's order), into `buffer`: rows of `width`
    // samples, packed, little-endian. `bufferBytes` is the buffer's size.
    virtual Ve::Status ReadRect(int channel, const std::vector<int64_t>& axisIndices, int64_t x,
                                int64_t y, int64_t width, int64_t height, void* buffer,
                                size_t bufferBytes) = 0;
};

class OlympusLibrary
{
public:
    virtual ~OlympusLibrary() = default;

    // Opens the file at `path` (UTF-8); fails with the reason.
    virtual Ve::Result<std::unique_ptr<OlympusImageFile>> Open(const std::string& path) = 0;
};

// Bytes of one sample of `type`.
size_t OlympusSampleBytes(OlympusSampleType type);

// The installed implementation (never null). Holders keep it alive, so their
// files stay valid after another is installed.
std::shared_ptr<OlympusLibrary> GetOlympusLibrary();
// Installs `library` for every later open; null brings the default back.
// Returns the implementation installed before.
std::shared_ptr<OlympusLibrary> SetOlympusLibrary(std::shared_ptr<OlympusLibrary> library);
} // namespace Platform
