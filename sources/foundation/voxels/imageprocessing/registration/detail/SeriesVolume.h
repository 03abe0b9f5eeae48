#pragma once
#include "common/Result.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The image library's side of the registration, behind a face without its headers:
// they cost more to compile than the rest of the module, so one file includes them.
namespace RegistrationDetail
{
// One volume in the image library's form (float samples with origin, spacing and
// direction). Never changed once made, so jobs may share it.
class SeriesVolume;
using Volume = std::shared_ptr<const SeriesVolume>;

// What a series or one file holds, as its reader reports it before reading.
struct VolumeInfo
{
    std::array<size_t, 3> size{0, 0, 0};
    std::string sampleType; // "unsigned short", "float", ...
};

// The files as one volume, slice after slice in the order given. Each file must be
// readable and, in a series of several, hold one slice of the first one's size and
// sample type; the reason names the file that is not.
Ve::Result<Volume> ReadSeries(const std::vector<std::string>& files);

VolumeInfo DescribeVolume(const SeriesVolume& volume);
// What one image file holds, from its header.
Ve::Result<VolumeInfo> DescribeFile(const std::string& file);

// Writes the samples as they are (float), for the registration program.
Ve::Status WriteFloatVolume(const SeriesVolume& volume, const std::filesystem::path& path);
// Reads a volume the registration program wrote.
Ve::Result<Volume> ReadVolume(const std::filesystem::path& path);

// Writes the volume as unsigned 16-bit samples, its range stretched onto 0..65535,
// in the format the name's extension selects. The file appears whole or not at
// all: it is written beside the target and renamed into place.
Ve::Status WriteUInt16Volume(const SeriesVolume& volume, const std::filesystem::path& target);

// Empty when a volume can be written to `target` (a writer knows its extension and
// writes three dimensions), else why not.
std::string CheckWritable(const std::filesystem::path& target);
} // namespace RegistrationDetail
