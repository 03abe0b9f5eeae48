#include "foundation/surfacemesh/MeshFileChecks.h"

#include "foundation/voxels/raster/Raster.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "support/EngineSandbox.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/PythonFixtures.h"

#include <algorithm>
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
    // Corners share a vertex where point, coordinate and material agree.
    ASSERT_EQ(mesh->GetVertexCount(), 8);
    const std::vector<uint32_t> expected = {0, 1, 2, 0, 2, 3, 1, 4, 2, 5, 6, 7};
    ASSERT_EQ(mesh->GetIndexCount(), 12);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(mesh->GetIndex(i), expected[size_t(i)]) << i;
    EXPECT_EQ(VeTest::StoredUv(*mesh, 4), glm::vec2(0.5f, 0.25f));
    EXPECT_EQ(VeTest::StoredUv(*mesh, 6), glm::vec2(0.0f, 1.0f));
    EXPECT_EQ(mesh->GetPosition(7), glm::vec3(2.0f, 1.0f, 0.0f));
    // The quad and first triangle are of material 2; the last triangle's sixth material is
    // past the four a mesh brings.
    for (int32_t v = 0; v < 8; ++v)
        EXPECT_EQ(mesh->GetTagByte(v), v < 5 ? 2 : 127) << v;

    // Four images, in the order of the materials, resized to the widest of them (20): the
    // two of 64 belong to the fifth and sixth.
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
        EXPECT_EQ(mesh->GetVertexCount(), 8);
        EXPECT_EQ(mesh->GetIndexCount(), 12);
        // Every vertex had coordinates: the materials still tag the faces.
        EXPECT_EQ(mesh->GetTagByte(0), 2);
        EXPECT_EQ(mesh->GetTagByte(7), 127);
        EXPECT_FALSE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Materials, c.file)));
        EXPECT_TRUE(log.Contains(c.message));
        EXPECT_TRUE(LocalFiles().empty());
    }
}

TEST_F(FbxImport, PackagedFilesMatchAnIndependentReadingOfTheirGeometry)
{
    std::ifstream expected(s_fixtures->File("packaged.txt"));
    std::string line;
    int files = 0;
    while (std::getline(expected, line))
    {
        std::istringstream fields(line);
        std::string name;
        int64_t triangles = 0;
        glm::vec3 low, high;
        fields >> name >> triangles >> low.x >> low.y >> low.z >> high.x >> high.y >> high.z;
        SCOPED_TRACE(name);
        ++files;
        const auto mesh = Import(kFbxModels / name);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetIndexCount(), triangles * 3);
        // The models placed by their nodes, in centimetres: the box of the reference's
        // placement times the file's unit, to the six decimals the reference prints.
        const MeshBounds box = mesh->GetBoundingBox();
        const float extent = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
        for (int a = 0; a < 3; ++a)
        {
            const float tolerance = 1e-5f * extent + 1e-3f;
            EXPECT_NEAR(box.min[a], low[a], tolerance) << a;
            EXPECT_NEAR(box.max[a], high[a], tolerance) << a;
        }
    }
    EXPECT_EQ(files, 7);
}

TEST_F(FbxImport, DamagedFilesAreRefusedWithTheirNameAndReason)
{
    const struct
    {
        const char* file;
        const char* reason;
    } cases[] = {{"truncated.fbx", "passes the end"},
                 {"past_parent.fbx", "passes the end of its parent"},
                 {"huge_array.fbx", "claims 200000000 elements"},
                 {"deep.fbx", "nest deeper than"},
                 {"bad_corner.fbx", "names vertex 9 of 4"},
                 {"bad_uv.fbx", "names texture coordinate 7 of 2"},
                 {"bad_inflate.fbx", "does not inflate"},
                 {"ascii.fbx", "not a binary FBX file"},
                 {"no_mesh.fbx", "holds no mesh"},
                 {"missing.fbx", "cannot be opened"}};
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
