#pragma once
#include <cstdint>
#include <filesystem>
#include <vector>

// Small real image files for the factory tests, written with the libraries the
// readers use (BMP by hand). Every plane holds one grey value throughout, so that
// a plane read back tells which file or page it came from; JPEG keeps a constant
// plane exactly at quality 100.
namespace TestImages
{
constexpr int kWidth = 8;
constexpr int kHeight = 6;

// 8-bit grey, one plane per file.
void WritePng(const std::filesystem::path& path, uint8_t value);
void WriteJpeg(const std::filesystem::path& path, uint8_t value);
void WriteBmp(const std::filesystem::path& path, uint8_t value);
// One 8-bit grey page per value.
void WriteTiff(const std::filesystem::path& path, const std::vector<uint8_t>& pageValues);
// A three-dimensional 16-bit dataset "volume", plane z holding planeValues[z].
void WriteHdf5(const std::filesystem::path& path, const std::vector<uint16_t>& planeValues);
} // namespace TestImages
