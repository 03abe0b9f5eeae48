#include "foundation/swcmanager/graph/SWCRecordCodec.h"

#include "qeframework/qefilesystem/file/QeSerialisation.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the store records are little-endian and copied as they lie in memory");

namespace SWCP
{
namespace
{
template <typename T> void Put(char*& out, T value)
{
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
}

template <typename T> T Take(const char*& in)
{
    T value;
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}
} // namespace

void WriteVertexRecord(Qe::FileHandle& file, const Vertex& vertex)
{
    QeSerialisation::Serialiser s(file, true);
    s.WriteInt64(vertex.id);
    s.WriteDouble(vertex.x);
    s.WriteDouble(vertex.y);
    s.WriteDouble(vertex.z);
    s.WriteFloat(vertex.radius);
    s.WriteByte(uint8_t(vertex.visited ? 1 : 0));
    s.WriteInt(vertex.type);
}

void ReadVertexRecord(Qe::FileHandle& file, Vertex& vertex)
{
    QeSerialisation::Serialiser s(file, false);
    uint8_t visited = 0;
    s.ReadInt64(vertex.id);
    s.ReadDouble(vertex.x);
    s.ReadDouble(vertex.y);
    s.ReadDouble(vertex.z);
    s.ReadFloat(vertex.radius);
    s.ReadByte(visited);
    s.ReadInt(vertex.type);
    vertex.visited = visited != 0;
}

void WriteEdgeRecord(Qe::FileHandle& file, const Edge& edge)
{
    QeSerialisation::Serialiser s(file, true);
    s.WriteInt64(edge.idParent);
    s.WriteInt64(edge.idChild);
}

void ReadEdgeRecord(Qe::FileHandle& file, Edge& edge)
{
    QeSerialisation::Serialiser s(file, false);
    s.ReadInt64(edge.idParent);
    s.ReadInt64(edge.idChild);
}

void WriteSectionMappingRecord(Qe::FileHandle& file, const SectionMappingRecord& record)
{
    QeSerialisation::Serialiser s(file, true);
    s.WriteInt64(record.vertexId);
    s.WriteInt(record.sectionIndex);
}

std::string EncodeVertexRecord(const Vertex& vertex)
{
    std::string bytes(kVertexRecordSize, '\0');
    char* out = bytes.data();
    Put(out, vertex.id);
    Put(out, vertex.x);
    Put(out, vertex.y);
    Put(out, vertex.z);
    Put(out, vertex.radius);
    Put(out, uint8_t(vertex.visited ? 1 : 0));
    Put(out, vertex.type);
    return bytes;
}

std::string EncodeEdgeRecord(const Edge& edge)
{
    std::string bytes(kEdgeRecordSize, '\0');
    char* out = bytes.data();
    Put(out, edge.idParent);
    Put(out, edge.idChild);
    return bytes;
}

std::string EncodeSectionMappingRecord(const SectionMappingRecord& record)
{
    std::string bytes(kSectionMappingRecordSize, '\0');
    char* out = bytes.data();
    Put(out, record.vertexId);
    Put(out, record.sectionIndex);
    return bytes;
}

bool DecodeVertexRecord(const char* data, size_t size, Vertex& vertex)
{
    if (!data || size != kVertexRecordSize)
        return false;
    const char* in = data;
    vertex.id = Take<int64_t>(in);
    vertex.x = Take<double>(in);
    vertex.y = Take<double>(in);
    vertex.z = Take<double>(in);
    vertex.radius = Take<float>(in);
    vertex.visited = Take<uint8_t>(in) != 0;
    vertex.type = Take<int32_t>(in);
    return true;
}

bool DecodeEdgeRecord(const char* data, size_t size, Edge& edge)
{
    if (!data || size != kEdgeRecordSize)
        return false;
    const char* in = data;
    edge.idParent = Take<int64_t>(in);
    edge.idChild = Take<int64_t>(in);
    return true;
}
} // namespace SWCP
