#include "foundation/surfacemesh/MeshRecord.h"

#include <cmath>
#include <cstring>
#include <lz4.h>
#include <lz4hc.h>
#include <string_view>

namespace
{
// Little-endian fields of outside bytes, each read checked against what is left.
class RecordReader
{
public:
    RecordReader(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

    bool Int(int32_t& value) { return Bytes(&value, 4); }
    bool Float(float& value) { return Bytes(&value, 4); }
    // An int32 length, then that many bytes.
    bool Blob(std::string& value)
    {
        int32_t length = 0;
        if (!Int(length) || length < 0 || size_t(length) > m_left)
            return false;
        value.assign(reinterpret_cast<const char*>(m_data), size_t(length));
        Skip(size_t(length));
        return true;
    }
    bool Vec3(glm::vec3& value) { return Float(value.x) && Float(value.y) && Float(value.z); }
    size_t Left() const { return m_left; }

private:
    bool Bytes(void* out, size_t count)
    {
        if (count > m_left)
            return false;
        std::memcpy(out, m_data, count);
        Skip(count);
        return true;
    }
    void Skip(size_t count)
    {
        m_data += count;
        m_left -= count;
    }

    const uint8_t* m_data;
    size_t m_left;
};

void PutInt(std::string& out, int32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 4);
}

void PutFloat(std::string& out, float value)
{
    out.append(reinterpret_cast<const char*>(&value), 4);
}

void PutBlob(std::string& out, const std::string& blob)
{
    PutInt(out, int32_t(blob.size()));
    out += blob;
}

void PutVec3(std::string& out, const glm::vec3& value)
{
    PutFloat(out, value.x);
    PutFloat(out, value.y);
    PutFloat(out, value.z);
}

bool Finite(const glm::vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
} // namespace

int32_t MeshRecord::GetVertexCount() const
{
    return floatsPerVertex > 0 ? rawVertexBytes / floatsPerVertex / 4 : 0;
}

int32_t MeshRecord::GetTriangleCount() const
{
    return indexWidth > 0 ? rawIndexBytes / indexWidth / 3 : 0;
}

std::string MeshRecord::Encode() const
{
    std::string out;
    out.reserve(vertexBlob.size() + indexBlob.size() + 52);
    PutBlob(out, vertexBlob);
    PutInt(out, rawVertexBytes);
    PutInt(out, floatsPerVertex);
    PutBlob(out, indexBlob);
    PutInt(out, rawIndexBytes);
    PutInt(out, indexWidth);
    PutVec3(out, bounds.min);
    PutVec3(out, bounds.max);
    return out;
}

Ve::Result<MeshRecord> MeshRecord::Decode(const uint8_t* data, size_t size)
{
    MeshRecord r;
    RecordReader in(data, size);
    if (!in.Blob(r.vertexBlob) || !in.Int(r.rawVertexBytes) || !in.Int(r.floatsPerVertex) ||
        !in.Blob(r.indexBlob) || !in.Int(r.rawIndexBytes) || !in.Int(r.indexWidth) ||
        !in.Vec3(r.bounds.min) || !in.Vec3(r.bounds.max))
        return Ve::Result<MeshRecord>::Error("the mesh record is truncated");
    if (in.Left() != 0)
        return Ve::Result<MeshRecord>::Error("the mesh record has " + std::to_string(in.Left()) +
                                             " bytes after its fields");
    if (r.floatsPerVertex < 4 || r.floatsPerVertex > 7)
        return Ve::Result<MeshRecord>::Error("the mesh record has " +
                                             std::to_string(r.floatsPerVertex) +
                                             " words per vertex (4 to 7 are possible)");
    if (r.rawVertexBytes < 0 || r.rawVertexBytes % (4 * r.floatsPerVertex) != 0)
        return Ve::Result<MeshRecord>::Error("the mesh record's vertex size " +
                                             std::to_string(r.rawVertexBytes) +
                                             " is not a whole number of vertices");
    if (r.indexWidth != 2 && r.indexWidth != 4)
        return Ve::Result<MeshRecord>::Error("the mesh record's index width is " +
                                             std::to_string(r.indexWidth));
    if (r.rawIndexBytes < 0 || r.rawIndexBytes % (3 * r.indexWidth) != 0)
        return Ve::Result<MeshRecord>::Error("the mesh record's index size " +
                                             std::to_string(r.rawIndexBytes) +
                                             " is not a whole number of triangles");
    if (!Finite(r.bounds.min) || !Finite(r.bounds.max))
        return Ve::Result<MeshRecord>::Error("the mesh record's box is not finite");
    return r;
}

std::string MeshMaterialRecord::Encode() const
{
    std::string out;
    PutInt(out, rasterType);
    PutInt(out, width);
    PutInt(out, height);
    PutInt(out, depth);
    PutBlob(out, blob);
    PutInt(out, int32_t(entries.size()));
    for (const glm::vec3& entry : entries)
        PutVec3(out, entry);
    return out;
}

Ve::Result<MeshMaterialRecord> MeshMaterialRecord::Decode(const uint8_t* data, size_t size)
{
    MeshMaterialRecord r;
    RecordReader in(data, size);
    int32_t count = 0;
    if (!in.Int(r.rasterType) || !in.Int(r.width) || !in.Int(r.height) || !in.Int(r.depth) ||
        !in.Blob(r.blob) || !in.Int(count))
        return Ve::Result<MeshMaterialRecord>::Error("the material record is truncated");
    // Twelve bytes an entry: a damaged count cannot claim more than the bytes hold.
    if (count < 0 || size_t(count) > in.Left() / 12)
        return Ve::Result<MeshMaterialRecord>::Error("the material record's entry count " +
                                                     std::to_string(count) +
                                                     " does not fit its bytes");
    r.entries.resize(size_t(count));
    for (glm::vec3& entry : r.entries)
        in.Vec3(entry);
    if (in.Left() != 0)
        return Ve::Result<MeshMaterialRecord>::Error("the material record has bytes after its "
                                                     "fields");
    return r;
}

namespace MeshBlocks
{
std::string CompressHC(const void* data, size_t size)
{
    std::string block(size_t(LZ4_compressBound(int(size))), '\0');
    const int written = LZ4_compress_HC(static_cast<const char*>(data), block.data(), int(size),
                                        int(block.size()), 9);
    block.resize(size_t(written > 0 ? written : 0));
    return block;
}

std::string CompressFast(const void* data, size_t size)
{
    std::string block(size_t(LZ4_compressBound(int(size))), '\0');
    const int written = LZ4_compress_default(static_cast<const char*>(data), block.data(),
                                             int(size), int(block.size()));
    block.resize(size_t(written > 0 ? written : 0));
    return block;
}

Ve::Status Decompress(const std::string& block, void* destination, size_t size)
{
    if (size == 0)
        return block.empty() || block == std::string(1, '\0')
                   ? Ve::Status::Ok()
                   : Ve::Status::Error("a block of " + std::to_string(block.size()) +
                                       " bytes for nothing");
    const int got = LZ4_decompress_safe(block.data(), static_cast<char*>(destination),
                                        int(block.size()), int(size));
    if (got < 0)
        return Ve::Status::Error("the LZ4 block is damaged");
    if (size_t(got) != size)
        return Ve::Status::Error("the LZ4 block holds " + std::to_string(got) + " bytes, not " +
                                 std::to_string(size));
    return Ve::Status::Ok();
}
} // namespace MeshBlocks
