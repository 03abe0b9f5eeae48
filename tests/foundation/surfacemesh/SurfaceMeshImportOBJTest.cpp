#include "MeshFileChecks.h"

#include "foundation/voxels/raster/Raster.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/wait.h>
#include <tuple>

namespace
{
const std::filesystem::path kObjModels = "/usr/share/assimp/models/OBJ";

// The triangles of one file as a reference reads them (vtk_obj_corners.py).
struct ObjReference
{
    int32_t triangles = 0;
    bool hasUv = false;
    double area = 0.0;
    std::vector<VeTest::MeshCorner> corners;
};

class ObjAgainstReferences : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = new VeTest::TempDir();
        std::string command = "timeout 120 /usr/bin/python3 '" +
                              (VE_TEST_SOURCE_DIR / "vtk_obj_corners.py").string() + "' '" +
                              s_folder->Path().string() + "'";
        for (const char* name : kFiles)
            command += " '" + (kObjModels / name).string() + "'";
        command += " > '" + (s_folder->Path() / "python.log").string() + "' 2>&1";
        const int status = std::system(command.c_str());
        s_written = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    // VTK's reading (".corners") or the plain one (".plain", with its area).
    static ObjReference Reference(const std::string& name, bool plain)
    {
        std::ifstream in(s_folder->Path() / (name + (plain ? ".plain" : ".corners")),
                         std::ios::binary);
        int32_t header[2] = {0, 0};
        in.read(reinterpret_cast<char*>(header), 8);
        ObjReference out;
        out.triangles = header[0];
        out.hasUv = header[1] != 0;
        if (plain)
            in.read(reinterpret_cast<char*>(&out.area), 8);
        out.corners.resize(size_t(header[0]) * 3);
        for (VeTest::MeshCorner& c : out.corners)
        {
            float f[5];
            in.read(reinterpret_cast<char*>(f), 20);
            c = {{f[0], f[1], f[2]}, {f[3], f[4]}};
        }
        return out;
    }

    static constexpr const char* kFiles[] = {"spider.obj",
                                             "box.obj",
                                             "cube_usemtl.obj",
                                             "cube_with_vertexcolors.obj",
                                             "number_formats.obj",
                                             "multiple_spaces.obj",
                                             "box_mat_with_spaces.obj",
                                             "regr01.obj",
                                             "WusonOBJ.obj",
                                             "concave_polygon.obj"};
    static VeTest::TempDir* s_folder;
    static bool s_written;
};
VeTest::TempDir* ObjAgainstReferences::s_folder = nullptr;
bool ObjAgainstReferences::s_written = false;

using CornerKey = std::tuple<long, long, long, long, long>;

// The distinct corners, rounded, so that two cuts of one polygon compare equal; without
// texture coordinates only the positions count.
std::set<CornerKey> DistinctCorners(const std::vector<VeTest::MeshCorner>& corners, bool uv)
{
    const auto q = [](float f) { return std::lround(double(f) * 1e4); };
    std::set<CornerKey> out;
    for (const VeTest::MeshCorner& c : corners)
        out.insert({q(c.position.x), q(c.position.y), q(c.position.z), uv ? q(c.uv.x) : 0,
                    uv ? q(c.uv.y) : 0});
    return out;
}

TEST_F(ObjAgainstReferences, TrianglesBoundsAreaAndTextureCoordinatesMatch)
{
    ASSERT_TRUE(s_written) << "see " << (s_folder->Path() / "python.log");
    for (const char* file : kFiles)
    {
        SCOPED_TRACE(file);
        VeTest::TempStore store;
        SurfaceMesh importer(0, file, 0, -1);
        ASSERT_TRUE(importer.ImportOBJ(kObjModels / file, store.Db()));
        const auto mesh = VeTest::StoredMesh(store, file);
        ASSERT_TRUE(mesh);
        const std::vector<VeTest::MeshCorner> ours = VeTest::CornersOf(*mesh);
        const ObjReference plain = Reference(file, true);
        const ObjReference vtk = Reference(file, false);
        EXPECT_EQ(int32_t(ours.size() / 3), plain.triangles);
        EXPECT_EQ(mesh->HasTexture(), plain.hasUv);
        EXPECT_NEAR(VeTest::AreaOf(ours), plain.area, 1e-3 * plain.area);
        EXPECT_EQ(DistinctCorners(ours, mesh->HasTexture()),
                  DistinctCorners(plain.corners, plain.hasUv));

        // VTK's reader cuts a concave polygon short of its area.
        if (std::string(file) == "concave_polygon.obj")
            continue;
        EXPECT_EQ(int32_t(ours.size() / 3), vtk.triangles);
        EXPECT_EQ(DistinctCorners(ours, false), DistinctCorners(vtk.corners, false));
        glm::vec3 lo(1e30f), hi(-1e30f);
        for (const VeTest::MeshCorner& c : vtk.corners)
        {
            lo = glm::min(lo, c.position);
            hi = glm::max(hi, c.position);
        }
        const MeshBounds box = mesh->GetBoundingBox();
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(box.min[a], lo[a], 1e-5f * (1.0f + std::abs(lo[a])));
            EXPECT_NEAR(box.max[a], hi[a], 1e-5f * (1.0f + std::abs(hi[a])));
        }
        // Where VTK keeps every coordinate it agrees too.
        if (vtk.hasUv && DistinctCorners(vtk.corners, true).count({0, 0, 0, -10000, -10000}) == 0 &&
            std::none_of(vtk.corners.begin(), vtk.corners.end(),
                         [](const VeTest::MeshCorner& c) { return c.uv.x == -1.0f; }))
        {
            EXPECT_EQ(DistinctCorners(ours, true), DistinctCorners(vtk.corners, true));
        }
    }
}

TEST(ObjImport, SpiderKeepsItsTexturesAndEachFaceItsMaterial)
{
    VeTest::TempStore store;
    SurfaceMesh importer(0, "spider.obj", 0, -1);
    ASSERT_TRUE(importer.ImportOBJ(kObjModels / "spider.obj", store.Db()));
    const auto mesh = VeTest::StoredMesh(store, "spider.obj");
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(mesh->HasTexture());
    std::set<int> tags;
    for (int32_t t = 0; t < mesh->GetIndexCount(); t += 3)
    {
        const uint8_t tag = mesh->GetTagByte(int32_t(mesh->GetIndex(t)));
        tags.insert(tag);
        EXPECT_EQ(mesh->GetTagByte(int32_t(mesh->GetIndex(t + 1))), tag);
        EXPECT_EQ(mesh->GetTagByte(int32_t(mesh->GetIndex(t + 2))), tag);
    }
    // Brusttex (1) is named by no face.
    EXPECT_EQ(tags, (std::set<int>{0, 2, 3, 4}));
    // Five materials whose images (".\name.jpg") lie beside the file, the largest 768 x 768.
    const MeshMaterialRecord materials = VeTest::StoredMaterials(store, "spider.obj");
    EXPECT_EQ(materials.rasterType, int32_t(Raster::RGB8));
    EXPECT_EQ(materials.width, 768);
    EXPECT_EQ(materials.height, 768);
    EXPECT_EQ(materials.depth, 5);
}

// Two quads sharing an edge, each of its own material: a colour without image and an image
// in a folder below, named with '\' and options before the name.
class ObjFixture : public ::testing::Test
{
protected:
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_folder.Path() / name) << text;
    }
    std::filesystem::path Path(const std::string& name) const { return m_folder.Path() / name; }

    VeTest::TempDir m_folder;
    VeTest::TempStore m_store;
};

const char* const kTwoQuads = "mtllib two.mtl\n"
                              "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\n"
                              "vt 0 0\nvt 0.5 0\nvt 0.5 1\nvt 0 1\nvt 1 0\nvt 1 1\n"
                              "usemtl red\nf 1/1 2/2 3/3 4/4\n"
                              "usemtl wood\nf 2/2 5/5 6/6 3/3\n";

TEST_F(ObjFixture, PerFaceMaterialsSplitSharedVerticesAndKeepTheirLayers)
{
    Write("two.obj", kTwoQuads);
    Write("two.mtl", "newmtl red\nKd 1 0 0\n\nnewmtl wood\nKd 1 1 1\n"
                     "map_Kd -s 1 1 1 .\\tex\\wood.jpg\n");
    std::filesystem::create_directory(Path("tex"));
    std::filesystem::copy_file(kObjModels / "engineflare1.jpg", Path("tex/wood.jpg"));

    SurfaceMesh importer(0, "two.obj", 0, -1);
    ASSERT_TRUE(importer.ImportOBJ(Path("two.obj"), m_store.Db()));
    const auto mesh = VeTest::StoredMesh(m_store, "two.obj");
    ASSERT_TRUE(mesh);
    // The edge (2, 3) is met by both materials: its two positions are stored twice.
    EXPECT_EQ(mesh->GetVertexCount(), 8);
    ASSERT_EQ(mesh->GetIndexCount(), 12);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_EQ(mesh->GetTagByte(int32_t(mesh->GetIndex(i))), i < 6 ? 0 : 1) << i;
    for (int32_t v = 0; v < mesh->GetVertexCount(); ++v)
        if (mesh->GetPosition(v) == glm::vec3(2.0f, 0.0f, 0.0f))
        {
            EXPECT_EQ(VeTest::StoredUv(*mesh, v), glm::vec2(1.0f, 0.0f));
        }

    // Layer 0 (the colour) stays empty; the image is layer 1.
    const MeshMaterialRecord materials = VeTest::StoredMaterials(m_store, "two.obj");
    EXPECT_EQ(materials.width, 128);
    EXPECT_EQ(materials.height, 128);
    EXPECT_EQ(materials.depth, 2);
    EXPECT_EQ(m_store.Db().GetNamedValue<glm::vec3>(
                  MeshStoreKeys::Of(MeshStoreKeys::Color, "two.obj"), glm::vec3(0.0f)),
              glm::vec3(255.0f, 0.0f, 0.0f));
}

TEST_F(ObjFixture, OneMaterialStoresNoTagsAndFacesWithoutMaterialAreUntagged)
{
    Write("one.obj", "mtllib one.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl a\nf 1 2 3\n");
    Write("one.mtl", "newmtl a\nKd 0 0 0\n");
    Write("loose.obj", "mtllib two.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                       "f 1 2 3\nusemtl b\nf 1 3 4\n");
    Write("two.mtl", "newmtl a\nKd 0 0 0\nnewmtl b\nKd 0 0 0\n");
    for (const char* name : {"one.obj", "loose.obj"})
    {
        SurfaceMesh importer(0, name, 0, -1);
        ASSERT_TRUE(importer.ImportOBJ(Path(name), m_store.Db()));
    }
    const auto one = VeTest::StoredMesh(m_store, "one.obj");
    ASSERT_TRUE(one);
    EXPECT_FALSE(one->HasTexture());
    for (int32_t v = 0; v < one->GetVertexCount(); ++v)
        EXPECT_EQ(one->GetTagByte(v), 0);
    EXPECT_FALSE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Materials, "one.obj")));

    const auto loose = VeTest::StoredMesh(m_store, "loose.obj");
    ASSERT_TRUE(loose);
    ASSERT_EQ(loose->GetIndexCount(), 6);
    EXPECT_EQ(loose->GetTagByte(int32_t(loose->GetIndex(0))), 127);
    EXPECT_EQ(loose->GetTagByte(int32_t(loose->GetIndex(3))), 1);
}

TEST_F(ObjFixture, FilesThatGiveNoMeshAreRefusedWithTheirNameAndReason)
{
    Write("empty.obj", "# nothing\n");
    Write("points.obj", "v 0 0 0\nv 1 0 0\np 1 2\n");
    Write("outside.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 9\n");
    Write("binary.obj", std::string("\x7f\x45\x4c\x46\x02\x01\x00\xff", 8));
    const struct
    {
        const char* file;
        const char* reason;
    } cases[] = {
        {"empty.obj", "no triangles"},    {"points.obj", "no triangles"},
        {"outside.obj", "vertex 9 of 3"}, {"binary.obj", "no triangles"},
        {"missing.obj", "missing.obj"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        VeTest::LogCapture log;
        SurfaceMesh importer(0, c.file, 0, -1);
        const Ve::Status status = importer.ImportOBJ(Path(c.file), m_store.Db());
        ASSERT_FALSE(status);
        EXPECT_NE(status.Reason().find(c.file), std::string::npos) << status.Reason();
        EXPECT_NE(status.Reason().find(c.reason), std::string::npos) << status.Reason();
        EXPECT_FALSE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Record, c.file)));
    }
}

TEST_F(ObjFixture, AMissingImageLeavesAnEmptyLayerAndAnUnknownKindStoresNoTexture)
{
    Write("two.obj", kTwoQuads);
    Write("two.mtl", "newmtl red\nmap_Kd gone.jpg\nnewmtl wood\nmap_Kd wood.jpg\n");
    std::filesystem::copy_file(kObjModels / "engineflare1.jpg", Path("wood.jpg"));
    SurfaceMesh importer(0, "two.obj", 0, -1);
    ASSERT_TRUE(importer.ImportOBJ(Path("two.obj"), m_store.Db()));
    const MeshMaterialRecord materials = VeTest::StoredMaterials(m_store, "two.obj");
    EXPECT_EQ(materials.depth, 2);
    EXPECT_EQ(materials.width, 128);

    Write("two.mtl", "newmtl red\nmap_Kd wood.jpg\nnewmtl wood\nmap_Kd wood.tga\n");
    Write("wood.tga", "TGA");
    SurfaceMesh tga(0, "tga.obj", 0, -1);
    VeTest::LogCapture log;
    // The mesh is stored, so the import succeeds; the image of no known kind is left out
    // with a warning and its layer stays empty.
    const Ve::Status status = tga.ImportOBJ(Path("two.obj"), m_store.Db());
    EXPECT_TRUE(status) << status.Reason();
    EXPECT_TRUE(log.Contains("wood.tga is neither PNG nor JPEG")) << log.Text();
    EXPECT_TRUE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Record, "tga.obj")));
    const MeshMaterialRecord kept = VeTest::StoredMaterials(m_store, "tga.obj");
    EXPECT_EQ(kept.depth, 2);
}
} // namespace

// A regular polygon of n corners around the origin as one face, then a triangle beside it.
std::string PolygonThenTriangle(int n)
{
    std::string text;
    for (int k = 0; k < n; ++k)
    {
        const double a = 6.283185307179586 * k / n;
        text += "v " + std::to_string(std::cos(a)) + " " + std::to_string(std::sin(a)) + " 0\n";
    }
    text += "v 5 0 0\nv 6 0 0\nv 5 1 0\n# the polygon\nf";
    // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
    // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    for (int k = 1; k <= n; ++k)
        text += " " + std::to_string(k);
#pragma GCC diagnostic pop
    text += "\nf " + std::to_string(n + 1) + " " + std::to_string(n + 2) + " " +
            std::to_string(n + 3) + "\n";
    return text;
}

TEST_F(ObjFixture, FacesOfMoreThan255CornersAreRefusedAndSmallerOnesReadWhole)
{
    // 255 corners are one face of 253 triangles, and the triangle after it stays itself.
    Write("disc255.obj", PolygonThenTriangle(255));
    SurfaceMesh whole(0, "disc255.obj", 0, -1);
    ASSERT_TRUE(whole.ImportOBJ(Path("disc255.obj"), m_store.Db()));
    const auto mesh = VeTest::StoredMesh(m_store, "disc255.obj");
    ASSERT_TRUE(mesh);
    const std::vector<VeTest::MeshCorner> corners = VeTest::CornersOf(*mesh);
    EXPECT_EQ(corners.size(), size_t(3 * (253 + 1)));
    const double disc = 0.5 * 255 * std::sin(6.283185307179586 / 255);
    EXPECT_NEAR(VeTest::AreaOf(corners), disc + 0.5, 1e-3);

    // More corners than a byte counts: refused with the line, never a mesh of leftovers.
    for (int n : {256, 300, 600})
    {
        SCOPED_TRACE(n);
        const std::string name = "disc" + std::to_string(n) + ".obj";
        Write(name, PolygonThenTriangle(n));
        SurfaceMesh importer(0, name, 0, -1);
        const Ve::Status status = importer.ImportOBJ(Path(name), m_store.Db());
        ASSERT_FALSE(status);
        EXPECT_NE(
            status.Reason().find("on line " + std::to_string(n + 5) + " has more than 255 corners"),
            std::string::npos)
            << status.Reason();
        EXPECT_FALSE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Record, name)));
    }
}
