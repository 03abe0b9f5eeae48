#include "foundation/surfacemesh/MeshFileChecks.h"

#include "foundation/voxels/raster/Raster.h"
#include "support/LogCapture.h"
#include "support/PythonFixtures.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
const std::filesystem::path kGlbModels = "/usr/share/assimp/models/glTF2";

// Fixtures and VTK's readings of the packaged files (glb_fixtures.py), made once.
class GlbImport : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_fixtures = new VeTest::PythonFixtures((VE_TEST_SOURCE_DIR / "glb_fixtures.py").string());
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
    std::shared_ptr<SurfaceMesh> Import(const std::filesystem::path& file)
    {
        SurfaceMesh importer(0, file.filename().string(), 0, -1);
        const Ve::Status status = importer.ImportGLB(file, m_store.Db());
        EXPECT_TRUE(status) << status.Reason();
        return status ? VeTest::StoredMesh(m_store, file.filename().string()) : nullptr;
    }

    static VeTest::PythonFixtures* s_fixtures;
    VeTest::TempStore m_store;
};
VeTest::PythonFixtures* GlbImport::s_fixtures = nullptr;

TEST_F(GlbImport, InterleavedViewsNodeTransformsColoursAndLayers)
{
    const auto mesh = Import(s_fixtures->File("two_meshes.glb"));
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->GetVertexCount(), 7);
    ASSERT_TRUE(mesh->HasTexture());
    ASSERT_TRUE(mesh->HasColors());
    // The first mesh 10 along x, its coordinates read at their offset in the stride; the
    // second mirrored in x.
    EXPECT_EQ(mesh->GetPosition(0), glm::vec3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(mesh->GetPosition(2), glm::vec3(10.0f, 1.0f, 0.0f));
    EXPECT_EQ(mesh->GetPosition(4), glm::vec3(-2.0f, 0.0f, 0.0f));
    EXPECT_EQ(VeTest::StoredUv(*mesh, 0), glm::vec2(0.25f, 0.9f));
    EXPECT_EQ(VeTest::StoredUv(*mesh, 1), glm::vec2(1.0f, 1.0f));
    EXPECT_EQ(VeTest::StoredUv(*mesh, 6), glm::vec2(0.0f, 0.0f));
    uint32_t color = mesh->GetVertexWordArray()[4];
    EXPECT_EQ(color & 0xFFFFFFu, 255u | 127u << 8 | 0u << 16);
    // The mirrored mesh's triangles keep their outside out: two corners swap.
    const std::vector<uint32_t> expected = {0, 1, 2, 3, 5, 4, 3, 6, 5};
    ASSERT_EQ(mesh->GetIndexCount(), 9);
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(mesh->GetIndex(i), expected[size_t(i)]) << i;
    for (int32_t v = 0; v < 7; ++v)
        EXPECT_EQ(mesh->GetTagByte(v), v < 3 ? 0 : 1) << v;
    const MeshMaterialRecord materials = VeTest::StoredMaterials(m_store, "two_meshes.glb");
    EXPECT_EQ(materials.rasterType, int32_t(Raster::RGBA8));
    EXPECT_EQ(materials.width, 100);
    EXPECT_EQ(materials.height, 64);
    EXPECT_EQ(materials.depth, 2);
}

// Embedded images decode from memory, PNG and JPEG; one that cannot (cut short, of another
// format, outside its buffer) leaves its layer empty and says why, and the mesh is read;
// so are images whose layers would make a texture too large to hold.
TEST_F(GlbImport, ImagesThatDoNotDecodeLeaveTheirLayerEmptyWithTheirReason)
{
    VeTest::LogCapture log;
    const auto mesh = Import(s_fixtures->File("images.glb"));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetVertexCount(), 3);
    EXPECT_TRUE(mesh->HasTexture());
    const MeshMaterialRecord materials = VeTest::StoredMaterials(m_store, "images.glb");
    EXPECT_EQ(materials.rasterType, int32_t(Raster::RGBA8));
    EXPECT_EQ(materials.width, 16);
    EXPECT_EQ(materials.height, 8);
    const std::vector<glm::u8vec3> colours = VeTest::LayerColours(materials, 4);
    ASSERT_EQ(colours.size(), 6u);
    EXPECT_EQ(colours[0], glm::u8vec3(0, 128, 255));
    // JPEG is lossy: within a few levels.
    EXPECT_LE(glm::length(glm::vec3(colours[1]) - glm::vec3(200, 100, 50)), 4.0f);
    const char* reasons[] = {"",
                             "",
                             "image 2 is left out: ",
                             "image 3 is left out: Premature end of JPEG file",
                             "image 4 is left out: it is neither PNG nor JPEG",
                             "image 5 is left out: its buffer view passes the end of its buffer"};
    for (size_t i = 2; i < 6; ++i)
    {
        EXPECT_EQ(colours[i], glm::u8vec3(0)) << i;
        EXPECT_NE(log.Text().find(std::string("images.glb: ") + reasons[i]), std::string::npos)
            << reasons[i] << "\n"
            << log.Text();
    }

    // Layers take the largest width and height: a row and a column would make 2 GiB.
    ASSERT_TRUE(Import(s_fixtures->File("wide_and_tall.glb")));
    EXPECT_EQ(VeTest::StoredMaterials(m_store, "wide_and_tall.glb").depth, 0);
    EXPECT_NE(log.Text().find("wide_and_tall.glb: the material images are left out: as layers "
                              "of 16384 x 16384 pixels they make a texture of more than 512 MiB"),
              std::string::npos)
        << log.Text();
}

TEST_F(GlbImport, PackagedFilesMatchVtksReader)
{
    std::ifstream vtk(s_fixtures->File("vtk.txt"));
    const std::map<std::string, std::string> paths = {
        {"BoxTextured.glb", "BoxTextured-glTF-Binary/BoxTextured.glb"},
        {"2CylinderEngine.glb", "2CylinderEngine-glTF-Binary/2CylinderEngine.glb"},
        {"BoxBadNormals.glb", "BoxBadNormals-glTF-Binary/BoxBadNormals.glb"}};
    std::string line;
    int files = 0;
    while (std::getline(vtk, line))
    {
        std::istringstream fields(line);
        std::string name;
        int32_t points = 0, triangles = 0, mapped = 0;
        glm::vec3 lo, hi;
        fields >> name >> points >> triangles >> mapped >> lo.x >> lo.y >> lo.z >> hi.x >> hi.y >>
            hi.z;
        SCOPED_TRACE(name);
        ++files;
        const auto mesh = Import(kGlbModels / paths.at(name));
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetVertexCount(), points);
        EXPECT_EQ(mesh->GetIndexCount() / 3, triangles);
        EXPECT_EQ(mesh->HasTexture(), mapped != 0);
        const MeshBounds box = mesh->GetBoundingBox();
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(box.min[a], lo[a], 1e-4f * (1.0f + std::abs(lo[a])));
            EXPECT_NEAR(box.max[a], hi[a], 1e-4f * (1.0f + std::abs(hi[a])));
        }
        if (!mapped)
            continue;
        // VTK keeps v as the file has it; the mesh stores 1 - v.
        std::vector<VeTest::MeshCorner> reference(size_t(triangles) * 3);
        for (VeTest::MeshCorner& c : reference)
        {
            vtk >> c.position.x >> c.position.y >> c.position.z >> c.uv.x >> c.uv.y;
            c.uv.y = 1.0f - c.uv.y;
        }
        std::getline(vtk, line);
        const std::vector<VeTest::MeshCorner> ours = VeTest::CornersOf(*mesh);
        ASSERT_EQ(ours.size(), reference.size());
        for (size_t i = 0; i < ours.size(); ++i)
        {
            EXPECT_NEAR(glm::distance(ours[i].position, reference[i].position), 0.0f, 1e-5f) << i;
            EXPECT_NEAR(glm::distance(ours[i].uv, reference[i].uv), 0.0f, 1e-5f) << i;
        }
    }
    EXPECT_EQ(files, 3);
}

TEST_F(GlbImport, BrokenFilesAreRefusedWithTheirNameAndReason)
{
    VeTest::LogCapture log;
    const struct
    {
        std::filesystem::path file;
        const char* reason;
    } cases[] = {
        {s_fixtures->File("past_view.glb"), "accessor passes the end of its buffer view"},
        {s_fixtures->File("past_buffer.glb"), "view passes the end of its buffer"},
        {s_fixtures->File("bad_index.glb"), "index 7 passes"},
        {s_fixtures->File("cycle.glb"), "their own ancestors"},
        {s_fixtures->File("no_indices.glb"), "no indices"},
        {s_fixtures->File("truncated.glb"), ""},
        {s_fixtures->File("missing.glb"), ""},
        {kGlbModels / "BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb",
         "vertex 0 is not finite"},
        {kGlbModels / "BoxTextured-glTF/BoxTextured.gltf", ""},
    };
    for (const auto& c : cases)
    {
        const std::string name = c.file.filename().string();
        SCOPED_TRACE(name);
        SurfaceMesh importer(0, name, 0, -1);
        const Ve::Status status = importer.ImportGLB(c.file, m_store.Db());
        ASSERT_FALSE(status);
        EXPECT_EQ(status.Reason().rfind(name + ": ", 0), 0u) << status.Reason();
        EXPECT_NE(status.Reason().find(c.reason), std::string::npos) << status.Reason();
        EXPECT_FALSE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Record, name)));
    }
}
} // namespace
