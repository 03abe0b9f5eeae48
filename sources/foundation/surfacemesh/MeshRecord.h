#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "foundation/surfacemesh/MeshBounds.h"

#include <cstddef>
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <vector>

// The stored geometry of one surface mesh, the value under "meshes::" + name. In order,
// little-endian, nothing before or after: int32 length and the bytes of the vertex blob
// (one LZ4 block of the interleaved vertex words); int32 raw vertex bytes; int32 words per
// vertex (4 to 7); int32 length and bytes of the index blob (one LZ4 block of the indices);
// int32 raw index bytes; int32 index width (2 or 4); six float32 of the box (min x, y, z,
// max x, y, z). Index width -1 means "no mesh": what a missing key reads as.
struct VE_API MeshRecord
{
    std::string vertexBlob;
    int32_t rawVertexBytes = 0;
    int32_t floatsPerVertex = 4;
    std::string indexBlob;
    int32_t rawIndexBytes = 0;
    int32_t indexWidth = -1;
    MeshBounds bounds;

    int32_t GetVertexCount() const;
    int32_t GetTriangleCount() const;

    std::string Encode() const;
    // The record of outside bytes, every field checked against the bytes and the others:
    // blobs inside the bytes, 4 to 7 words per vertex, raw sizes of whole vertices and whole
    // triangles, width 2 or 4, a finite box, nothing left over. Refused with the reason.
    static Ve::Result<MeshRecord> Decode(const uint8_t* data, size_t size);
};

// A mesh's material images, the value under "meshMaterials::" + name: int32 raster type,
// width, height and depth (one layer per image); int32 length and bytes of the blob (int32
// compressed size, or -1 when stored raw, int32 raw size, then the LZ4 block or the raw
// bytes); int32 entry count and three float32 per entry. An empty blob means no images.
struct VE_API MeshMaterialRecord
{
    int32_t rasterType = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    std::string blob;
    std::vector<glm::vec3> entries;

    std::string Encode() const;
    static Ve::Result<MeshMaterialRecord> Decode(const uint8_t* data, size_t size);
};

namespace MeshBlocks
{
// One LZ4 block of the bytes in high-compression mode at level 9.
VE_API std::string CompressHC(const void* data, size_t size);
// One LZ4 block in default mode.
VE_API std::string CompressFast(const void* data, size_t size);
// Decompresses one block into exactly `size` bytes; refused when the block is damaged or
// its content is not exactly that long.
VE_API Ve::Status Decompress(const std::string& block, void* destination, size_t size);
} // namespace MeshBlocks
