#pragma once
#include "common/Result.h"
#include "foundation/voxels/raster/Raster.h"
#include "platform/DurableFile.h"
#include "qeframework/qefilesystem/Location.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The work behind the faces of SaveImage.h, with its reasons: the faces report them.
namespace SaveImageDetail
{
// A picture whose first slice can be read row by row with the padded stride.
Ve::Status CheckPicture(const Raster& picture);

Ve::Result<std::vector<uint8_t>> EncodeJpeg(const Raster& picture, uint8_t quality);
Ve::Result<std::vector<uint8_t>> EncodePng(const Raster& picture);

using Platform::TempPathBeside;

// The bytes as the file `path` under `root`, written beside it and renamed into place;
// the missing folders of a root other than the working folder are created.
Ve::Status WriteFileBytes(const std::string& path, Qe::Location::Type root,
                          const std::vector<uint8_t>& bytes);

// How the TIFF writers turn one stored row into one file row.
struct TiffLayout
{
    enum class Kind
    {
        Plain,     // rows unchanged
        Selection, // only the kept channels of every pixel
        Exclusion, // 16-bit labels, excluded ones zeroed
    };
    Kind kind = Kind::Plain;
    int samplesPerPixel = 1;
    int bitsPerSample = 8;
    // Selection: per stored channel whether it is kept, and the bytes of one channel.
    std::vector<bool> keep;
    int channelBytes = 1;
    // Exclusion: the label bit set, or null.
    const uint8_t* excluded = nullptr;
};

// The layouts of the three writers for `raster`, or why it cannot be written so.
Ve::Result<TiffLayout> PlainTiffLayout(const Raster& raster, int samplesPerPixel);
Ve::Result<TiffLayout> SelectionTiffLayout(const Raster& raster, int channelsPerPixel,
                                           const std::vector<unsigned>& channels);
Ve::Result<TiffLayout> ExclusionTiffLayout(const Raster& raster, const uint8_t* excluded);

// Every slice as one page. `path` is used as given; a file that cannot be opened
// prints "TIFFOpen Error: <path>" to standard output.
Ve::Status WriteTiff(const Raster& raster, const TiffLayout& layout, const std::string& path);
} // namespace SaveImageDetail
