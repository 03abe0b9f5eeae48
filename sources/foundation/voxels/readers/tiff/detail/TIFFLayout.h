#pragma once
#include "common/Result.h"
#include "foundation/voxels/raster/DataType.h"
#include "foundation/voxels/readers/common/MemoryFit.h"
#include "foundation/voxels/readers/tiff/detail/TIFFHandle.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TIFFDetail
{
// How one page stores its pixels, as far as decoding it depends on that.
struct PageFormat
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsPerSample = 1;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    uint16_t planarConfig = PLANARCONFIG_CONTIG;
    // YCbCr JPEG pages are decoded to RGB by libtiff's JPEG codec.
    bool jpegToRgb = false;

    // Everything but the width and height is equal.
    bool SameSamples(const PageFormat& other) const;
};

// The voxels a page gives: their element type and the samples of each pixel
// (a palette page gives three, red, green and blue).
struct VoxelFormat
{
    ProjectIO::DataType type = ProjectIO::UINT8;
    int samples = 0;
};

// The format of the page `tif` is at. For YCbCr JPEG pages it also asks libtiff
// to convert to RGB, which every handle must do again after changing page.
PageFormat ReadPageFormat(TIFF* tif);

// Fails for pages this reader does not decode.
Ve::Result<VoxelFormat> DescribeVoxels(const PageFormat& format);

// Bytes of one element of that type.
uint64_t ElementBytes(ProjectIO::DataType type);

// Bytes of one decoded page; 0 when the format is not supported.
uint64_t PageBytes(const PageFormat& format);

using ReaderCommon::FitsInMemory;

// The image pages of the file `handle` holds (opened with its first page): their
// directory offsets in file order, the pages of reduced resolution (thumbnails,
// pyramid levels) left out. Every directory is walked; with `checkExtents`, a page
// whose strips or tiles end past the end of the file (a truncated file) fails the scan.
// With `lost`, a directory chain that breaks (a directory that cannot be read, or data
// past the end of the file) after at least one full-resolution page ends the scan with
// the pages before the break, and *lost says why (it stays empty for a whole chain).
Ve::Result<std::vector<uint64_t>> ScanPages(TIFFHandle& handle, const std::string& path,
                                            bool checkExtents, std::string* lost = nullptr);

// The volume a list of TIFF files makes, as read from its first file.
struct StackLayout
{
    bool valid = false;
    std::vector<std::string> files;
    bool stackPerFile = true;

    PageFormat format; // of the first page of the first file
    VoxelFormat voxels;
    // Pages of each file, split as channel pages, z-slices and time frames (ImageJ
    // order: channel fastest, then slice, then frame); a plain multi-page file has
    // one channel page and one frame.
    int channelPages = 1;
    int slices = 1;
    int framesPerFile = 1;

    glm::ivec3 size = glm::ivec3(0, 0, 0);
    int frameCount = 0;
    // channelPages x samples: the channels SetIncludedChannels chooses from.
    int sourceChannels = 0;

    glm::vec3 voxelSize = glm::vec3(1.0f, 1.0f, 1.0f);
    std::string voxelUnit;

    // Page directory offsets of the first file, and of the others once read.
    std::vector<uint64_t> firstFilePages;
    mutable std::mutex pagesMutex;
    mutable std::map<size_t, std::vector<uint64_t>> otherFilePages;
};

// Reads the first file's layout. A list or a first file that cannot be used is
// logged and gives a layout that is not valid (size 0, no frames, no channels).
std::shared_ptr<StackLayout> ReadStackLayout(const std::vector<std::string>& files,
                                             bool stackPerFile);
} // namespace TIFFDetail
