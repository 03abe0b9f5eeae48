#include "foundation/surfacemesh/MeshRecord.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "support/ProjectPaths.h"
#include "support/SurfaceMeshes.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <sys/wait.h>

namespace
{
std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteWhole(const std::filesystem::path& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), std::streamsize(size));
}

bool RunRecordScript(const std::filesystem::path& folder)
{
    const std::string command = "timeout 120 /usr/bin/python3 '" +
                                (VE_TEST_SOURCE_DIR / "mesh_record.py").string() + "' '" +
                                folder.string() + "' 1>&2";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Ve::Result<MeshRecord> DecodeBytes(const std::string& bytes)
{
    return MeshRecord::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A small valid record: a tetrahedron of four-word vertices.
MeshRecord Tetrahedron()
{
    VeTest::TriangleMesh source;
    for (const glm::vec3& p :
         {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)})
        source.AddVertex(p);
    source.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    VeTest::TempStore store;
    auto mesh = VeTest::MakeSurfaceMesh("tetra", source);
    EXPECT_TRUE(mesh->SaveWithColor(store.Db(), glm::vec3(1.0f), glm::mat4(1.0f)));
    return DecodeBytes(store.Raw("meshes::tetra")).Value();
}
} // namespace

// Meshes of each vertex layout and both index widths are stored by the engine, parsed and
// decompressed by Python's own LZ4 codec into the same words and indices; a record Python
// writes loads back in the engine with its words intact.
TEST(MeshRecord, StoredRecordsAreLZ4BlocksThatPythonReadsAndWrites)
{
    VeTest::TempDir folder;
    VeTest::TempStore store;
    struct Case
    {
        int vertices;
        bool colors;
        bool texture;
    };
    for (const Case c : {Case{4, false, false}, Case{5, true, false}, Case{6, false, true},
                         Case{7, true, true}, Case{65535, false, false}, Case{65536, true, true}})
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        const std::string name =
            "m" + std::to_string(c.vertices) + (c.colors ? "c" : "") + (c.texture ? "t" : "");
#pragma GCC diagnostic pop
        SCOPED_TRACE(name);
        std::vector<glm::vec3> positions;
        std::vector<uint8_t> colors, tags;
        std::vector<glm::vec2> uvs;
        for (int v = 0; v < c.vertices; ++v)
        {
            positions.emplace_back(float(v % 97), float(v / 97), std::sin(float(v)));
            colors.insert(colors.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(3 * v)});
            uvs.emplace_back(float(v) * 0.5f, -float(v));
            tags.push_back(uint8_t(v % 5));
        }
        SurfaceMesh mesh(name);
        mesh.SetColorsAndTexture(c.colors, c.texture);
        mesh.AllocateVertices(c.vertices);
        std::vector<uint32_t> indices;
        for (int t = 0; t + 2 < c.vertices; t += 2)
            indices.insert(indices.end(), {uint32_t(t), uint32_t(t + 1), uint32_t(t + 2)});
        if (c.vertices > 0xFFFF)
            mesh.SetIndices(indices);
        else
            mesh.SetIndices(std::vector<uint16_t>(indices.begin(), indices.end()));
        ASSERT_TRUE(mesh.SaveToDB(store.Db(), positions, colors, uvs, tags));
        const std::string record = store.Raw("meshes::" + name);
        WriteWhole(folder / (name + ".record"), record.data(), record.size());
        const auto& words = mesh.GetVertexWordArray();
        WriteWhole(folder / (name + ".words"), words.data(), words.size() * 4);
        WriteWhole(folder / (name + ".indices"), indices.data(), indices.size() * 4);
        const MeshRecord decoded = DecodeBytes(record).Value();
        EXPECT_EQ(decoded.floatsPerVertex, 4 + c.colors + 2 * c.texture);
        EXPECT_EQ(decoded.indexWidth, c.vertices > 0xFFFF ? 4 : 2);
    }
    ASSERT_TRUE(RunRecordScript(folder.Path()));

    const std::string bytes = ReadWhole(folder / "python.record");
    const Ve::Result<MeshRecord> record = DecodeBytes(bytes);
    ASSERT_TRUE(record) << record.Reason();
    const auto mesh = SurfaceMesh::FromRecord(*record, "python", nullptr);
    ASSERT_TRUE(mesh) << mesh.Reason();
    EXPECT_TRUE((*mesh)->HasColors());
    EXPECT_FALSE((*mesh)->HasTexture());
    EXPECT_EQ((*mesh)->GetVertexCount(), 4);
    EXPECT_EQ((*mesh)->GetIndexCount(), 12);
    const std::string words = ReadWhole(folder / "python.words");
    ASSERT_EQ(words.size(), (*mesh)->GetVertexWordArray().size() * 4);
    EXPECT_EQ(std::memcmp(words.data(), (*mesh)->GetVertexWordArray().data(), words.size()), 0);
    EXPECT_EQ((*mesh)->GetBoundingBox().max, glm::vec3(1.0f));
}

// Outside bytes that do not hold a record are refused with a reason, never read past:
// every truncation, and each field damaged in turn.
TEST(MeshRecord, DamagedAndTruncatedRecordsAreRefusedWithTheirReason)
{
    const std::string good = Tetrahedron().Encode();
    ASSERT_TRUE(DecodeBytes(good));
    for (size_t length = 0; length < good.size(); ++length)
    {
        const auto cut = DecodeBytes(good.substr(0, length));
        EXPECT_FALSE(cut) << length;
        EXPECT_EQ(cut.Reason(), "the mesh record is truncated");
    }

    const MeshRecord base = Tetrahedron();
    struct Damage
    {
        const char* what;
        std::function<void(MeshRecord&)> apply;
        const char* reason;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Damage> damages = {
        {"three words a vertex", [](MeshRecord& r) { r.floatsPerVertex = 3; }, "words per vertex"},
        {"eight words a vertex", [](MeshRecord& r) { r.floatsPerVertex = 8; }, "words per vertex"},
        {"no words a vertex", [](MeshRecord& r) { r.floatsPerVertex = 0; }, "words per vertex"},
        {"part of a vertex", [](MeshRecord& r) { r.rawVertexBytes += 4; }, "whole number"},
        {"negative size", [](MeshRecord& r) { r.rawVertexBytes = -64; }, "whole number"},
        {"index width 3", [](MeshRecord& r) { r.indexWidth = 3; }, "index width"},
        {"no mesh", [](MeshRecord& r) { r.indexWidth = -1; }, "index width"},
        {"part of a triangle", [](MeshRecord& r) { r.rawIndexBytes -= 2; }, "whole number"},
        {"box not a number", [nan](MeshRecord& r) { r.bounds.max.y = nan; }, "not finite"},
    };
    for (const Damage& d : damages)
    {
        MeshRecord r = base;
        d.apply(r);
        const auto decoded = DecodeBytes(r.Encode());
        EXPECT_FALSE(decoded) << d.what;
        EXPECT_NE(decoded.Reason().find(d.reason), std::string::npos)
            << d.what << ": " << decoded.Reason();
    }
    // A blob longer than the bytes, and bytes after the last field.
    std::string longBlob = good;
    const int32_t claim = int32_t(good.size());
    std::memcpy(longBlob.data(), &claim, 4);
    EXPECT_FALSE(DecodeBytes(longBlob));
    EXPECT_NE(DecodeBytes(good + "x").Reason().find("after its fields"), std::string::npos);
}

// Records whose fields are well formed but whose content is not a mesh leave the mesh out
// with the reason: blobs that decompress to another size or not at all, indices past the
// vertices, positions that are not numbers. So too when they decompress straight into the
// block of an in-place upload.
TEST(MeshRecord, RecordsWhoseGeometryIsDamagedGiveNoMesh)
{
    const MeshRecord base = Tetrahedron();
    ASSERT_TRUE(SurfaceMesh::FromRecord(base, "tetra", nullptr));
    const auto inPlace = SurfaceMesh::FromRecord(base, "tetra", nullptr, true);
    ASSERT_TRUE(inPlace);
    EXPECT_TRUE(inPlace.Value()->HasPreparedUpload());
    EXPECT_FALSE(inPlace.Value()->HasCpuCopy());
    EXPECT_EQ(inPlace.Value()->GetIndexCount(), 12);
    const auto words = [&base]
    {
        std::vector<uint32_t> w(size_t(base.rawVertexBytes) / 4);
        EXPECT_TRUE(MeshBlocks::Decompress(base.vertexBlob, w.data(), w.size() * 4));
        return w;
    }();
    struct Damage
    {
        const char* what;
        std::function<void(MeshRecord&)> apply;
        const char* reason;
    };
    const std::vector<Damage> damages = {
        {"vertex blob garbage",
         [](MeshRecord& r) { r.vertexBlob.assign(r.vertexBlob.size(), '\xff'); },
         "vertices: the LZ4 block is damaged"},
        {"vertex blob short", [](MeshRecord& r) { r.rawVertexBytes += 16; },
         "vertices: the LZ4 block holds"},
        {"vertex blob cut", [](MeshRecord& r) { r.vertexBlob.resize(r.vertexBlob.size() / 2); },
         "vertices"},
        {"index blob long", [](MeshRecord& r) { r.rawIndexBytes -= 6; }, "indices: the LZ4 block"},
        {"huge claimed size", [](MeshRecord& r) { r.rawVertexBytes = 0x7FFFFFF0; },
         "claims more bytes"},
        {"index past the vertices",
         [](MeshRecord& r)
         {
             const uint16_t indices[6] = {0, 1, 2, 0, 1, 4};
             r.indexBlob = MeshBlocks::CompressHC(indices, sizeof(indices));
             r.rawIndexBytes = sizeof(indices);
         },
         "indices: index 5 (4) passes the vertex count 4"},
        {"a vertex not a number",
         [&words](MeshRecord& r)
         {
             std::vector<uint32_t> w = words;
             const float nan = std::numeric_limits<float>::quiet_NaN();
             std::memcpy(&w[9], &nan, 4);
             r.vertexBlob = MeshBlocks::CompressHC(w.data(), w.size() * 4);
         },
         "vertex 2 is not finite"},
    };
    for (const bool forInPlaceUpload : {false, true})
        for (const Damage& d : damages)
        {
            SCOPED_TRACE(forInPlaceUpload ? "into the in-place block" : "into the CPU copy");
            MeshRecord r = base;
            d.apply(r);
            const auto mesh = SurfaceMesh::FromRecord(r, "tetra", nullptr, forInPlaceUpload);
            EXPECT_FALSE(mesh) << d.what;
            EXPECT_NE(mesh.Reason().find(d.reason), std::string::npos)
                << d.what << ": " << mesh.Reason();
        }
    std::atomic<bool> cancel{true};
    EXPECT_EQ(SurfaceMesh::FromRecord(base, "tetra", &cancel).Reason(), "cancelled");
    EXPECT_EQ(SurfaceMesh::FromRecord(base, "tetra", &cancel, true).Reason(), "cancelled");
}

TEST(MeshRecord, MaterialRecordsRoundTripAndRefuseDamage)
{
    MeshMaterialRecord record;
    record.rasterType = 6;
    record.width = 2;
    record.height = 3;
    record.depth = 4;
    record.blob = std::string("\x05\0\0\0\x07\0\0\0abcde", 13);
    record.entries = {glm::vec3(1, 2, 3), glm::vec3(-1, 0, 0.5f)};
    const std::string bytes = record.Encode();
    EXPECT_EQ(bytes.size(), 16u + 4 + record.blob.size() + 4 + 24);
    const auto back =
        MeshMaterialRecord::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->blob, record.blob);
    EXPECT_EQ(back->entries, record.entries);
    EXPECT_EQ(back->depth, 4);
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_FALSE(
            MeshMaterialRecord::Decode(reinterpret_cast<const uint8_t*>(bytes.data()), length))
            << length;
    std::string hugeCount = bytes;
    const int32_t count = 0x10000000;
    std::memcpy(&hugeCount[hugeCount.size() - 28], &count, 4);
    EXPECT_FALSE(MeshMaterialRecord::Decode(reinterpret_cast<const uint8_t*>(hugeCount.data()),
                                            hugeCount.size()));
}
