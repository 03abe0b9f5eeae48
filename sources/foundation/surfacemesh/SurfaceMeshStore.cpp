#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "foundation/surfacemesh/detail/PaintMark.h"

#include "foundation/voxels/raster/Raster.h"
#include "logging/Print.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
bool IsIdentity(const glm::mat4& m)
{
    return m == glm::mat4(1.0f);
}

// The signed byte of one normal component already scaled to -127..127.
uint32_t NormalByte(float scaled)
{
    return uint32_t(uint8_t(int8_t(glm::clamp(scaled, -127.0f, 127.0f))));
}

template <typename Index>
Ve::Status CheckIndices(const Index* indices, size_t count, int32_t vertices)
{
    for (size_t i = 0; i < count; ++i)
        if (uint64_t(indices[i]) >= uint64_t(uint32_t(vertices)))
            return Ve::Status::Error("index " + std::to_string(i) + " (" +
                                     std::to_string(uint64_t(indices[i])) +
                                     ") passes the vertex count " + std::to_string(vertices));
    return Ve::Status::Ok();
}

void PutNamed(ProjectIO::DBAccessor& db, const std::string& name, const std::string& bytes)
{
    std::string key;
    if (db.FormKey(name, key))
        db.PutRaw(key, bytes);
}
} // namespace

Ve::Result<std::shared_ptr<SurfaceMesh>> SurfaceMesh::FromRecord(const MeshRecord& record,
                                                                 const std::string& name,
                                                                 const std::atomic<bool>* cancel,
                                                                 bool forInPlaceUpload)
{
    auto mesh = std::make_shared<SurfaceMesh>(name);
    mesh->m_idText.clear();
    mesh->m_isUnsaved = false;
    if (Ve::Status loaded = mesh->LoadRecord(record, cancel, forInPlaceUpload); !loaded)
        return loaded;
    return mesh;
}

Ve::Status SurfaceMesh::LoadRecord(const MeshRecord& r, const std::atomic<bool>* cancel,
                                   bool forInPlaceUpload)
{
    const auto cancelled = [cancel] { return cancel && cancel->load(); };
    if (r.floatsPerVertex < 4 || r.floatsPerVertex > 7 || r.rawVertexBytes < 0 ||
        r.rawVertexBytes % (4 * r.floatsPerVertex) != 0 ||
        (r.indexWidth != 2 && r.indexWidth != 4) || r.rawIndexBytes < 0 ||
        r.rawIndexBytes % (3 * r.indexWidth) != 0)
        return Ve::Status::Error("the record's sizes do not describe whole vertices and "
                                 "triangles");
    // An LZ4 block grows at most 255-fold: larger claimed sizes are damage, refused before
    // anything is allocated for them.
    if (uint64_t(r.rawVertexBytes) > uint64_t(r.vertexBlob.size()) * 255 + 16 ||
        uint64_t(r.rawIndexBytes) > uint64_t(r.indexBlob.size()) * 255 + 16)
        return Ve::Status::Error("the record claims more bytes than its blobs can hold");

    m_floatsPerVertex = r.floatsPerVertex;
    m_vertexCount = r.GetVertexCount();
    m_hasColors = m_floatsPerVertex % 2 == 1;
    m_hasTexture = m_floatsPerVertex > 5;
    SetBoundingBox(r.bounds.min, r.bounds.max);
    const size_t vertexBytes = size_t(r.rawVertexBytes);
    const size_t indexBytes = size_t(r.rawIndexBytes);
    const size_t elements = indexBytes / size_t(r.indexWidth);
    FreeIndices();
    // The arrays decompress into the in-place block where the upload will make one anyway:
    // fresh memory is touched once and nothing is copied. A mesh without triangles gets
    // none, as PrepareInPlaceUpload makes none.
    size_t indexOffset = 0;
    std::shared_ptr<void> block;
    if (forInPlaceUpload && m_vertexCount > 0 && elements > 0)
        block = AllocateInPlaceBlock(vertexBytes, indexBytes, indexOffset);
    uint32_t* words = nullptr;
    void* indices = nullptr;
    if (block)
    {
        words = static_cast<uint32_t*>(block.get());
        indices = static_cast<uint8_t*>(block.get()) + indexOffset;
    }
    else
    {
        m_vertices.assign(vertexBytes / 4, 0u);
        words = m_vertices.data();
        if (r.indexWidth == 2)
        {
            m_indices16.assign(elements, 0u);
            indices = m_indices16.data();
        }
        else
        {
            m_indices32.assign(elements, 0u);
            indices = m_indices32.data();
        }
    }
    if (cancelled())
        return Ve::Status::Error("cancelled");
    if (Ve::Status s = MeshBlocks::Decompress(r.vertexBlob, words, vertexBytes); !s)
        return Ve::Status::Error("vertices: " + s.Reason());
    if (cancelled())
        return Ve::Status::Error("cancelled");

    Ve::Status indexStatus = MeshBlocks::Decompress(r.indexBlob, indices, indexBytes);
    if (indexStatus)
        indexStatus =
            r.indexWidth == 2
                ? CheckIndices(static_cast<const uint16_t*>(indices), elements, m_vertexCount)
                : CheckIndices(static_cast<const uint32_t*>(indices), elements, m_vertexCount);
    if (!indexStatus)
        return Ve::Status::Error("indices: " + indexStatus.Reason());
    m_indexCount = int32_t(elements);

    const size_t stride = size_t(m_floatsPerVertex);
    for (size_t v = 0; v < size_t(m_vertexCount); ++v)
    {
        uint32_t* vertex = &words[v * stride];
        float p[3];
        std::memcpy(p, vertex, 12);
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return Ve::Status::Error("vertex " + std::to_string(v) + " is not finite");
        vertex[3] &= ~kSurfaceMeshPaintMark;
        if (m_hasColors)
            vertex[4] &= ~kSurfaceMeshPaintMark;
    }
    if (cancelled())
        return Ve::Status::Error("cancelled");
    // The collider's tree is made after the mesh is shown (the store's loader asks for it).
    // A cancel from here on leaves the mesh whole without a collider, as before.
    if (!cancelled())
        BuildColliderFrom(words, size_t(m_vertexCount), indices, elements, r.indexWidth, true);
    if (block)
    {
        m_preparedBlock = std::move(block);
        m_preparedIndexOffset = indexOffset;
        m_preparedIndexSize = r.indexWidth;
    }
    return Ve::Status::Ok();
}

MeshRecord SurfaceMesh::MakeRecord() const
{
    MeshRecord r;
    r.floatsPerVertex = m_floatsPerVertex;
    r.rawVertexBytes = m_vertexCount * m_floatsPerVertex * 4;
    r.vertexBlob = MeshBlocks::CompressHC(m_vertices.data(), size_t(r.rawVertexBytes));
    // The width follows the vertex count whatever array the creator filled.
    const size_t count = size_t(m_indexCount);
    if (m_vertexCount <= 0xFFFF)
    {
        r.indexWidth = 2;
        r.rawIndexBytes = m_indexCount * 2;
        r.indexBlob = m_indices16.size() >= count
                          ? MeshBlocks::CompressHC(m_indices16.data(), count * 2)
                          : MeshBlocks::CompressHC(Converted<uint16_t>(count).data(), count * 2);
    }
    else
    {
        r.indexWidth = 4;
        r.rawIndexBytes = m_indexCount * 4;
        r.indexBlob = m_indices32.size() >= count
                          ? MeshBlocks::CompressHC(m_indices32.data(), count * 4)
                          : MeshBlocks::CompressHC(Converted<uint32_t>(count).data(), count * 4);
    }
    r.bounds = {m_boundsMin, m_boundsMax};
    return r;
}

template <typename Index> std::vector<Index> SurfaceMesh::Converted(size_t count) const
{
    std::vector<Index> out(count, Index(0));
    const size_t held = std::max(m_indices16.size(), m_indices32.size());
    for (size_t i = 0; i < std::min(count, held); ++i)
        out[i] = Index(GetIndex(int32_t(i)));
    return out;
}

void SurfaceMesh::WriteGeometryRecords(ProjectIO::DBAccessor& db, const MeshRecord& record,
                                       const MeshBounds& bounds) const
{
    const std::string recordKey = MeshStoreKeys::Of(MeshStoreKeys::Record, m_name);
    db.Delete(recordKey);
    PutNamed(db, recordKey, record.Encode());
    const std::string boxKey = MeshStoreKeys::Of(MeshStoreKeys::BoundingBox, m_name);
    db.Delete(boxKey);
    db.SetNamedValue(boxKey, bounds);
    db.SetNamedValue(MeshStoreKeys::Of(MeshStoreKeys::Meta, m_name),
                     MeshMeta{m_vertexCount, m_indexCount / 3});
}

Ve::Status SurfaceMesh::SaveToDB(ProjectIO::DBAccessor& db, const std::vector<glm::vec3>& positions,
                                 const std::vector<uint8_t>& colors,
                                 const std::vector<glm::vec2>& uvs,
                                 const std::vector<uint8_t>& tags)
{
    const size_t vertices = size_t(std::max(m_vertexCount, 0));
    if (positions.size() < vertices || (m_hasColors && colors.size() < 3 * vertices) ||
        (m_hasTexture && uvs.size() < vertices) || (!tags.empty() && tags.size() < vertices))
        return Ve::Status::Error("the vertex lists of " + m_name + " are shorter than its " +
                                 std::to_string(vertices) + " vertices");
    const bool wide = m_vertexCount > 0xFFFF;
    const size_t available = wide ? m_indices32.size() : m_indices16.size();
    if (m_indexCount < 0 || m_indexCount % 3 != 0 || available < size_t(m_indexCount))
        return Ve::Status::Error("the index array of " + m_name + " does not hold " +
                                 std::to_string(m_indexCount) + " indices of its width");
    if (Ve::Status s = wide ? CheckIndices(m_indices32.data(), size_t(m_indexCount), m_vertexCount)
                            : CheckIndices(m_indices16.data(), size_t(m_indexCount), m_vertexCount);
        !s)
        return Ve::Status::Error(m_name + ": " + s.Reason());
    for (size_t i = 0; i < vertices; ++i)
        if (!std::isfinite(positions[i].x) || !std::isfinite(positions[i].y) ||
            !std::isfinite(positions[i].z))
            return Ve::Status::Error(m_name + ": vertex " + std::to_string(i) + " is not finite");

    // The sums of the triangles' cross products at each vertex, in the precision of `zero`.
    auto sumNormals = [&](auto zero)
    {
        using Vector = decltype(zero);
        std::vector<Vector> sums(vertices, zero);
        for (int32_t t = 0; t + 2 < m_indexCount; t += 3)
        {
            const uint32_t i0 = GetIndex(t), i1 = GetIndex(t + 1), i2 = GetIndex(t + 2);
            const Vector p0(positions[i0]);
            const Vector n = glm::cross(p0 - Vector(positions[i1]), p0 - Vector(positions[i2]));
            sums[i0] += n;
            sums[i1] += n;
            sums[i2] += n;
        }
        return sums;
    };
    const std::vector<glm::vec3> normals = sumNormals(glm::vec3(0.0f));
    // Coordinates far out in the float range overflow the float products; double holds
    // them, so such vertices get their direction from there.
    std::vector<glm::dvec3> wideNormals;
    for (size_t i = 0; i < vertices && wideNormals.empty(); ++i)
        if (!std::isfinite(glm::length(normals[i])))
            wideNormals = sumNormals(glm::dvec3(0.0));

    const int32_t stride = 4 + (m_hasColors ? 1 : 0) + (m_hasTexture ? 2 : 0);
    m_floatsPerVertex = stride;
    m_vertices.assign(vertices * size_t(stride), 0u);
    glm::vec3 boxMin(1e12f), boxMax(-1e24f);
    for (size_t i = 0; i < vertices; ++i)
    {
        uint32_t* words = &m_vertices[i * size_t(stride)];
        std::memcpy(words, &positions[i], 12);
        boxMin = glm::min(boxMin, positions[i]);
        boxMax = glm::max(boxMax, positions[i]);
        // A vertex of zero-area triangles only has no direction: its normal stays zero.
        const float length = glm::length(normals[i]);
        glm::vec3 n(0.0f);
        if (std::isfinite(length))
            n = length > 0.0f ? glm::floor(127.0f * normals[i] / length) : glm::vec3(0.0f);
        else if (const double wide = glm::length(wideNormals[i]); wide > 0.0)
            n = glm::vec3(glm::floor(127.0 * wideNormals[i] / wide));
        const uint32_t tag = uint32_t(tags.empty() ? 0 : tags[i] & 0x7F);
        words[3] = NormalByte(n.x) | NormalByte(n.y) << 8 | NormalByte(n.z) << 16 | tag << 24;
        size_t next = 4;
        if (m_hasColors)
            words[next++] = uint32_t(colors[3 * i]) | uint32_t(colors[3 * i + 1]) << 8 |
                            uint32_t(colors[3 * i + 2]) << 16 | tag << 24;
        if (m_hasTexture)
            std::memcpy(&words[next], &uvs[i], 8);
    }
    SetBoundingBox(boxMin, boxMax);
    const MeshRecord record = MakeRecord();
    WriteGeometryRecords(db, record, {boxMin, boxMax});
    return Ve::Status::Ok();
}

Ve::Status SurfaceMesh::BakeTransformToDB(ProjectIO::DBAccessor& db, MeshBounds bounds,
                                          const glm::vec3& color, const glm::mat4& transform)
{
    const size_t stride = size_t(m_floatsPerVertex);
    if (m_vertices.size() < size_t(m_vertexCount) * stride)
        return Ve::Status::Error(m_name + " has no vertices in memory to save");
    if (!IsIdentity(transform))
    {
        bounds = {glm::vec3(FLT_MAX), glm::vec3(-FLT_MAX)};
        const glm::mat3 turn(transform);
        for (size_t v = 0; v < size_t(m_vertexCount); ++v)
        {
            uint32_t* words = &m_vertices[v * stride];
            glm::vec3 p;
            std::memcpy(&p[0], words, 12);
            p = glm::vec3(transform * glm::vec4(p, 1.0f));
            std::memcpy(words, &p[0], 12);
            bounds.min = glm::min(bounds.min, p);
            bounds.max = glm::max(bounds.max, p);
            const glm::vec3 n(float(int8_t(uint8_t(words[3]))),
                              float(int8_t(uint8_t(words[3] >> 8))),
                              float(int8_t(uint8_t(words[3] >> 16))));
            const glm::vec3 turned = turn * n;
            const float length = glm::length(turned);
            const glm::vec3 unit =
                length > 0.0f ? glm::trunc(127.0f * turned / length) : glm::vec3(0.0f);
            words[3] = NormalByte(unit.x) | NormalByte(unit.y) << 8 | NormalByte(unit.z) << 16 |
                       (words[3] & 0xFF000000u);
        }
    }
    const MeshRecord record = MakeRecord();
    WriteGeometryRecords(db, record, bounds);
    db.SetNamedValue(MeshStoreKeys::Of(MeshStoreKeys::Color, m_name), color);
    if (!IsIdentity(m_transform))
        db.SetNamedValue(MeshStoreKeys::Of(MeshStoreKeys::Transform, m_name), m_transform);
    return Ve::Status::Ok();
}

Ve::Status SurfaceMesh::SaveWithColor(ProjectIO::DBAccessor& db, const glm::vec3& color,
                                      const glm::mat4& transform)
{
    return BakeTransformToDB(db, {m_boundsMin, m_boundsMax}, color, transform);
}

void SurfaceMesh::SaveMaterialsToDB(const Raster& images, ProjectIO::DBAccessor& db)
{
    const size_t size = size_t(images.GetDataSize());
    const std::string packed = MeshBlocks::CompressFast(images.GetData(), size);
    std::string blob(8, '\0');
    int32_t header[2] = {-1, int32_t(size)};
    if (!packed.empty() && packed.size() < size)
    {
        header[0] = int32_t(packed.size());
        blob += packed;
        Print(LogLevel::Info, "Material texture compressed");
    }
    else
    {
        blob.append(reinterpret_cast<const char*>(images.GetData()), size);
        Print(LogLevel::Info, "Compression not required");
    }
    std::memcpy(blob.data(), header, 8);
    MeshMaterialRecord record;
    record.rasterType = int32_t(images.GetDataType());
    const glm::ivec3 dimensions = images.GetSize();
    record.width = dimensions.x;
    record.height = dimensions.y;
    record.depth = dimensions.z;
    record.blob = std::move(blob);
    const std::string key = MeshStoreKeys::Of(MeshStoreKeys::Materials, m_name);
    db.Delete(key);
    PutNamed(db, key, record.Encode());
    Print(LogLevel::Info, "All materials saved in project data.");
}

void SurfaceMesh::CopyMaterialFrom(const std::shared_ptr<SurfaceMesh>& other)
{
    if (!other)
        return;
    m_materialCount = other->m_materialCount;
    m_materialTexture = other->m_materialTexture;
    m_hasColors = other->m_hasColors;
    m_hasTexture = other->m_hasTexture;
}
