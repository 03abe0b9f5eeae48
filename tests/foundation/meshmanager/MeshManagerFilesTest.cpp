#include "foundation/meshmanager/MeshManager.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "support/ConfigSandbox.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/SurfaceMeshes.h"
#include "support/TempDir.h"

#include "foundation/surfacemesh/MeshFileChecks.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <tiny_obj_loader.h>

namespace
{
const std::filesystem::path kObjModels = "/usr/share/assimp/models/OBJ";
// What the one-triangle mesh of the tests is exported as.
const char* const kTriangleObj = "v 0.500000 -1.000000 2.000000\n"
                                 "v 1.000000 0.000000 0.000000\n"
                                 "v 0.000000 1.250000 0.000000\n"
                                 "f 1 2 3\n";

using VeTest::ReadText;

class MeshFileJobs : public ::testing::Test
{
protected:
    void SetUp() override { m_manager.LoadTagsFromDB(m_store.Db()); }

    std::string Path(const std::string& name) const { return (m_folder.Path() / name).string(); }
    void Write(const std::string& name, const std::string& text)
    {
        std::ofstream(m_folder.Path() / name) << text;
    }
    void Copy(const std::filesystem::path& from, const std::string& name)
    {
        std::filesystem::copy_file(from, m_folder.Path() / name);
    }
    bool Stored(const std::string& name) const
    {
        return m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Record, name));
    }
    // A stored mesh of one triangle, as a save leaves it.
    void StoreTriangle(const std::string& name)
    {
        VeTest::TriangleMesh triangle;
        triangle.AddVertex({0.5f, -1.0f, 2.0f});
        triangle.AddVertex({1.0f, 0.0f, 0.0f});
        triangle.AddVertex({0.0f, 1.25f, 0.0f});
        triangle.indices = {0, 1, 2};
        auto mesh = VeTest::MakeSurfaceMesh(name, triangle, glm::vec3(0.0f), false);
        ASSERT_TRUE(mesh->SaveWithColor(m_store.Db(), glm::vec3(1.0f), glm::mat4(1.0f)));
    }

    VeTest::ConfigSandbox m_config;
    VeTest::TempDir m_folder;
    VeTest::TempStore m_store;
    MeshManager m_manager;
};

TEST_F(MeshFileJobs, ImportDispatchesOnTheLowerCasedExtensionAndNamesMeshesAfterTheirFiles)
{
    Copy(kObjModels / "box.obj", "A.OBJ");
    Copy(kObjModels / "box.obj", "part:1.obj");
    Copy("/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb", "Box.GLB");
    // A fragment of one triangle, named as Neuroglancer names them: the vertex count, the
    // vertices and the corners' indices.
    std::string fragment;
    const auto put = [&fragment](auto value)
    { fragment.append(reinterpret_cast<const char*>(&value), sizeof value); };
    put(uint32_t(3));
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 2.0f, 3.0f, 1.0f, 5.0f, 3.0f})
        put(v);
    for (uint32_t i : {0u, 1u, 2u})
        put(i);
    Write("7:0:1.ng", fragment);
    Write("mesh.gltf", "{}");
    Write("mesh.stl", "solid");
    EXPECT_TRUE(m_manager.ImportMeshes({Path("A.OBJ"), Path("part:1.obj"), Path("Box.GLB"),
                                        Path("7:0:1.ng"), Path("mesh.gltf"), Path("mesh.stl")}));
    EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);
    EXPECT_EQ(m_manager.GetIOItemProgress(), std::make_pair(6, 6));
    EXPECT_EQ(m_manager.GetIOItemName(), "mesh.stl");
    EXPECT_TRUE(m_manager.GetIOErrors().empty());
    EXPECT_TRUE(Stored("A.OBJ"));
    EXPECT_TRUE(Stored("Box.GLB"));
    EXPECT_TRUE(Stored("7_0_1.ng"));
    // A scan names a record after the last ':' of its key: the name keeps none.
    EXPECT_TRUE(Stored("part_1.obj"));
    std::string key;
    ASSERT_TRUE(m_store.Db().FormKey(MeshStoreKeys::Of(MeshStoreKeys::Record, "part_1.obj"), key));
    EXPECT_EQ(MeshStoreKeys::NameOfKey(key), "part_1.obj");
    EXPECT_FALSE(Stored("mesh.gltf"));
    EXPECT_FALSE(Stored("mesh.stl"));
}

TEST_F(MeshFileJobs, AnImportWithFailuresSaysSoAndStoresTheRest)
{
    VeTest::LogCapture log;
    Write("empty.obj", "# no faces\n");
    Copy(kObjModels / "box.obj", "box.obj");
    EXPECT_FALSE(m_manager.ImportMeshes({Path("gone.obj"), Path("empty.obj"), Path("box.obj")}));
    EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);
    const std::vector<std::string> errors = m_manager.GetIOErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("gone.obj"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("empty.obj"), std::string::npos) << errors[1];
    EXPECT_TRUE(Stored("box.obj"));

    // A job begins with a clean slate.
    EXPECT_TRUE(m_manager.ImportMeshes({Path("box.obj")}));
    EXPECT_TRUE(m_manager.GetIOErrors().empty());
    EXPECT_TRUE(m_manager.ImportMeshes({}));
    EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);
}

TEST_F(MeshFileJobs, FbxAndStepFilesImportThroughTheJobAndTheirFailuresAreReported)
{
    VeTest::LogCapture log;
    Copy("/usr/share/assimp/models/FBX/box.fbx", "Box.FBX");
    Copy(std::filesystem::path(VE_PROJECT_DIR) / "fuzz/corpus/step/box.step", "part.STEP");
    Copy(std::filesystem::path(VE_PROJECT_DIR) / "fuzz/corpus/step/box.step", "part.stp");
    Write("broken.step", "ISO-10303-21;\nDATA;\n#1 = CARTESIAN_POINT(");
    Write("broken.fbx", "Kaydara FBX Binary  ");
    EXPECT_FALSE(m_manager.ImportMeshes({Path("Box.FBX"), Path("broken.step"), Path("part.STEP"),
                                         Path("broken.fbx"), Path("part.stp")}));
    EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);
    const std::vector<std::string> errors = m_manager.GetIOErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("broken.step: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1].rfind("broken.fbx: ", 0), 0u) << errors[1];
    // The box of the FBX file is 12 triangles (placed by its nodes, which the FBX
    // import's own tests check); the STEP box is meshed into 12 triangles of unshared corners.
    for (const char* name : {"Box.FBX", "part.STEP", "part.stp"})
    {
        SCOPED_TRACE(name);
        const auto mesh = VeTest::StoredMesh(m_store, name);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetIndexCount(), 36);
    }
    EXPECT_FALSE(Stored("broken.step"));
    EXPECT_FALSE(Stored("broken.fbx"));
}

TEST_F(MeshFileJobs, ACancelledImportStopsAtTheNextFileAndTheNextJobRuns)
{
    Copy(kObjModels / "box.obj", "box.obj");
    m_manager.CancelIO();
    EXPECT_FALSE(m_manager.ImportMeshes({Path("box.obj")}));
    EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);
    EXPECT_FALSE(Stored("box.obj"));
    EXPECT_TRUE(m_manager.ImportMeshes({Path("box.obj")}));
    EXPECT_TRUE(Stored("box.obj"));
}

TEST_F(MeshFileJobs, StartingAJobWaitsForTheRunningOne)
{
    Copy(kObjModels / "spider.obj", "spider.obj");
    for (const char* image : {"spider.mtl", "wal67ar_small.jpg", "wal69ar_small.jpg",
                              "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg"})
        Copy(kObjModels / image, image);
    Copy(kObjModels / "box.obj", "box.obj");
    m_manager.StartImport({Path("spider.obj")});
    m_manager.StartImport({Path("box.obj")});
    EXPECT_TRUE(Stored("spider.obj"));
    m_manager.WaitForIO();
    EXPECT_TRUE(Stored("box.obj"));
    EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);
    EXPECT_EQ(m_manager.GetIOItemProgress(), std::make_pair(1, 1));
}

TEST_F(MeshFileJobs, ExportWritesVertexAndFaceLinesUnderAnObjName)
{
    StoreTriangle("tri");
    const struct
    {
        const char* given;
        const char* written;
    } cases[] = {{"out.stl", "out.obj"}, {"plain", "plain"}, {"same.obj", "same.obj"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.given);
        EXPECT_TRUE(m_manager.ExportMeshesOBJ({"tri"}, {Path(c.given)}));
        EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);
        EXPECT_EQ(m_manager.GetIOItemName(), c.given);
        EXPECT_EQ(ReadText(Path(c.written)), kTriangleObj);
    }
    EXPECT_FALSE(std::filesystem::exists(Path("out.stl")));
}

TEST_F(MeshFileJobs, ACancelledExportStopsAfterTheCurrentLine)
{
    StoreTriangle("tri");
    m_manager.CancelIO();
    EXPECT_FALSE(m_manager.ExportMeshesOBJ({"tri"}, {Path("cut.obj")}));
    EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);
    EXPECT_EQ(ReadText(Path("cut.obj")), "v 0.500000 -1.000000 2.000000\n");
    EXPECT_TRUE(m_manager.ExportMeshesOBJ({"tri"}, {Path("cut.obj")}));
    EXPECT_EQ(ReadText(Path("cut.obj")), kTriangleObj);
}

TEST_F(MeshFileJobs, FailedExportsEndTheJobAndSayWhy)
{
    VeTest::LogCapture log;
    StoreTriangle("tri");
    const struct
    {
        std::vector<std::string> names;
        std::vector<std::string> paths;
        const char* reason;
    } cases[] = {
        {{"tri"}, {Path("no/such/folder/out.obj")}, "no/such/folder/out.obj"},
        {{"ghost"}, {Path("ghost.obj")}, "ghost"},
        {{"tri"}, {Path("a.obj"), Path("b.obj")}, "1 meshes and 2 files"},
        {{"tri", "tri"}, {Path("a.obj")}, "2 meshes and 1 files"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.reason);
        EXPECT_FALSE(m_manager.ExportMeshesOBJ(c.names, c.paths));
        // 100 lets a host that polls the job know it has ended.
        EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);
        ASSERT_EQ(m_manager.GetIOErrors().size(), 1u);
        EXPECT_NE(m_manager.GetIOErrors()[0].find(c.reason), std::string::npos)
            << m_manager.GetIOErrors()[0];
    }
    EXPECT_TRUE(m_manager.ExportMeshesOBJ({}, {}));
    EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);

    // A mesh without its meta record is exported all the same, its progress never NaN.
    m_store.Db().Delete(MeshStoreKeys::Of(MeshStoreKeys::Meta, "tri"));
    m_manager.StartExport({"tri"}, {Path("nometa.obj")});
    m_manager.WaitForIO();
    EXPECT_EQ(m_manager.GetIOProgress(), 100.0f);
    EXPECT_EQ(ReadText(Path("nometa.obj")), kTriangleObj);
}

// The spider imported and exported is read back by tinyobjloader and by VTK.
TEST_F(MeshFileJobs, AnExportedMeshReadsBackAsStored)
{
    ASSERT_TRUE(m_manager.ImportMeshes({(kObjModels / "spider.obj").string()}));
    const auto stored = VeTest::StoredMesh(m_store, "spider.obj");
    ASSERT_TRUE(stored);
    ASSERT_TRUE(m_manager.ExportMeshesOBJ({"spider.obj"}, {Path("spider.obj")}));

    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.triangulate = false;
    ASSERT_TRUE(reader.ParseFromFile(Path("spider.obj"), config)) << reader.Error();
    const auto& vertices = reader.GetAttrib().vertices;
    ASSERT_EQ(vertices.size(), size_t(stored->GetVertexCount()) * 3);
    for (int32_t v = 0; v < stored->GetVertexCount(); ++v)
        for (int a = 0; a < 3; ++a)
            ASSERT_NEAR(vertices[3 * size_t(v) + size_t(a)], stored->GetPosition(v)[a], 5e-7f);
    ASSERT_EQ(reader.GetShapes().size(), 1u);
    const auto& indices = reader.GetShapes()[0].mesh.indices;
    ASSERT_EQ(indices.size(), size_t(stored->GetIndexCount()));
    for (size_t i = 0; i < indices.size(); ++i)
        ASSERT_EQ(uint32_t(indices[i].vertex_index), stored->GetIndex(int32_t(i)));

    VeTest::TempDir vtk;
    const std::string command =
        "timeout 120 /usr/bin/python3 '" +
        (VE_TEST_SOURCE_DIR / "../surfacemesh/vtk_obj_corners.py").string() + "' '" +
        vtk.Path().string() + "' '" + Path("spider.obj") + "' > '" +
        (vtk.Path() / "python.log").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(vtk.Path() / "spider.obj.corners", std::ios::binary);
    int32_t header[2] = {0, 0};
    in.read(reinterpret_cast<char*>(header), 8);
    EXPECT_EQ(header[0], stored->GetIndexCount() / 3);
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (int32_t i = 0; i < header[0] * 3; ++i)
    {
        float corner[5];
        in.read(reinterpret_cast<char*>(corner), 20);
        lo = glm::min(lo, glm::vec3(corner[0], corner[1], corner[2]));
        hi = glm::max(hi, glm::vec3(corner[0], corner[1], corner[2]));
    }
    const MeshBounds box = stored->GetBoundingBox();
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(lo[a], box.min[a], 1e-5f);
        EXPECT_NEAR(hi[a], box.max[a], 1e-5f);
    }
}
} // namespace
