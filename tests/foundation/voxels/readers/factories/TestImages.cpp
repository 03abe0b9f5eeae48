#include "TestImages.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <hdf5.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace TestImages
{
namespace
{
std::vector<uint8_t> Plane(uint8_t value)
{
    return std::vector<uint8_t>(size_t(kWidth) * kHeight, value);
}
} // namespace

void WritePng(const std::filesystem::path& path, uint8_t value)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    const std::vector<uint8_t> plane = Plane(value);
    if (setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < kHeight; ++y)
        {
            png_write_row(png, plane.data() + y * kWidth);
        }
        png_write_end(png, nullptr);
    }
    else
    {
        ADD_FAILURE() << "libpng failed on " << path;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void WriteJpeg(const std::filesystem::path& path, uint8_t value)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> plane = Plane(value);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = plane.data() + cinfo.next_scanline * kWidth;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

void WriteBmp(const std::filesystem::path& path, uint8_t value)
{
    const uint32_t rowBytes = (kWidth * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = rowBytes * kHeight;
    std::vector<uint8_t> bytes(54 + pixelBytes, 0);
    auto put16 = [&bytes](size_t at, uint16_t v)
    {
        bytes[at] = uint8_t(v);
        bytes[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&bytes](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
        {
            bytes[at + i] = uint8_t(v >> (8 * i));
        }
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, kWidth);
    put32(22, kHeight);
    put16(26, 1);
    put16(28, 24);
    put32(34, pixelBytes);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth * 3; ++x)
        {
            bytes[54 + y * rowBytes + x] = value;
        }
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void WriteTiff(const std::filesystem::path& path, const std::vector<uint8_t>& pageValues)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr) << path;
    for (size_t page = 0; page < pageValues.size(); ++page)
    {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
        if (pageValues.size() > 1)
        {
            TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tiff, TIFFTAG_PAGENUMBER, uint16_t(page), uint16_t(pageValues.size()));
        }
        std::vector<uint8_t> plane = Plane(pageValues[page]);
        for (int y = 0; y < kHeight; ++y)
        {
            EXPECT_EQ(TIFFWriteScanline(tiff, plane.data() + y * kWidth, uint32_t(y), 0), 1);
        }
        EXPECT_EQ(TIFFWriteDirectory(tiff), 1);
    }
    TIFFClose(tiff);
}

void WriteHdf5(const std::filesystem::path& path, const std::vector<uint16_t>& planeValues)
{
    const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(file, 0) << path;
    const hsize_t dims[3] = {planeValues.size(), hsize_t(kHeight), hsize_t(kWidth)};
    const hid_t space = H5Screate_simple(3, dims, nullptr);
    const hid_t dataset =
        H5Dcreate2(file, "volume", H5T_STD_U16LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    std::vector<uint16_t> voxels;
    for (uint16_t value : planeValues)
    {
        voxels.insert(voxels.end(), size_t(kWidth) * kHeight, value);
    }
    EXPECT_GE(H5Dwrite(dataset, H5T_NATIVE_UINT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, voxels.data()),
              0);
    H5Dclose(dataset);
    H5Sclose(space);
    H5Fclose(file);
}
} // namespace TestImages
