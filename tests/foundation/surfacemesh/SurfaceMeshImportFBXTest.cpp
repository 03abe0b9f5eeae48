#include "foundation/surfacemesh/MeshFileChecks.h"

#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/EngineSandbox.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/PythonFixtures.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
const std::filesystem::path kFbxModels = "/usr/share/assimp/models/FBX";

// Fixtures written by an independent writer and its readings of the packaged files
// (fbx_fixtures.py), made once; each test runs in a home folder of its own, whose local
// application-data folder receives the extracted images.
class FbxImport : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_fixtures = new VeTest::PythonFixtures((VE_TEST_SOURCE_DIR / "fbx_fixtures.py").string());
    }
    static void TearDownTestSuite()
    {
        delete s_fixtures;
        s_fixtures = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_fixtures->Written()) << "see " << s_fixtures->File("python.log");
    }
    Ve::Status ImportStatus(const std::filesystem::path& file)
    {
        SurfaceMesh importer(0, file.filename().string(), 0, -1);
        return importer.ImportFBX(file, m_store.Db());
    }
    std::shared_ptr<SurfaceMesh> Import(const std::filesystem::path& file)
    {
        const Ve::Status status = ImportStatus(file);
        EXPECT_TRUE(status) << status.Reason();
        return status ? VeTest::StoredMesh(m_store, file.filename().string()) : nullptr;
    }
    // The regular files under the home folder's local application-data folder.
    std::vector<std::filesystem::path> LocalFiles() const
    {
        std::vector<std::filesystem::path> out;
        const std::filesystem::path root =
            Qe::FileSystem::GetLocationRoot(Qe::Location::LocalAppData);
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(root, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file())
                out.push_back(it->path());
        return out;
    }

    static VeTest::PythonFixtures* s_fixtures;
    VeTest::EngineSandbox m_home{""};
    VeTest::TempStore m_store;
};
VeTest::PythonFixtures* FbxImport::s_fixtures = nullptr;

TEST_F(FbxImport, PolygonsOfEveryMeshAreFannedIntoTrianglesAfterTheVerticesBefore)
{
    // The same scene with 32-bit offsets and deflated arrays, and with 64-bit offsets and
    // plain arrays.
    for (const char* file : {"shapes74.fbx", "shapes75.fbx"})
    {
        SCOPED_TRACE(file);
        const auto mesh = Import(s_fixtures->File(file));
        ASSERT_TRUE(mesh);
        EXPECT_FALSE(mesh->HasTexture());
        const std::vector<glm::vec3> positions = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0},    {0, 2, 0.5f},
                                                  {5, 5, 5}, {6, 5, 5}, {5, 7, 5.25f}};
        ASSERT_EQ(mesh->GetVertexCount(), 7);
        for (int32_t v = 0; v < 7; ++v)
            EXPECT_EQ(mesh->GetPosition(v), positions[size_t(v)]) << v;
        // The quad 0 1 2 -4 is two triangles, the triangle 0 1 -3 one after them.
        const std::vector<uint32_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6};
        ASSERT_EQ(mesh->GetIndexCount(), 9);
        for (int32_t i = 0; i < 9; ++i)
            EXPECT_EQ(mesh->GetIndex(i), expected[size_t(i)]) << i;
    }
}

// The triangles of textured.fbx by their points, and the material tag each must carry: the
// first four materials its faces use are the mesh's (0, 1, 2 and 4 become 0 to 3), the
// sixth is past them.
const std::vector<glm::vec3> kTexturedPoints = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                                {2, 1, 0}, {0, 2, 0}, {2, 0, 0}};
const std::vector<std::array<int, 3>> kTexturedTriangles = {
    {0, 1, 2}, {0, 2, 3}, {1, 4, 2}, {3, 2, 5}, {1, 6, 4}, {0, 3, 5}, {0, 6, 1}};
const std::vector<uint8_t> kTexturedTags = {0, 0, 0, 1, 2, 3, 127};

// Each stored triangle is the expected one at its place (the stored numbering of the
// vertices is the reader's), with its tag.
void ExpectTexturedTriangles(const SurfaceMesh& mesh)
{
    ASSERT_EQ(mesh.GetIndexCount(), int32_t(3 * kTexturedTriangles.size()));
    for (size_t t = 0; t < kTexturedTriangles.size(); ++t)
    {
        SCOPED_TRACE(t);
        for (size_t c = 0; c < 3; ++c)
        {
            const int32_t vertex = int32_t(mesh.GetIndex(int32_t(3 * t + c)));
            EXPECT_EQ(mesh.GetPosition(vertex), kTexturedPoints[size_t(kTexturedTriangles[t][c])]);
            EXPECT_EQ(mesh.GetTagByte(vertex), kTexturedTags[t]);
        }
    }
}

TEST_F(FbxImport, FacesKeepTheirOwnMaterialOfTheFirstFourAndTheirEmbeddedImages)
{
    // A file of the application's own where a texture name from the file points.
    const std::filesystem::path own =
        Qe::FileSystem::GetAbsolutePath("skin.png", Qe::Location::LocalAppData);
    std::filesystem::create_directories(own.parent_path());
    std::ofstream(own) << "keep";

    VeTest::LogCapture log;
    const auto mesh = Import(s_fixtures->File("textured.fbx"));
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->HasTexture());
    // Corners share a vertex where point, coordinate and material agree: the quad and the
    // triangle of material 0 have five, the four other triangles three each.
    EXPECT_EQ(mesh->GetVertexCount(), 17);
    ExpectTexturedTriangles(*mesh);
    // Each point's coordinate is half its x and y, as the file maps them.
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
    {
        const glm::vec3 p = mesh->GetPosition(v);
        EXPECT_EQ(VeTest::StoredUv(*mesh, v), glm::vec2(p.x / 2, p.y / 2)) << v;
    }

    // Four images, in the order of the materials, resized to the widest of them (20): the
    // two of 64 belong to the unused fourth material and the sixth.
    const MeshMaterialRecord materials = VeTest::StoredMaterials(m_store, "textured.fbx");
    EXPECT_EQ(materials.rasterType, int32_t(Raster::RGB8));
    EXPECT_EQ(materials.width, 20);
    EXPECT_EQ(materials.height, 8);
    EXPECT_EQ(materials.depth, 4);
    const std::vector<glm::u8vec3> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    EXPECT_EQ(VeTest::LayerColours(materials, 3), colours);

    // The names in the file were neither written to nor removed; nothing is left over.
    EXPECT_EQ(VeTest::ReadText(own), "keep");
    EXPECT_EQ(LocalFiles(), std::vector<std::filesystem::path>{own});
    EXPECT_TRUE(log.Contains("Mesh materials found."));
    EXPECT_TRUE(log.Contains("Texture image 4 extracted to "));
}

TEST_F(FbxImport, AMissingOrUndecodableImageStoresTheGeometryWithoutTexture)
{
    const struct
    {
        const char* file;
        const char* message;
    } cases[] = {
        {"untextured.fbx", "Texture image not embedded; Importing without textures."},
        {"not_an_image.fbx", "Texture image corrupted (0, 0); Importing without textures."}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        VeTest::LogCapture log;
        const auto mesh = Import(s_fixtures->File(c.file));
        ASSERT_TRUE(mesh);
        EXPECT_FALSE(mesh->HasTexture());
        EXPECT_EQ(mesh->GetVertexCount(), 17);
        // Every vertex had coordinates: the materials still tag the faces.
        ExpectTexturedTriangles(*mesh);
        EXPECT_FALSE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Materials, c.file)));
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_TRUE(LocalFiles().empty());
    }
}

// Every FBX model Debian ships with assimp, binary and ASCII, against what assimp's own
// command-line tool exports of it: its triangles and the box of its models placed by their
// nodes, in the file's units (global_settings.fbx, of 500 cm a unit, at its own size too).
TEST_F(FbxImport, PackagedFilesMatchWhatAssimpsToolExports)
{
    std::ifstream expected(s_fixtures->File("packaged.txt"));
    std::string line;
    std::vector<std::string> names;
    while (std::getline(expected, line))
    {
        std::istringstream fields(line);
        std::string name, triangles;
        fields >> name >> triangles;
        SCOPED_TRACE(name);
        names.push_back(name);
        if (triangles == "unreadable")
        {
            EXPECT_FALSE(ImportStatus(kFbxModels / name));
            continue;
        }
        glm::vec3 low, high;
        fields >> low.x >> low.y >> low.z >> high.x >> high.y >> high.z;
        const auto mesh = Import(kFbxModels / name);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetIndexCount(), std::stoll(triangles) * 3);
        // To the float precision the tool writes.
        const MeshBounds box = mesh->GetBoundingBox();
        const float extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
        for (int a = 0; a < 3; ++a)
        {
            const float tolerance = 1e-5f * extent + 1e-5f;
            EXPECT_NEAR(box.min[a], low[a], tolerance) << a;
            EXPECT_NEAR(box.max[a], high[a], tolerance) << a;
        }
    }
    for (const char* name : {"box.fbx", "global_settings.fbx", "boxWithCompressedCTypeArray.FBX",
                             "embedded_ascii/box.FBX", "box_orphant_embedded_texture.fbx"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST_F(FbxImport, AnAsciiFileBringsItsEmbeddedImage)
{
    // The model's one material embeds a PNG: the mesh keeps its coordinates and texture.
    VeTest::LogCapture log;
    const auto mesh = Import(kFbxModels / "embedded_ascii/box.FBX");
    ASSERT_TRUE(mesh);
    EXPECT_TRUE(mesh->HasTexture());
    EXPECT_TRUE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Materials, "box.FBX")));
    EXPECT_TRUE(log.Contains("Texture image 1 extracted to "));
    EXPECT_TRUE(LocalFiles().empty());
}

TEST_F(FbxImport, DamagedFilesAreRefusedWithTheirNameAndReason)
{
    const struct
    {
        const char* file;
        const char* reason;
    } cases[] = {{"truncated.fbx", "out of range"},    {"past_parent.fbx", "out of range"},
                 {"huge_array.fbx", "holds no mesh"},  {"deep.fbx", "FBXHeaderExtension"},
                 {"bad_corner.fbx", "holds no mesh"},  {"bad_uv.fbx", "holds no mesh"},
                 {"bad_inflate.fbx", "holds no mesh"}, {"ascii.fbx", "FBXVersion"},
                 {"no_mesh.fbx", "holds no mesh"},     {"missing.fbx", "cannot be opened"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        VeTest::LogCapture log;
        const Ve::Status status = ImportStatus(s_fixtures->File(c.file));
        ASSERT_FALSE(status);
        EXPECT_EQ(status.Reason().rfind(std::string(c.file) + ": ", 0), 0u) << status.Reason();
        EXPECT_NE(status.Reason().find(c.reason), std::string::npos) << status.Reason();
        EXPECT_FALSE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Record, c.file)));
        EXPECT_TRUE(log.Contains("FBX file: " + std::string(c.file))) << c.file;
    }
}
} // namespace
