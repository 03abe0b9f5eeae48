#include "capture/saveimage/detail/ImageEncoding.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <tiffio.h>

namespace SaveImageDetail
{
namespace
{
Ve::Status CheckVolume(const Raster& raster)
{
    const glm::ivec3 size = raster.GetSize();
    if (size.x < 1 || size.y < 1 || size.z < 1 || !raster.Valid())
    {
        return Ve::Status::Error("the raster of " + std::to_string(size.x) + " x " +
                                 std::to_string(size.y) + " x " + std::to_string(size.z) +
                                 " voxels holds no pixels or fewer bytes than its rows need");
    }
    return Ve::Status::Ok();
}

// One stored row as the file's row.
void ConvertRow(const TiffLayout& layout, const uint8_t* from, uint8_t* to, int width,
                int bytesPerPixel)
{
    switch (layout.kind)
    {
    case TiffLayout::Kind::Plain:
        std::memcpy(to, from, size_t(width) * size_t(bytesPerPixel));
        break;
    case TiffLayout::Kind::Selection:
        for (int x = 0; x < width; ++x)
        {
            const uint8_t* pixel = from + size_t(x) * size_t(bytesPerPixel);
            for (size_t c = 0; c < layout.keep.size(); ++c)
            {
                if (layout.keep[c])
                {
                    std::memcpy(to, pixel + c * size_t(layout.channelBytes),
                                size_t(layout.channelBytes));
                    to += layout.channelBytes;
                }
            }
        }
        break;
    case TiffLayout::Kind::Exclusion:
        for (int x = 0; x < width; ++x)
        {
            uint16_t label = 0;
            std::memcpy(&label, from + size_t(x) * 2, 2);
            if (label != 0 && layout.excluded != nullptr &&
                (layout.excluded[label / 8] >> (label % 8) & 1) != 0)
            {
                label = 0;
            }
            std::memcpy(to + size_t(x) * 2, &label, 2);
        }
        break;
    }
}

struct TiffFile
{
    TIFF* tif = nullptr;
    ~TiffFile()
    {
        if (tif != nullptr)
        {
            TIFFClose(tif);
        }
    }
};

Ve::Status WritePages(TIFF* tif, const Raster& raster, const TiffLayout& layout)
{
    const glm::ivec3 size = raster.GetSize();
    const int bytesPerPixel = int(raster.GetBytesPerVoxel());
    for (int z = 0; z < size.z; ++z)
    {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(size.x));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(size.y));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bitsPerSample));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.samplesPerPixel));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_MINISBLACK));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, uint32_t(size.x)));
        const size_t rowBytes = size_t(size.x) * size_t(bytesPerPixel);
        std::vector<uint8_t> row(std::max(size_t(TIFFScanlineSize64(tif)), rowBytes));
        for (int y = 0; y < size.y; ++y)
        {
            ConvertRow(layout, raster.GetScanLinePtr(y, z, true), row.data(), size.x,
                       bytesPerPixel);
            if (TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) < 0)
            {
                return Ve::Status::Error("row " + std::to_string(y) + " of page " +
                                         std::to_string(z) + " was not written");
            }
        }
        if (!TIFFWriteDirectory(tif))
        {
            return Ve::Status::Error("page " + std::to_string(z) + " was not written");
        }
    }
    return Ve::Status::Ok();
}
} // namespace

Ve::Result<TiffLayout> PlainTiffLayout(const Raster& raster, int samplesPerPixel)
{
    if (Ve::Status usable = CheckVolume(raster); !usable)
    {
        return usable;
    }
    const int bits = int(raster.GetBytesPerVoxel()) * 8;
    if (samplesPerPixel < 1 || bits % samplesPerPixel != 0)
    {
        return Ve::Result<TiffLayout>::Error(std::to_string(samplesPerPixel) +
                                             " samples do not divide a pixel of " +
                                             std::to_string(bits) + " bits");
    }
    TiffLayout layout;
    layout.samplesPerPixel = samplesPerPixel;
    layout.bitsPerSample = bits / samplesPerPixel;
    return layout;
}

Ve::Result<TiffLayout> SelectionTiffLayout(const Raster& raster, int channelsPerPixel,
                                           const std::vector<unsigned>& channels)
{
    if (Ve::Status usable = CheckVolume(raster); !usable)
    {
        return usable;
    }
    const int bytesPerPixel = int(raster.GetBytesPerVoxel());
    if (channelsPerPixel < 1 || bytesPerPixel % channelsPerPixel != 0)
    {
        return Ve::Result<TiffLayout>::Error(std::to_string(channelsPerPixel) +
                                             " channels do not divide a pixel of " +
                                             std::to_string(bytesPerPixel) + " bytes");
    }
    TiffLayout layout;
    layout.kind = TiffLayout::Kind::Selection;
    layout.keep.assign(size_t(channelsPerPixel), false);
    for (unsigned c : channels)
    {
        if (c < unsigned(channelsPerPixel))
        {
            layout.keep[c] = true;
        }
    }
    layout.samplesPerPixel = int(std::count(layout.keep.begin(), layout.keep.end(), true));
    if (layout.samplesPerPixel == 0)
    {
        return Ve::Result<TiffLayout>::Error("none of the listed channels is stored");
    }
    layout.channelBytes = bytesPerPixel / channelsPerPixel;
    layout.bitsPerSample = layout.channelBytes * 8;
    return layout;
}

Ve::Result<TiffLayout> ExclusionTiffLayout(const Raster& raster, const uint8_t* excluded)
{
    if (Ve::Status usable = CheckVolume(raster); !usable)
    {
        return usable;
    }
    if (raster.GetBytesPerVoxel() != 2)
    {
        return Ve::Result<TiffLayout>::Error("labels must be 16-bit, these have " +
                                             std::to_string(raster.GetBytesPerVoxel()) + " bytes");
    }
    TiffLayout layout;
    layout.kind = TiffLayout::Kind::Exclusion;
    layout.bitsPerSample = 16;
    layout.excluded = excluded;
    return layout;
}

Ve::Status WriteTiff(const Raster& raster, const TiffLayout& layout, const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path temp = TempPathBeside(target);
    TiffFile file;
    if (target.has_filename())
    {
        file.tif = TIFFOpen(temp.c_str(), "w");
    }
    if (file.tif == nullptr)
    {
        std::printf("TIFFOpen Error: %s\n", path.c_str());
        std::fflush(stdout);
        std::error_code ignored;
        fs::remove(temp, ignored);
        return Ve::Status::Error("the file cannot be opened");
    }
    Ve::Status written = WritePages(file.tif, raster, layout);
    TIFFClose(file.tif);
    file.tif = nullptr;
    std::error_code error;
    if (written)
    {
        fs::rename(temp, target, error);
        if (error)
        {
            written = Ve::Status::Error("cannot rename the finished file: " + error.message(),
                                        error.value());
        }
    }
    if (!written)
    {
        std::error_code ignored;
        fs::remove(temp, ignored);
    }
    return written;
}
} // namespace SaveImageDetail
