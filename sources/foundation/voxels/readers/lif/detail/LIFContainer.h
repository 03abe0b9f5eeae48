#pragma once
#include "common/Result.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// The Leica image container: a UTF-16 XML description followed by memory blocks,
// each named by an identifier that the description's elements refer to. All
// numbers are little-endian.
//
//   int32 0x70, int32 length, byte 0x2A, int32 n, n UTF-16 characters of XML
//   per block: int32 0x70, int32 length, byte 0x2A, int32 (version 1) or int64
//   (version 2 and later) data size, byte 0x2A, int32 n, n UTF-16 characters of
//   the block identifier, the data
//
// An image element (<Element> with Data/Image/ImageDescription and <Memory
// Size=".." MemoryBlockID="..">) lays out its samples by byte increments: the
// sample of channel c at x, y, z, t lies at c's BytesInc + x * incX + y * incY +
// z * incZ + t * incT within its block.
namespace LIFDetail
{
struct Channel
{
    uint64_t bytesInc = 0;
};

struct Image
{
    std::string name;
    uint64_t dataOffset = 0; // of the memory block's data in the file
    uint64_t dataSize = 0;
    int sizeX = 1, sizeY = 1, sizeZ = 1, frames = 1;
    uint64_t incX = 0, incY = 0, incZ = 0, incT = 0;
    std::vector<Channel> channels;
    int sampleBytes = 1; // 1, 2 or 4
    bool isFloat = false;
    // Micrometres; (1, 1, 1) when the description does not say.
    glm::vec3 voxelSize = glm::vec3(1.0f, 1.0f, 1.0f);
};

// Reads the container's description and memory block table and describes the first
// image element (in document order) that has data. Fails with the reason when the
// file is no container, is damaged or holds no readable image; every offset of the
// image described is checked to lie inside its block and the block inside the file.
Ve::Result<Image> ReadFirstImage(const std::string& path);
} // namespace LIFDetail
