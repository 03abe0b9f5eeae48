#pragma once
#include "common/Result.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The ND2 reading library: the vendor's file access, reached only through this
// interface. The library is not available on this platform: the default
// implementation opens nothing and says so; SetNd2Library installs another one
// (a binding to a vendor build, or a test double).
//
// Implementations report failures through their results and throw nothing. The
// engine does not assume they are thread-safe: callers serialise
// the calls they make on one file handle.
namespace Platform
{
// An open file as the library knows it; null when none.
struct Nd2File;
using Nd2FileHandle = Nd2File*;

// One image of the file's sequence: `height` rows starting `widthBytes` bytes
// apart, each row `width` pixels of `components` interleaved samples of
// `bitsPerComponent` bits, little-endian.
struct Nd2Picture
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bitsPerComponent = 0;
    uint32_t components = 0;
    uint64_t widthBytes = 0;
    std::vector<uint8_t> data;
};

class Nd2Library
{
public:
    virtual ~Nd2Library() = default;

    // Opens the file at `path` (UTF-8, passed on as given); fails with the reason.
    virtual Ve::Result<Nd2FileHandle> Lim_FileOpenForReadUtf8(const std::string& path) = 0;
    // Releases a handle that Lim_FileOpenForReadUtf8 returned; null is ignored.
    virtual void Lim_FileClose(Nd2FileHandle file) = 0;

    // The file's attributes as a JSON object: "widthPx", "heightPx",
    // "componentCount", "bitsPerComponentInMemory", "pixelDataType" ("unsigned"
    // or "float") and "sequenceCount". "" on failure.
    virtual std::string Lim_FileGetAttributes(Nd2FileHandle file) = 0;
    // The file's metadata as a JSON object; the voxel size is
    // "channels"[0]["volume"]["axesCalibration"] (x, y, z in micrometres).
    // "" on failure.
    virtual std::string Lim_FileGetMetadata(Nd2FileHandle file) = 0;

    // Number of coordinate loops (dimensions of the sequence beyond x and y).
    virtual uint32_t Lim_FileGetCoordSize(Nd2FileHandle file) = 0;
    // Size of loop `coord` and its type ("TimeLoop", "ZStackLoop", "XYPosLoop",
    // ...) in `type`; 0 on failure.
    virtual uint32_t Lim_FileGetCoordInfo(Nd2FileHandle file, uint32_t coord,
                                          std::string& type) = 0;
    // The sequence index of the image at one index per loop, in loop order.
    virtual bool Lim_FileGetSeqIndexFromCoords(Nd2FileHandle file,
                                               const std::vector<uint32_t>& coords,
                                               uint32_t& seqIndex) = 0;
    // Fills `picture` with image `seqIndex` of the sequence; false on failure.
    virtual bool Lim_FileGetImageData(Nd2FileHandle file, uint32_t seqIndex,
                                      Nd2Picture& picture) = 0;
};

// The installed implementation (never null). Holders keep it alive, so a file
// opened through it can be closed through it after another is installed.
std::shared_ptr<Nd2Library> GetNd2Library();
// Installs `library` for every later open; null brings the default back.
// Returns the implementation installed before.
std::shared_ptr<Nd2Library> SetNd2Library(std::shared_ptr<Nd2Library> library);
} // namespace Platform
