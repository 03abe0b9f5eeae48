#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Builds small CZI files from the container's published layout: a ZISRAWFILE
// segment, the sub-block segments, the ZISRAWMETADATA segment with its XML and
// the ZISRAWDIRECTORY segment listing the sub-blocks. Every field can be
// overridden so that tests can make damaged files.
namespace CziTest
{
struct Dim
{
    std::string name;
    int32_t start = 0;
    int32_t size = 1;
    int32_t storedSize = -1; // -1: the same as size
};

struct SubBlockPlan
{
    std::vector<Dim> dims;
    int32_t compression = 0;
    int32_t pixelType = 0;
    std::vector<uint8_t> data;     // the stored pixel bytes
    std::vector<uint8_t> metadata; // the sub-block's own metadata
    int64_t dataSizeOverride = -1; // written instead of data.size() when not -1
    std::string segmentId = "ZISRAWSUBBLOCK";
};

// Where the builder put things, for tests that damage them afterwards.
struct Layout
{
    uint64_t directoryPosition = 0;
    uint64_t metadataPosition = 0;
    std::vector<uint64_t> subBlockPositions; // of the segment headers
    std::vector<uint64_t> entryPositions;    // of the directory entries
};

struct CziFile
{
    std::string xml;
    std::vector<SubBlockPlan> subBlocks;
    std::string fileId = "ZISRAWFILE";
    std::string directoryId = "ZISRAWDIRECTORY";
    std::string metadataId = "ZISRAWMETADATA";
    int64_t directoryPositionOverride = -1;
    int64_t metadataPositionOverride = -1;
    int32_t entryCountOverride = -1;

    std::vector<uint8_t> Build(Layout* layout = nullptr) const;
    void Write(const std::filesystem::path& path, Layout* layout = nullptr) const;
};

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void PutInt32(std::vector<uint8_t>& bytes, uint64_t at, int32_t value);
void PutInt64(std::vector<uint8_t>& bytes, uint64_t at, int64_t value);

// Metadata XML laid out as the format's writers do.
struct Description
{
    int sizeX = 0, sizeY = 0, sizeZ = 0, sizeC = 0, sizeT = 0; // 0: element left out
    std::string pixelType = "Gray8";
    std::vector<std::string> channelNames;
    std::string distanceX, distanceY, distanceZ; // metres as text; empty: left out
};
std::string MakeXml(const Description& d);

// The bytes of plane data: value(x, y) for every pixel, rows one after another.
std::vector<uint8_t> Pixels8(int width, int height, int seed);
std::vector<uint8_t> Pixels16(int width, int height, int seed);

// Compressed forms of pixel data.
std::vector<uint8_t> Zstd0(const std::vector<uint8_t>& raw);
// With the header of size 1, or of size 3 with hi-lo byte packing of 16-bit samples.
std::vector<uint8_t> Zstd1(const std::vector<uint8_t>& raw, bool hiLo);
// Lossless JPEG XR of a gray image with 1 or 2 bytes per pixel.
std::vector<uint8_t> JpegXr(const std::vector<uint8_t>& raw, int width, int height,
                            int bytesPerPixel, const std::filesystem::path& scratch);
} // namespace CziTest
