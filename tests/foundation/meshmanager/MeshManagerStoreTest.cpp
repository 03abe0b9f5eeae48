#include "foundation/meshmanager/MeshManager.h"
#include "foundation/surfacemesh/MeshStoreKeys.h"
#include "qeframework/qegl/OpenGL.h"
#include "support/ClosedMeshes.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/MeshSetFakes.h"
#include "support/ProjectPaths.h"
#include "support/SurfaceMeshes.h"
#include "support/gl/EngineScene.h"
#include "support/gl/FakeHardwareRenderer.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>

namespace
{
// Stores n spheres "s0".."s<n-1>" of growing size, each with its records, as a save would.
void StoreSpheres(ProjectIO::DBAccessor& db, int n, int subdivisions = 1)
{
    for (int i = 0; i < n; ++i)
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        auto mesh = VeTest::MakeSurfaceMesh("s" + std::to_string(i),
                                            VeTest::Icosphere(subdivisions, 1.0f + 0.1f * float(i)),
                                            glm::vec3(3.0f * float(i), 0.0f, 0.0f), false);
#pragma GCC diagnostic pop
        ASSERT_TRUE(mesh->SaveWithColor(db, glm::vec3(float(i), 1.0f, 2.0f), glm::mat4(1.0f)));
    }
}

class MeshManagerStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_scene.Valid())
            GTEST_SKIP() << m_scene.Error();
        m_store = std::make_unique<VeTest::TempStore>();
    }
    void TearDown() override
    {
        m_manager.reset();
        m_hosted.reset();
    }

    // A manager and set over the store, opened as a project opens them.
    void Open()
    {
        m_manager = std::make_unique<MeshManager>();
        m_hosted = std::make_unique<VeTest::HostedSet>();
        m_manager->LoadTagsFromDB(m_store->Db());
        m_manager->LoadMeshListFromDB(m_hosted->set);
        m_manager->LoadMeshesFromDB(m_hosted->set);
    }
    // Runs the pool to its end and the completions on this (the GL) thread.
    void Finish()
    {
        m_manager->WaitForPool();
        do
            m_manager->Update();
        while (m_manager->HasPendingUploads());
    }

    VeTest::ConfigSandbox m_config;
    VeTest::EngineScene m_scene{16, 16};
    std::unique_ptr<VeTest::TempStore> m_store;
    std::unique_ptr<MeshManager> m_manager;
    std::unique_ptr<VeTest::HostedSet> m_hosted;
};
} // namespace

TEST_F(MeshManagerStore, StoredMeshesLoadOnThePoolWithTheirColoursTagsAndTransforms)
{
    StoreSpheres(m_store->Db(), 3);
    ProjectIO::DBAccessor& db = m_store->Db();
    db.SetNamedValue("meshTags", std::vector<std::string>{"organ"});
    db.SetNamedValue("meshSpecificTags::s1", std::vector<std::string>{"organ", "unlisted"});
    db.SetNamedValue("meshTransform::s2", glm::translate(glm::mat4(1.0f), glm::vec3(0, 5, 0)));
    db.Delete("meshColors::s2");
    const glm::mat4 placement = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    db.SetNamedValue("meshTransform", placement);

    Open();
    EXPECT_EQ(m_hosted->set->GetTransform(), placement);
    EXPECT_EQ(m_hosted->set->GetPendingMeshNames().size(), 3u);
    EXPECT_EQ(m_hosted->set->GetStoredBounds().count("s2"), 1u);
    Finish();
    EXPECT_TRUE(m_hosted->set->GetPendingMeshNames().empty());
    ASSERT_EQ(m_hosted->set->GetMeshList().size(), 3u);
    auto s1 = m_hosted->set->GetMesh("s1");
    ASSERT_NE(s1, nullptr);
    // The unlisted tag is skipped: the tag map holds only real tags.
    ASSERT_EQ(s1->GetTags().size(), 1u);
    EXPECT_EQ(s1->GetTags()[0]->name, "organ");
    EXPECT_TRUE(s1->IsOnGpu());
    EXPECT_FALSE(s1->HasCpuCopy());
    EXPECT_EQ(m_manager->GetMeshColors().at("s1"), glm::vec3(1.0f, 1.0f, 2.0f));
    EXPECT_EQ(m_manager->GetMeshColors().at("s2"), glm::vec3(220.0f));
    EXPECT_EQ(m_hosted->set->GetMesh("s2")->GetTransform()[3], glm::vec4(0, 5, 0, 1));
    // The stored placement was given to the set, never rewritten with another value.
    for (const glm::mat4& saved : m_hosted->host->catalog->savedSetTransforms)
        EXPECT_EQ(saved, placement);
}

// A software renderer draws a loaded mesh in place from a block the pool prepared; a
// renderer with memory of its own gets buffers the GL thread maps and the pool fills; a
// context without buffer storage the plain upload. Each way the same meshes reach the set
// with the same words and indices on the GPU and no CPU copy left.
TEST_F(MeshManagerStore, StoredMeshesReachTheGpuAlikeOnEveryUploadPath)
{
    StoreSpheres(m_store->Db(), 3, 3);
    auto& gl = OpenGL::Get();
    using Held = std::map<std::string, std::pair<std::vector<uint32_t>, std::vector<uint32_t>>>;
    std::vector<Held> held;
    for (const char* path : {"in place", "mapped", "plain"})
    {
        SCOPED_TRACE(path);
        const std::string way = path;
        const auto storage = gl.BufferStorage;
        {
            const VeTest::FakeHardwareRenderer hardware(way != "in place");
            if (way == "plain")
                gl.BufferStorage = nullptr;
            Open();
            Finish();
            gl.BufferStorage = storage;
        }
        ASSERT_EQ(m_hosted->set->GetMeshList().size(), 3u);
        Held meshes;
        for (const auto& mesh : m_hosted->set->GetMeshList())
        {
            EXPECT_TRUE(mesh->IsOnGpu()) << mesh->GetName();
            EXPECT_FALSE(mesh->HasCpuCopy()) << mesh->GetName();
            EXPECT_FALSE(mesh->HasPreparedUpload()) << mesh->GetName();
            mesh->PullFromVideoMemory(false);
            std::vector<uint32_t> indices;
            for (int32_t i = 0; i < mesh->GetIndexCount(); ++i)
                indices.push_back(mesh->GetIndex(i));
            meshes[mesh->GetName()] = {mesh->GetVertexWordArray(), indices};
        }
        held.push_back(std::move(meshes));
        m_manager.reset();
        m_hosted.reset();
    }
    ASSERT_EQ(held.size(), 3u);
    ASSERT_EQ(held[0].size(), 3u);
    EXPECT_EQ(held[0], held[1]);
    EXPECT_EQ(held[0], held[2]);
    EXPECT_FALSE(held[0].at("s2").first.empty());
    EXPECT_EQ(held[0].at("s2").second.size(), size_t(3 * 20 * 64));
}

// The meshes show before their colliders' trees are made (those follow on the pool): a pick
// meanwhile, on this thread, gets what the finished trees answer.
TEST_F(MeshManagerStore, StoredMeshesArePickedAlikeBeforeAndAfterTheirTreesAreMade)
{
    StoreSpheres(m_store->Db(), 3);
    Open();
    Finish();
    ASSERT_EQ(m_hosted->set->GetMeshList().size(), 3u);
    std::vector<float> first;
    for (int i = 0; i < 3; ++i)
    {
        auto mesh = m_hosted->set->GetMesh("s" + std::to_string(i));
        ASSERT_NE(mesh, nullptr);
        const glm::vec3 origin(3.0f * float(i), 0.0f, -10.0f);
        first.push_back(mesh->ClosestHitDistance(origin, glm::vec3(0, 0, 1)));
        // The sphere's near side, flattened by its faces.
        EXPECT_NEAR(first.back(), 10.0f - (1.0f + 0.1f * float(i)), 0.25f) << i;
        EXPECT_EQ(mesh->ClosestHitDistance(origin, glm::vec3(0, 1, 0)), FLT_MAX) << i;
    }
    m_manager->WaitForPool();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            m_hosted->set->GetMesh("s" + std::to_string(i))
                ->ClosestHitDistance(glm::vec3(3.0f * float(i), 0.0f, -10.0f), glm::vec3(0, 0, 1)),
            first[size_t(i)])
            << i;
}

TEST_F(MeshManagerStore, StoresWithoutBoxesListTheirRecordsAndGainBoxesAndSizes)
{
    StoreSpheres(m_store->Db(), 2);
    for (const char* name : {"s0", "s1"})
    {
        m_store->Db().Delete(std::string("meshBoundingBoxes::") + name);
        m_store->Db().Delete(std::string("meshMeta::") + name);
    }
    Open();
    EXPECT_EQ(m_hosted->set->GetPendingMeshNames(), (std::vector<std::string>{"s0", "s1"}));
    EXPECT_TRUE(m_hosted->set->GetStoredBounds().empty());
    Finish();
    EXPECT_EQ(m_hosted->set->GetMeshList().size(), 2u);
    const MeshMeta meta = m_store->Db().GetNamedValue("meshMeta::s1", MeshMeta{});
    EXPECT_EQ(meta.vertexCount, 42);
    EXPECT_EQ(meta.triangleCount, 80);
    EXPECT_TRUE(m_store->Has("meshBoundingBoxes::s0"));
}

// Damaged records (truncated, blobs that do not decompress, indices past the vertices, a
// vertex that is not a number) are left out with their reason in the log; the others load.
// A mesh whose triangles have no area loads, its normals zero.
TEST_F(MeshManagerStore, DamagedRecordsAreLeftOutWithAReasonAndTheRestLoads)
{
    StoreSpheres(m_store->Db(), 2);
    ProjectIO::DBAccessor& db = m_store->Db();
    const std::string good = m_store->Raw("meshes::s0");
    const auto record =
        MeshRecord::Decode(reinterpret_cast<const uint8_t*>(good.data()), good.size());
    ASSERT_TRUE(record);
    const auto store = [&](const std::string& name, const MeshRecord& r)
    {
        m_store->PutRaw("meshes::" + name, r.Encode());
        db.SetNamedValue("meshBoundingBoxes::" + name, r.bounds);
    };
    m_store->PutRaw("meshes::truncated", good.substr(0, good.size() / 2));
    db.SetNamedValue("meshBoundingBoxes::truncated", record.Value().bounds);
    MeshRecord damaged = record.Value();
    damaged.vertexBlob[damaged.vertexBlob.size() / 2] ^= 0x5A;
    damaged.vertexBlob.resize(damaged.vertexBlob.size() - 3);
    store("damaged", damaged);

    // Raw geometry: two triangles over four vertices.
    const auto raw = [&](std::vector<float> positions, std::vector<uint16_t> indices)
    {
        std::vector<uint32_t> words;
        for (size_t v = 0; v < positions.size() / 3; ++v)
        {
            for (int a = 0; a < 3; ++a)
            {
                uint32_t w;
                std::memcpy(&w, &positions[3 * v + size_t(a)], 4);
                words.push_back(w);
            }
            words.push_back(0);
        }
        MeshRecord r;
        r.floatsPerVertex = 4;
        r.rawVertexBytes = int32_t(words.size() * 4);
        r.vertexBlob = MeshBlocks::CompressHC(words.data(), words.size() * 4);
        r.indexWidth = 2;
        r.rawIndexBytes = int32_t(indices.size() * 2);
        r.indexBlob = MeshBlocks::CompressHC(indices.data(), indices.size() * 2);
        r.bounds = {glm::vec3(0.0f), glm::vec3(1.0f)};
        return r;
    };
    const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    store("outofrange", raw(square, {0, 1, 2, 0, 2, 7}));
    std::vector<float> withNaN = square;
    withNaN[4] = std::nanf("");
    store("nan", raw(withNaN, {0, 1, 2, 0, 2, 3}));
    store("flat", raw({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {0, 1, 2, 1, 2, 3}));

    VeTest::LogCapture log;
    Open();
    Finish();
    std::vector<std::string> loaded;
    for (const auto& mesh : m_hosted->set->GetMeshList())
        loaded.push_back(mesh->GetName());
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(loaded, (std::vector<std::string>{"flat", "s0", "s1"}));
    for (const char* name : {"truncated", "damaged", "outofrange", "nan"})
        EXPECT_TRUE(log.Contains(std::string("The stored mesh ") + name + " is left out")) << name;
    EXPECT_TRUE(log.Contains("truncated"));
    EXPECT_TRUE(log.Contains("passes the vertex count"));
    EXPECT_TRUE(log.Contains("is not finite"));
    // The failed ones stay listed as not loaded.
    EXPECT_EQ(m_hosted->set->GetPendingMeshNames().size(), 4u);
}

// Destroying the manager while its pool decompresses leaves the set with whole meshes only:
// every listed mesh is complete and marked loaded, the others stay pending, and no
// completion runs afterwards.
TEST_F(MeshManagerStore, DestroyingTheManagerWhileLoadingLeavesNothingHalfAdded)
{
    StoreSpheres(m_store->Db(), 40, 4);
    for (int round = 0; round < 3; ++round)
    {
        Open();
        if (round > 0)
            m_manager->Update();
        m_manager.reset();
        const auto meshes = m_hosted->set->GetMeshList();
        const auto pending = m_hosted->set->GetPendingMeshNames();
        EXPECT_EQ(meshes.size() + pending.size(), 40u) << round;
        for (const auto& mesh : meshes)
        {
            EXPECT_EQ(mesh->GetIndexCount(), 3 * 20 * 256) << mesh->GetName();
            EXPECT_TRUE(mesh->IsOnGpu()) << mesh->GetName();
            EXPECT_EQ(std::count(pending.begin(), pending.end(), mesh->GetName()), 0);
        }
        m_hosted.reset();
    }
}

// New meshes are saved by the pool; the records read back byte by byte by Python's LZ4
// codec and LevelDB binding, and reopened by the engine, hold the same words and indices.
TEST_F(MeshManagerStore, SavedMeshesReopenByteForByteAndPythonReadsTheirRecords)
{
    m_manager = std::make_unique<MeshManager>();
    m_hosted = std::make_unique<VeTest::HostedSet>();
    m_manager->LoadTagsFromDB(m_store->Db());
    std::vector<std::shared_ptr<SurfaceMesh>> made = {
        VeTest::MakeSurfaceMesh("torus.obj", VeTest::Torus(1.0f, 0.3f, 40, 20)),
        VeTest::MakeSurfaceMesh("big.obj", VeTest::Torus(2.0f, 0.5f, 300, 220),
                                glm::vec3(5.0f, 0, 0))};
    ASSERT_GT(made[1]->GetVertexCount(), 0xFFFF);
    std::vector<std::vector<uint32_t>> words;
    std::vector<std::vector<uint32_t>> indices;
    // Whoever adds new meshes counts them as pending work until they arrive.
    m_manager->ChangePendingTaskCount(int(made.size()));
    for (const auto& mesh : made)
    {
        words.push_back(mesh->GetVertexWordArray());
        std::vector<uint32_t> all;
        for (int32_t i = 0; i < mesh->GetIndexCount(); ++i)
            all.push_back(mesh->GetIndex(i));
        indices.push_back(all);
        m_manager->AddNewMesh(m_hosted->set, mesh->GetName(), mesh, glm::vec3(9.0f, 8.0f, 7.0f));
    }
    EXPECT_EQ(m_manager->GetNewMeshColors().size(), 0u);
    Finish();
    EXPECT_EQ(m_hosted->set->GetNewMeshCount(), 2u);
    EXPECT_TRUE(made[0]->IsUnsaved());

    VeTest::LogCapture log;
    m_manager->SaveNewMeshes(m_hosted->set);
    m_manager->WaitForPool();
    EXPECT_FALSE(m_manager->HasPendingTasks());
    EXPECT_EQ(m_hosted->set->GetNewMeshCount(), 0u);
    EXPECT_TRUE(m_manager->GetNewMeshColors().empty());
    EXPECT_TRUE(log.Contains("New meshes have been saved."));
    EXPECT_FALSE(made[0]->IsUnsaved());
    EXPECT_FALSE(made[0]->HasCpuCopy());

    // Python reads the store itself (the engine lets go of it first).
    m_manager.reset();
    m_hosted.reset();
    const std::filesystem::path folder = m_store->Folder();
    for (size_t m = 0; m < made.size(); ++m)
    {
        std::ofstream out(folder / (made[m]->GetName() + ".words"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(words[m].data()),
                  std::streamsize(words[m].size() * 4));
        std::ofstream index(folder / (made[m]->GetName() + ".indices"), std::ios::binary);
        index.write(reinterpret_cast<const char*>(indices[m].data()),
                    std::streamsize(indices[m].size() * 4));
    }
    m_store->Db().Close();
    const std::string command = "timeout 120 /usr/bin/python3 '" +
                                (VE_TEST_SOURCE_DIR / "store_records.py").string() + "' '" +
                                folder.string() + "' 1>&2";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Reopened: the same words, indices and colours, and the mesh Python stored as well.
    m_store->Db() = ProjectIO::DBAccessor::Open(folder / "store", false);
    ASSERT_TRUE(m_store->Db().IsOpen());
    Open();
    Finish();
    ASSERT_EQ(m_hosted->set->GetMeshList().size(), 3u);
    EXPECT_EQ(m_manager->GetMeshColors().at("torus.obj"), glm::vec3(9.0f, 8.0f, 7.0f));
    for (size_t m = 0; m < made.size(); ++m)
    {
        auto mesh = m_hosted->set->GetMesh(made[m]->GetName());
        ASSERT_NE(mesh, nullptr);
        mesh->PullFromVideoMemory(false);
        EXPECT_EQ(mesh->GetVertexWordArray(), words[m]) << mesh->GetName();
        EXPECT_EQ(mesh->UsesShortIndices(), m == 0);
        ASSERT_EQ(mesh->GetIndexCount(), int32_t(indices[m].size()));
        bool same = true;
        for (int32_t i = 0; i < mesh->GetIndexCount() && same; ++i)
            same = mesh->GetIndex(i) == indices[m][size_t(i)];
        EXPECT_TRUE(same) << mesh->GetName();
    }
    auto python = m_hosted->set->GetMesh("python");
    ASSERT_NE(python, nullptr);
    EXPECT_EQ(python->GetVertexCount(), 4);
    EXPECT_EQ(python->GetIndexCount(), 6);
}

TEST_F(MeshManagerStore, AMeshOnlyProjectIsAdjustedOnceAndOnlyWhenPlaced)
{
    ProjectIO::DBAccessor& db = m_store->Db();
    MeshManager manager;
    manager.LoadTagsFromDB(db);
    const glm::mat4 p = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 1.0f, 2.0f));
    // Nothing placed: the set transform is not written, the flag is.
    manager.AdjustMeshOnlyTransform(p);
    EXPECT_FALSE(m_store->Has("meshTransform"));
    EXPECT_FALSE(db.GetNamedValue<bool>("needsMeshOnlyAdjustment", true));

    // A placed mesh (own transform) on a store that still needs it: inverse(P) x U x M.
    db.SetNamedValue("needsMeshOnlyAdjustment", true);
    db.SetNamedValue("meshTransform::s0", glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 0, 0)));
    manager.AdjustMeshOnlyTransform(p);
    ASSERT_TRUE(m_store->Has("meshTransform"));
    const glm::mat4 adjusted = db.GetNamedValue("meshTransform", glm::mat4(1.0f));
    EXPECT_NE(adjusted, glm::mat4(1.0f));
    // A second opening does nothing.
    db.SetNamedValue("meshTransform", glm::mat4(5.0f));
    manager.AdjustMeshOnlyTransform(p);
    EXPECT_EQ(db.GetNamedValue("meshTransform", glm::mat4(1.0f)), glm::mat4(5.0f));
}
