#pragma once
#include "common/Result.h"
#include "common/VeApi.h"
#include "foundation/surfacemesh/MeshBounds.h"
#include "foundation/surfacemesh/MeshRecord.h"
#include "foundation/surfacemesh/MeshTag.h"
#include "projectfileio/DBAccessor.h"
#include "qeframework/qescene/GpuBuffers.h"
#include "qeframework/qescene/IMesh.h"
#include "qeframework/qetexture/Texture.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

class Raster;
struct MarchingCubesMesh;

// One triangle surface of a project, as extraction makes it, an importer fills it or it is
// loaded from the project's store. The geometry is one interleaved array of 32-bit words
// per vertex: position x, y, z; the normal word (three signed bytes of the unit normal
// times 127, then the tag byte); with colours a colour word (red, green, blue, the tag byte
// again); with a texture u and v. The tag byte selects the material layer (127: none); its
// bit 7 marks a vertex painted for removal. Indices are 16-bit up to 65535 vertices, 32-bit
// from 65536 on.
//
// The mesh owns its GPU buffers, its collider (ray and box queries) and its material
// texture, and carries what the mesh set shows of it: colour, opacity, transform,
// visibility, highlight and tags. The CPU copy may be freed once uploaded and pulled back
// from the GPU before an edit.
//
// Building, loading and saving run on a worker for a mesh nobody else holds yet; everything
// that touches GL and the display state runs on the GL thread.
class VE_API SurfaceMesh : public IMesh
{
public:
    // A new, unsaved mesh for its creator to fill.
    explicit SurfaceMesh(const std::string& name);
    // An imported mesh: its identifier text is idHigh as sixteen hexadecimal digits, "-",
    // and idLow in hexadecimal.
    SurfaceMesh(uint64_t idLow, const std::string& name, uint64_t idHigh, int unused);
    ~SurfaceMesh() override;
    SurfaceMesh(const SurfaceMesh&) = delete;
    SurfaceMesh& operator=(const SurfaceMesh&) = delete;

    // The mesh of a stored record. cancel is the owner's shut-down flag: while it is set
    // the work stops and the answer is empty with the reason "cancelled". A record whose
    // blobs do not decompress to their sizes, whose indices pass the vertices or whose
    // positions are not finite is refused with the reason. Paint marks are never stored:
    // bit 7 of every tag byte comes back clear. With forInPlaceUpload the blobs decompress
    // straight into the block PrepareInPlaceUpload(true) would make, so that no CPU copy is
    // made only to be copied and dropped; where that block cannot be had the mesh keeps its
    // CPU copy as without.
    static Ve::Result<std::shared_ptr<SurfaceMesh>> FromRecord(const MeshRecord& record,
                                                               const std::string& name,
                                                               const std::atomic<bool>* cancel,
                                                               bool forInPlaceUpload = false);

    // ---- Geometry ----
    void AllocateVertices(int32_t count);
    void SetVertices(const std::vector<float>& words, int32_t floatsPerVertex);
    void AllocateIndices32(int32_t count);
    void AllocateIndices16(int32_t count);
    void SetIndices(const std::vector<uint32_t>& indices);
    void SetIndices(const std::vector<uint16_t>& indices);
    // The packed vertices and the box of an extracted surface; the collider is built unless
    // cancel is set.
    void SetFromMarchingCubes(const MarchingCubesMesh& mesh, const std::atomic<bool>* cancel);
    void FreeCpuCopy();
    bool HasCpuCopy() const { return !m_vertices.empty(); }
    // The CPU words, for creators and tests: m_vertexCount x m_floatsPerVertex of them.
    uint32_t* GetVertexWords() { return m_vertices.data(); }
    const std::vector<uint32_t>& GetVertexWordArray() const { return m_vertices; }
    const std::vector<uint16_t>& GetIndices16() const { return m_indices16; }
    const std::vector<uint32_t>& GetIndices32() const { return m_indices32; }
    uint16_t* GetIndexData16() { return m_indices16.data(); }
    uint32_t* GetIndexData32() { return m_indices32.data(); }
    glm::vec3 GetPosition(int32_t vertex) const;
    // The unit normal as stored (each component a signed byte / 127).
    glm::vec3 GetNormal(int32_t vertex) const;
    uint8_t GetTagByte(int32_t vertex) const;
    uint32_t GetIndex(int32_t i) const;
    bool HasIndices16() const { return !m_indices16.empty() || m_indices32.empty(); }
    void SetColorsAndTexture(bool hasColors, bool hasTexture);

    // ---- Store ----
    // The importers' last step: normals from the triangles (area-weighted, floored), the
    // vertex words from the positions and the optional colours (three bytes per vertex),
    // texture coordinates and tags (one byte per vertex, bit 7 cleared), then the records
    // "meshes::", "meshBoundingBoxes::" and "meshMeta::" of the name. Refused, with nothing
    // written, when the lists do not fit the counts, an index passes the vertices or a
    // position is not finite.
    Ve::Status SaveToDB(ProjectIO::DBAccessor& db, const std::vector<glm::vec3>& positions,
                        const std::vector<uint8_t>& colors, const std::vector<glm::vec2>& uvs,
                        const std::vector<uint8_t>& tags);
    // Writes the CPU copy with the transform baked in (positions moved, normals turned),
    // the box, meta and colour records, and the mesh's own transform when it is not the
    // identity. Refused without a CPU copy.
    Ve::Status BakeTransformToDB(ProjectIO::DBAccessor& db, MeshBounds bounds,
                                 const glm::vec3& color, const glm::mat4& transform);
    Ve::Status SaveWithColor(ProjectIO::DBAccessor& db, const glm::vec3& color,
                             const glm::mat4& transform);
    // The material images (one layer each) as "meshMaterials::" + name.
    void SaveMaterialsToDB(const Raster& images, ProjectIO::DBAccessor& db);
    // GL thread: the material texture from the record; without images the mesh is drawn
    // untextured, a type other than RGB8, RGB16, RGBA8 and RGBA16 shows the noise texture.
    void LoadMaterialTextures(const MeshMaterialRecord& record);
    void CopyMaterialFrom(const std::shared_ptr<SurfaceMesh>& other);

    // ---- Mesh files (the import job's thread; the mesh is made with the import
    // constructor and filled and stored under its name) ----
    // A Wavefront OBJ file with its MTL materials: corners sharing position and texture
    // coordinate (and, with several materials, material) share a vertex; texture
    // coordinates are kept when every corner has one; each vertex's tag is its face's
    // material (127 without one); a material's diffuse image (a name beside or below the
    // file, backslashes read as '/') becomes its layer of the material texture, a material without
    // one an empty layer, and a lone material's diffuse colour the mesh's colour. Refused
    // with the file's name and the reason when nothing usable is read.
    Ve::Status ImportOBJ(const std::filesystem::path& file, ProjectIO::DBAccessor& db);
    // A binary glTF 2.0 file: the triangle lists of every mesh the default scene places
    // (every mesh where there is no scene), under their nodes' transforms, read through
    // their accessors' strides and checked against their buffers; texture coordinates (v
    // turned to 1 - v) when the file has textures, colours when every vertex has them, each
    // vertex tagged with the image of its material's base colour texture (127 without one),
    // and the file's images as the layers of the material texture.
    Ve::Status ImportGLB(const std::filesystem::path& file, ProjectIO::DBAccessor& db);
    // A legacy Neuroglancer mesh fragment (uint32 vertex count, float32 x, y, z per vertex,
    // uint32 indices three per triangle to the end of the file), its positions multiplied
    // by the setting "ngMeshScale" (0.125 unless set). Refused when the file is shorter
    // than its count says, its indices end inside a triangle or pass the vertices.
    Ve::Status ImportNGMesh(const std::filesystem::path& file, ProjectIO::DBAccessor& db);
    // A binary FBX file: the triangulated geometry of every mesh of the scene, merged in
    // order; while every vertex has texture coordinates each vertex is tagged with its
    // triangles' material, numbered over all meshes (at most four per mesh), and the
    // diffuse images embedded in the file become the material texture, written for the
    // image decoders under names of the importer's own in a private folder that is removed
    // afterwards. A missing or undecodable image turns texturing off, keeping the geometry.
    // Refused with the file's name and the reason when it cannot be read or holds no
    // triangle.
    Ve::Status ImportFBX(const std::filesystem::path& file, ProjectIO::DBAccessor& db);
    // A STEP file through OpenCASCADE: every shape of its roots (each once) meshed with
    // linear deflection 1 and angular deflection 0.5, the triangles of all faces placed by
    // their locations (reversed faces wound the other way) and stored as a list of
    // unshared corners. Refused when it cannot be read, holds an empty parameter (the
    // library's file reader crashed over one), an entity's field did not read, an
    // oriented edge orients no edge of its own, an edge does not end in vertices at points
    // of three coordinates or a curve or surface is built on itself (the library would
    // follow them unchecked), or it yields no triangle.
    Ve::Status ImportSTEP(const std::filesystem::path& file, ProjectIO::DBAccessor& db);
    // The material texture of one image per entry, in order (an empty entry: a zero layer):
    // PNG or JPEG files, one image as it is, several resized into the layers of the largest
    // width (rounded up to a multiple of 4) and height.
    Ve::Status LoadTextureImages(const std::vector<std::string>& paths, ProjectIO::DBAccessor& db);

    // ---- Drawing (GL thread) ----
    void Draw(Qe::Shader* shader) override;
    void Reserved() override {}
    void SetInstanceMatrices(const float* /*matrices*/) override {}
    void SetInstanceColors(const float* /*colors*/) override {}
    void SetInstanceCount(int32_t /*count*/) override {}
    // Uploads vertices and indices when both are there; frees the CPU copy when asked, also
    // when nothing was uploaded.
    void PushToVideoMemory(bool freeCpuCopy, bool nodeFlag = false) override;
    // Whether the GL draws from memory of the engine's in place (GpuBuffers::
    // CanUploadInPlace). GL thread.
    static bool CanUploadInPlace();
    // Any thread: the CPU copy into one page-aligned block that UploadPrepared hands to the
    // GL to draw from in place; the CPU copy is freed when asked. False, with nothing
    // prepared, when there is nothing to upload or no memory for the block.
    bool PrepareInPlaceUpload(bool freeCpuCopy);
    bool HasPreparedUpload() const { return m_preparedBlock != nullptr; }
    // GL thread: the prepared block becomes the buffers' memory, or, where the driver
    // refuses it, is uploaded by copy; the mesh keeps no prepared block afterwards.
    void UploadPrepared();
    // The same upload with the copy off the GL thread, for the store's loader. GL thread:
    // the buffers are made and mapped; false, with nothing made, where the context cannot
    // map them or there is nothing to upload (PushToVideoMemory then).
    bool BeginMappedUpload();
    // Any thread, between Begin and Finish: the CPU copy into the mapped buffers.
    void FillMappedUpload();
    // GL thread: the buffers unmapped and drawable; what the driver lost meanwhile, or a
    // mesh that was not mapped, is uploaded plainly from the CPU copy. Frees the CPU copy
    // when asked.
    void FinishMappedUpload(bool freeCpuCopy);
    void UploadInstanceMatrices() override {}
    void UploadInstanceColors() override {}
    MeshCollider* GetCollider() override { return m_collider.get(); }
    // The work that makes the collider's tree if loading left it for later, to run on any
    // thread (the loader's pool runs it once the mesh shows). It holds the collider it
    // was made for: a collider rebuilt meanwhile is not touched.
    std::function<void()> ColliderTreeWork() const;
    bool IsValid() override { return true; }
    // Rebuilds the CPU copy from the GPU buffers, all words or the first four per vertex.
    void PullFromVideoMemory(bool firstFourWordsOnly);
    bool UsesShortIndices() const;
    bool IsOnGpu() const { return m_gpuBuffers.m_vertexBuffer != 0; }
    // Deletes the buffers and drops the material texture while the GL context lives (GL
    // thread): a mesh a host still holds after the engine closes has nothing left to
    // delete without a context.
    void ReleaseGpu();

    // ---- Painting ----
    // The paint pass of "EditMesh.cs" over the vertex buffer: marks the vertices inside the
    // stroke sphere (stored coordinates; radius w), or with reset clears every mark. The
    // counter buffer carries the count of marked vertices in and out.
    void DispatchPaint(Qe::Shader* program, const glm::vec4& stroke, uint32_t counterBuffer,
                       bool reset);
    // The work-group grid of a paint pass over the vertices: groups^3 groups of 64.
    static uint32_t PaintGroupsPerAxis(int32_t vertexCount);
    // Deletes the marked vertices and every triangle that used one from the CPU copy (after
    // PullFromVideoMemory).
    void RemovePaintedVertices();

    // ---- Queries ----
    // With deferTree the collider takes the triangles and makes its tree later (BuildTree).
    void BuildCollider(bool skip, bool deferTree = false);
    void RebuildCollider();
    // Distance along the ray (stored coordinates, units of the direction's length) to the
    // nearest triangle; FLT_MAX without a hit or a collider.
    float ClosestHitDistance(const glm::vec3& origin, const glm::vec3& direction) const;
    // No triangle touches the box spanned by the two corners.
    bool IsOutsideBox(const glm::vec3& cornerA, const glm::vec3& cornerB) const;
    // The sort keys from the viewer (against the local box) and the box carried by model.
    void UpdateViewDistances(const glm::vec3& viewer, const glm::mat4& model);

    // ---- State ----
    const std::string& GetName() const { return m_name; }
    const std::string& GetIdText() const { return m_idText; }
    MeshBounds GetBoundingBox() const { return {m_boundsMin, m_boundsMax}; }
    void SetBoundingBox(const glm::vec3& min, const glm::vec3& max);
    glm::vec3 GetBoundsCenter() const { return m_boundsCenter; }
    glm::vec3 GetBoundsHalfExtent() const { return m_boundsHalfExtent; }
    MeshBounds GetWorldBoundingBox() const { return {m_worldBoundsMin, m_worldBoundsMax}; }
    const glm::mat4& GetTransform() const { return m_transform; }
    void SetTransform(const glm::mat4& transform) { m_transform = transform; }
    glm::vec3 GetColor() const { return m_color; }
    void SetColor(const glm::vec3& color) { m_color = color; }
    float GetOpacity() const { return m_opacity; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    const std::vector<std::string>& GetTagNames() const { return m_tagNames; }
    void SetTagNames(const std::vector<std::string>& names) { m_tagNames = names; }
    bool IsVisible() const { return m_isVisible; }
    void SetVisible(bool visible) { m_isVisible = visible; }
    bool IsHighlighted() const { return m_isHighlighted; }
    void SetHighlighted(bool highlighted) { m_isHighlighted = highlighted; }
    bool IsUnsaved() const { return m_isUnsaved; }
    void SetUnsaved(bool unsaved) { m_isUnsaved = unsaved; }
    bool HasColors() const { return m_hasColors; }
    bool HasTexture() const { return m_hasTexture; }
    int32_t GetVertexCount() const { return m_vertexCount; }
    int32_t GetIndexCount() const { return m_indexCount; }
    int32_t GetFloatsPerVertex() const { return m_floatsPerVertex; }
    bool IsPaintRequested() const { return m_paintRequested; }
    void SetPaintRequested(bool requested) { m_paintRequested = requested; }
    int32_t GetPaintedVertexCount() const { return m_paintedVertexCount; }
    float GetCenterDistanceSq() const { return m_centerDistanceSq; }
    float GetBoxDistanceSq() const { return m_boxDistanceSq; }
    float GetMaterialCount() const { return m_materialCount; }
    const Qe::TexturePtr& GetMaterialTexture() const { return m_materialTexture; }
    std::vector<std::shared_ptr<MeshTag>> GetTags() const { return m_tags; }
    void SetTags(const std::vector<std::shared_ptr<MeshTag>>& tags) { m_tags = tags; }
    bool HasTag(const std::shared_ptr<MeshTag>& tag) const;

private:
    // The record's geometry into this mesh (the store constructor's work).
    Ve::Status LoadRecord(const MeshRecord& record, const std::atomic<bool>* cancel,
                          bool forInPlaceUpload);
    // The record of the current words and indices, compressed.
    MeshRecord MakeRecord() const;
    // The first count indices at another width (zero past what the arrays hold).
    template <typename Index> std::vector<Index> Converted(size_t count) const;
    // Writes the geometry records of a made record under the name.
    void WriteGeometryRecords(ProjectIO::DBAccessor& db, const MeshRecord& record,
                              const MeshBounds& bounds) const;
    void FreeIndices();
    // Whether the arrays hold every word and index the counts name: a mesh short of them is
    // never handed to the GPU.
    bool HoldsWholeArrays() const;
    // The index array in use (16-bit where the mesh has them, else 32-bit) and its width.
    const void* HeldIndices() const;
    int32_t HeldIndexSize() const;
    // The page-aligned block of an in-place upload for arrays of these sizes, and where its
    // indices start; empty without memory.
    static std::shared_ptr<void> AllocateInPlaceBlock(size_t vertexBytes, size_t indexBytes,
                                                      size_t& indexOffset);
    // The collider of words (m_floatsPerVertex each) and indices of indexSize bytes.
    void BuildColliderFrom(const uint32_t* words, size_t vertices, const void* indices,
                           size_t indexCount, int32_t indexSize, bool deferTree);
    // The material texture of decoded images, one layer each (an invalid raster: a zero
    // layer), in the type of the first (grey widened to colour).
    Ve::Status SaveMaterialImages(const std::vector<Raster>& images, ProjectIO::DBAccessor& db);
    // An importer's triangles over its vertices, narrowed to 16 bits up to 65535 vertices.
    void SetImportedIndices(std::vector<uint32_t>&& indices, size_t vertexCount);

    glm::vec3 m_color{0.0f};
    std::vector<std::string> m_tagNames;
    float m_opacity = 0.0f;
    std::shared_ptr<MeshCollider> m_collider;
    GpuBuffers m_gpuBuffers;
    // PrepareInPlaceUpload's block: the vertex words, then from m_preparedIndexOffset the
    // indices of m_preparedIndexSize bytes each.
    std::shared_ptr<void> m_preparedBlock;
    size_t m_preparedIndexOffset = 0;
    int32_t m_preparedIndexSize = 0;
    std::string m_name;
    std::string m_idText;
    uint64_t m_idLow = 0;
    uint64_t m_idHigh = 0;
    Qe::TexturePtr m_materialTexture;
    std::vector<uint32_t> m_vertices;
    std::vector<uint32_t> m_indices32;
    std::vector<uint16_t> m_indices16;
    int32_t m_vertexCount = 0;
    int32_t m_indexCount = 0;
    int32_t m_floatsPerVertex = 4;
    glm::vec3 m_boundsMin{0.0f};
    glm::vec3 m_boundsMax{0.0f};
    glm::vec3 m_boundsCenter{0.0f};
    glm::vec3 m_boundsHalfExtent{0.0f};
    glm::mat4 m_transform{1.0f};
    glm::vec3 m_worldBoundsMin{1e12f};
    glm::vec3 m_worldBoundsMax{-1e24f};
    bool m_isVisible = true;
    bool m_isUnsaved = false;
    bool m_isHighlighted = false;
    bool m_hasColors = false;
    bool m_hasTexture = false;
    bool m_paintRequested = false;
    int32_t m_paintedVertexCount = 0;
    float m_centerDistanceSq = 0.0f;
    float m_boxDistanceSq = 0.0f;
    float m_materialCount = 0.0f;
    std::vector<std::shared_ptr<MeshTag>> m_tags;
};
