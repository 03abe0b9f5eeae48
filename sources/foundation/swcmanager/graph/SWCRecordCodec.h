#pragma once
#include "common/VeApi.h"
#include "foundation/swcmanager/graph/SWCGraph.h"
#include "qeframework/qefilesystem/file/FileHandle.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The byte forms of a skeleton's records in a project store: little-endian, packed, no
// header or version.
//   vertex (41 bytes): int64 id, double x, y, z (voxel units), float radius (voxel
//     units), uint8 visited (0 or 1), int32 type;
//   edge (16 bytes): int64 parent id, int64 child id;
//   section mapping (12 bytes): int64 vertex id, int32 section index.
// The handle forms go through the framework's serialisation and throw its run-time
// error on a short read or a failed write; the byte forms never throw.
namespace SWCP
{
constexpr size_t kVertexRecordSize = 41;
constexpr size_t kEdgeRecordSize = 16;
constexpr size_t kSectionMappingRecordSize = 12;

// Which HOC section a vertex was written to.
struct SectionMappingRecord
{
    int64_t vertexId = 0;
    int32_t sectionIndex = 0;
};

VE_API void WriteVertexRecord(Qe::FileHandle& file, const Vertex& vertex);
VE_API void ReadVertexRecord(Qe::FileHandle& file, Vertex& vertex);
VE_API void WriteEdgeRecord(Qe::FileHandle& file, const Edge& edge);
VE_API void ReadEdgeRecord(Qe::FileHandle& file, Edge& edge);
VE_API void WriteSectionMappingRecord(Qe::FileHandle& file, const SectionMappingRecord& record);

VE_API std::string EncodeVertexRecord(const Vertex& vertex);
VE_API std::string EncodeEdgeRecord(const Edge& edge);
VE_API std::string EncodeSectionMappingRecord(const SectionMappingRecord& record);
// False, and `vertex` untouched, unless `size` is exactly the record's size. A visited
// byte other than 0 reads as visited.
VE_API bool DecodeVertexRecord(const char* data, size_t size, Vertex& vertex);
VE_API bool DecodeEdgeRecord(const char* data, size_t size, Edge& edge);
} // namespace SWCP
