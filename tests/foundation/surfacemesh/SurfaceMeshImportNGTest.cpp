#include "foundation/surfacemesh/MeshFileChecks.h"

#include "configsettings/ConfigManager.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/PythonFixtures.h"

#include <gtest/gtest.h>

namespace
{
// Fragments written by NumPy (ng_fixtures.py), made once.
class NgImport : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_fixtures = new VeTest::PythonFixtures((VE_TEST_SOURCE_DIR / "ng_fixtures.py").string());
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
    Ve::Status Import(const std::string& name)
    {
        SurfaceMesh importer(0, name, 0, -1);
        return importer.ImportNGMesh(s_fixtures->File(name), m_store.Db());
    }

    static VeTest::PythonFixtures* s_fixtures;
    VeTest::ConfigSandbox m_config;
    VeTest::TempStore m_store;
};
VeTest::PythonFixtures* NgImport::s_fixtures = nullptr;

TEST_F(NgImport, FragmentsAreScaledByTheSettingAndKeepTheirTriangles)
{
    ASSERT_TRUE(Import("cube.ng"));
    auto cube = VeTest::StoredMesh(m_store, "cube.ng");
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->GetVertexCount(), 8);
    EXPECT_EQ(cube->GetIndexCount(), 36);
    EXPECT_TRUE(cube->HasIndices16());
    EXPECT_EQ(cube->GetPosition(0), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(cube->GetPosition(7), glm::vec3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(cube->GetIndex(0), 0u);
    EXPECT_EQ(cube->GetIndex(1), 2u);
    EXPECT_EQ(cube->GetIndex(35), 5u);
    EXPECT_EQ(cube->GetBoundingBox().max, glm::vec3(2.0f, 3.0f, 4.0f));

    ConfigManager::SetFloatVariable("ngMeshScale", 1.0f);
    ASSERT_TRUE(Import("cube.ng"));
    cube = VeTest::StoredMesh(m_store, "cube.ng");
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->GetPosition(7), glm::vec3(16.0f, 24.0f, 32.0f));
}

TEST_F(NgImport, WideIndices)
{
    ASSERT_TRUE(Import("wide.ng"));
    const auto wide = VeTest::StoredMesh(m_store, "wide.ng");
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->GetVertexCount(), 70000);
    EXPECT_FALSE(wide->HasIndices16());
    EXPECT_EQ(wide->GetIndex(2), 69999u);
    EXPECT_EQ(wide->GetPosition(69999).x, 69999.0f * 0.125f);
}

TEST_F(NgImport, DamagedFragmentsAreRefusedWithoutReadingPastTheirEnd)
{
    VeTest::LogCapture log;
    const struct
    {
        const char* file;
        const char* reason;
    } cases[] = {
        {"short.ng", "shorter than its 10 vertices"},
        {"outside.ng", "index 2 (3) passes its 3 vertices"},
        {"ragged.ng", "not whole triangles"},
        {"empty.ng", "shorter than its vertex count"},
        // A vertex without a triangle is no surface to store.
        {"one.ng", "holds no triangles"},
        {"missing.ng", "cannot be read"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const Ve::Status status = Import(c.file);
        ASSERT_FALSE(status);
        EXPECT_EQ(status.Reason().rfind(std::string(c.file) + ": ", 0), 0u) << status.Reason();
        EXPECT_NE(status.Reason().find(c.reason), std::string::npos) << status.Reason();
        EXPECT_FALSE(m_store.Has(MeshStoreKeys::Of(MeshStoreKeys::Record, c.file)));
    }
}
} // namespace
