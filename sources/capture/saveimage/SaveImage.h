#pragma once
#include "common/VeApi.h"
#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qefilesystem/Location.h"

#include <cstdint>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

// Pictures (two-dimensional rasters: captures, thumbnails, slices, masks) as JPEG and
// PNG bytes and as JPEG, PNG and TIFF files, written at once or as a job at the front
// of the process-wide worker queue so that the render thread does not wait for the
// encoder and the disk.
//
// Row order: the renderer's pictures store their bottom row first, so the JPEG and
// PNG encoders write the last stored row first and their images come out upright;
// the TIFF writers keep the stored order (the first stored row is the file's first).
//
// Every function takes the raster by value: a copy shares the pixels, so a queued job
// keeps them alive; the caller must not change them until the job has run. Rows are
// read with the raster's padded stride. A picture that is not one (size z above 1)
// is reported through VEASSERT ("This function is only for images") and its first
// slice is used. Other failures (a raster without pixels, a type the encoder cannot
// take, a file that cannot be written) are logged as errors and leave no file behind:
// files are written beside their path and renamed into place only when complete.

// RGB8 pictures only; quality 0 to 100 (baseline). Empty on failure.
VE_API std::vector<uint8_t> Raster2JPEG(Raster picture, uint8_t quality);

// R16 16-bit grey, RG8/RG16 grey with alpha, RGB8, RGBA8; any other type is written as
// 8-bit grey, one byte per column taken from the start of each stored row. Samples of 16 bits go
// out big-endian as PNG defines them. Empty on failure.
VE_API std::vector<uint8_t> Raster2PNG(Raster picture);

// A new picture of `size` and the same type. R8, RGB8 and RGBA8 pictures are
// resampled (stb_image_resize's default filters); other types give the zero-filled
// picture. A size below 1 gives the default raster.
VE_API Raster Resize(Raster picture, glm::ivec2 size);

// `path` under the root `root`; always written by a worker job.
VE_API void WriteJpegFile(Raster picture, std::string path, Qe::Location::Type root,
                          uint8_t quality);
VE_API void WritePngFile(Raster picture, std::string path, Qe::Location::Type root,
                         bool asynchronous = true);

// TIFF paths are used as given. Every slice of the raster becomes one page, stored rows
// unchanged, `samplesPerPixel` samples of (bytes per pixel x 8 / samplesPerPixel) bits.
// A path that cannot be opened prints "TIFFOpen Error: <path>" to standard output.
VE_API void WriteTiffFile(Raster volume, int samplesPerPixel, std::string path,
                          bool asynchronous = true);
// Pixels of `channelsPerPixel` equal channels, of which only those listed in `channels`
// (in channel order, each once; numbers not below `channelsPerPixel` are ignored) are
// written as the samples.
VE_API void WriteTiffFile(Raster volume, int channelsPerPixel, std::vector<unsigned> channels,
                          std::string path, bool asynchronous = true);
// 16-bit labels, one sample; every label v whose bit (bit v % 8 of byte v / 8) is set in
// `excludedLabels` is written as 0 (label 0 stays). The bit set is read by the job and
// must stay valid until it has run; null excludes nothing.
VE_API void WriteTiffFileWithExclusion(Raster labels, const uint8_t* excludedLabels,
                                       std::string path, bool asynchronous = true);
