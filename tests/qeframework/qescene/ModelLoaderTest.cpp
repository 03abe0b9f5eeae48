#include "qeframework/qescene/ModelLoader.h"

#include "BdaeWriter.h"
#include "SceneTestUtil.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace
{
BdaeWriter::MaterialDescription Description(const std::string& key, float glass)
{
    BdaeWriter::MaterialDescription d;
    d.key = key;
    d.leading = 42;
    d.channels[8].kind = 1;
    d.channels[8].scalar = glass;
    d.channels[2].kind = 2;
    d.channels[2].texture = "wall.png";
    d.channels[5].color = glm::vec4(0.1f, 0.2f, 0.3f, 0.4f);
    return d;
}

// A room of nodes exercising the parts of the format: names given and made, a row-order
// matrix, translate/rotate/scale, 16- and 32-bit index parts, bound, unbound and dangling
// material symbols.
BdaeWriter::Model Room()
{
    BdaeWriter::Model model;
    model.strings = {{"author", "tests"}};
    model.materials = {Description("GlassKey", 0.9f), Description("WallKey", 0.2f)};
    model.materialKeys = {{"Glass", "GlassKey"}, {"Wall", "WallKey"}};
    BdaeWriter::MeshPart big = BdaeWriter::Box(glm::vec3(1.0f), "wall");
    big.indices.clear();
    for (int i = 0; i < 65536 / 6 * 6 + 6; ++i)
        big.indices.push_back(uint32_t(i % 24));
    BdaeWriter::MeshPart small = BdaeWriter::Box(glm::vec3(0.5f), "glass");
    small.indices.resize(65535 / 3 * 3);
    for (size_t i = 0; i < small.indices.size(); ++i)
        small.indices[i] = uint32_t(i % 24);
    model.geometries = {{"Boxes", {big, small, BdaeWriter::Box(glm::vec3(0.1f), "loose")}},
                        {"Single", {BdaeWriter::Box(glm::vec3(0.2f), "dangling")}}};

    BdaeWriter::Node table;
    table.name = "Table";
    table.matrix = glm::transpose(glm::mat4(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1));
    table.geometry = "Boxes";
    table.bind = {{"wall", "Wall"}, {"glass", "#Glass"}, {"wall", "Glass"}};
    BdaeWriter::Node leg;
    leg.translate = glm::vec3(1, 2, 3);
    leg.rotate = glm::vec4(0, 1, 0, 90);
    leg.scale = glm::vec3(2, 2, 2);
    leg.geometry = "Single";
    leg.bind = {{"dangling", "NoSuchMaterial"}};
    table.children.push_back(leg);
    BdaeWriter::Node still;
    still.name = "Still";
    still.rotate = glm::vec4(0, 0, 0, 90);
    still.geometry = "Missing";
    BdaeWriter::Node unnamed;
    model.collada = BdaeWriter::Collada({table, still, unnamed});
    return model;
}

std::vector<uint8_t> Bytes(const BdaeWriter::Model& model)
{
    return BdaeWriter::Encode(model).Value();
}

class ModelLoaderTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_scene.Valid()) << m_scene.Error(); }

    std::unique_ptr<SceneNode> Load(const std::vector<uint8_t>& bytes, bool flag = false)
    {
        m_loader = std::make_unique<ModelLoader>();
        m_loader->SetMaterialFactory(&m_factory);
        return std::unique_ptr<SceneNode>(
            m_loader->LoadFromMemory(bytes.data(), bytes.size(), "room.bdae", flag));
    }

    VeTest::EngineScene m_scene;
    VeTest::FlatColorFactory m_factory;
    std::unique_ptr<ModelLoader> m_loader;
};

TEST_F(ModelLoaderTest, BuildsTheTreeWithNamesTransformsAndMaterials)
{
    auto root = Load(Bytes(Room()), true);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->m_name, "root");
    EXPECT_EQ(root->FindByName("root"), root.get());
    EXPECT_TRUE(root->m_modelFlag);
    ASSERT_EQ(root->GetChildCount(), 3);
    // A node without a name is named after its parent and the children before it.
    EXPECT_EQ(root->GetChild(2)->m_name, "root-2");
    SceneNode* table = root->FindByName("Table");
    ASSERT_TRUE(table);
    EXPECT_TRUE(table->m_modelFlag);
    EXPECT_EQ(table->m_localMatrices[0][3], glm::vec4(5, 6, 7, 1));
    ASSERT_EQ(table->GetChildCount(), 1);
    SceneNode* leg = table->GetChild(0);
    EXPECT_EQ(leg->m_name, "Table-0");
    const glm::mat4 expected =
        glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)) *
        glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0)) *
        glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(leg->m_localMatrices[0][c][r], expected[c][r], 1e-5f);
    EXPECT_EQ(root->FindByName("Still")->m_localMatrices[0], glm::mat4(1.0f));
    EXPECT_TRUE(root->FindByName("Still")->m_renderProxies.empty());

    // Parts in table order; the later binding of a symbol wins; an unbound part has no material.
    ASSERT_EQ(table->m_renderProxies.size(), 3u);
    auto* wide = dynamic_cast<Mesh*>(table->m_renderProxies[0].GetMesh().get());
    auto* narrow = dynamic_cast<Mesh*>(table->m_renderProxies[1].GetMesh().get());
    ASSERT_TRUE(wide && narrow);
    EXPECT_TRUE(wide->m_rawIntIndices);
    EXPECT_EQ(wide->m_indicesCount, 65538);
    EXPECT_TRUE(narrow->m_rawShortIndices);
    EXPECT_EQ(narrow->m_indicesCount, 65535);
    EXPECT_TRUE(table->m_renderProxies[0].GetMaterial());
    EXPECT_TRUE(table->m_renderProxies[1].GetMaterial());
    EXPECT_FALSE(table->m_renderProxies[2].GetMaterial());
    ASSERT_EQ(m_factory.m_descriptions.size(), 3u);
    EXPECT_EQ(m_factory.m_symbols[0], "wall");
    EXPECT_FLOAT_EQ(m_factory.m_descriptions[0].channels[8].scalar, 0.9f); // "Glass" won
    EXPECT_EQ(m_factory.m_descriptions[0].leading, 42);
    EXPECT_EQ(m_factory.m_descriptions[0].channels[2].texture, "wall.png");
    EXPECT_EQ(m_factory.m_descriptions[0].channels[5].color, glm::vec4(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(m_factory.m_descriptions[0].modelFlag);
    // A target missing from the key table gives the factory an all-zero description.
    EXPECT_EQ(m_factory.m_symbols[2], "dangling");
    EXPECT_EQ(m_factory.m_descriptions[2].channels[2].kind, 0);
    EXPECT_EQ(m_factory.m_descriptions[2].leading, 0);
    EXPECT_EQ(m_loader->m_strings.at("author"), "tests");

    root->UploadMeshes(true);
    EXPECT_FALSE(wide->m_rawVertices);
    EXPECT_EQ(wide->m_gpuBuffers.m_indexType, GL_UNSIGNED_INT);
    EXPECT_FALSE(CheckGLErrors(true));
}

TEST(ColladaNumbers, ParseAsTheModelFilesWriteThem)
{
    struct Case
    {
        const char* text;
        float value;
    };
    const Case cases[] = {{"1.5e2", 150.0f},  {"-0.5", -0.5f},    {"-.5", 0.0f},     {"+x", 0.0f},
                          {" \t\r\n7", 7.0f}, {"+3", 3.0f},       {"2.5E-1", 0.25f}, {"1e", 0.0f},
                          {"12.", 12.0f},     {"0.000001", 1e-6f}};
    for (const Case& c : cases)
    {
        const char* p = c.text;
        EXPECT_FLOAT_EQ(ParseColladaFloat(p), c.value) << c.text;
    }
    const char* list = "1 2.5\n-3";
    EXPECT_EQ(ParseColladaFloat(list), 1.0f);
    EXPECT_EQ(ParseColladaFloat(list), 2.5f);
    EXPECT_EQ(ParseColladaFloat(list), -3.0f);
}

TEST_F(ModelLoaderTest, ScenesThatDoNotParseOrDoNotMatchGiveAnEmptyRoot)
{
    BdaeWriter::Model model = Room();
    model.collada = "<COLLADA><library_visual_scenes><visual_scene id=\"Scene\"><node>";
    VeTest::LogCapture log;
    auto broken = Load(Bytes(model));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->GetChildCount(), 0);
    EXPECT_TRUE(log.Contains("room.bdae")) << log.Text();

    model.collada = "<COLLADA><library_visual_scenes><visual_scene id=\"Other\"><node name=\"n\"/>"
                    "</visual_scene></library_visual_scenes><scene><instance_visual_scene "
                    "url=\"##Scene\"/></scene></COLLADA>";
    EXPECT_EQ(Load(Bytes(model))->GetChildCount(), 0);
    // Without a scene element, the visual scenes without an id are loaded.
    model.collada = "<COLLADA><library_visual_scenes><visual_scene><node name=\"n\"/>"
                    "</visual_scene></library_visual_scenes></COLLADA>";
    EXPECT_EQ(Load(Bytes(model))->GetChildCount(), 1);
}

TEST_F(ModelLoaderTest, HostileFilesAreRefusedWithTheFileNamed)
{
    VeTest::LogCapture log;
    // Nodes nested past the limit.
    BdaeWriter::Model deep;
    std::string nodes;
    for (int i = 0; i <= ModelLoader::kMaxDepth; ++i)
        nodes += "<node>";
    for (int i = 0; i <= ModelLoader::kMaxDepth; ++i)
        nodes += "</node>";
    deep.collada = "<COLLADA><library_visual_scenes><visual_scene>" + nodes +
                   "</visual_scene></library_visual_scenes></COLLADA>";
    EXPECT_FALSE(Load(Bytes(deep)));
    EXPECT_TRUE(log.Contains("room.bdae refused") || log.Contains("'room.bdae' refused"))
        << log.Text();
    EXPECT_TRUE(log.Contains("nested deeper")) << log.Text();

    // Counts and sizes beyond the file, and indices naming no vertex.
    auto bytes = Bytes(Room());
    std::vector<uint8_t> huge = bytes;
    huge[0] = 0xFF;
    huge[1] = 0xFF;
    huge[2] = 0xFF;
    huge[3] = 0x7F;
    EXPECT_FALSE(Load(huge));
    EXPECT_TRUE(log.Contains("string table count")) << log.Text();

    BdaeWriter::Model bad = Room();
    bad.geometries[1].parts[0].indices[0] = 0;
    auto encoded = Bytes(bad);
    // Patch the first index of the part that follows the Single geometry's header: find it
    // by writing a model whose only difference is one index value.
    BdaeWriter::Model marker = Room();
    marker.geometries[1].parts[0].indices[0] = 23;
    const auto other = Bytes(marker);
    size_t at = 0;
    while (at < encoded.size() && encoded[at] == other[at])
        ++at;
    ASSERT_LT(at, encoded.size());
    encoded[at] = 200; // beyond the 24 vertices
    log.Clear();
    EXPECT_FALSE(Load(encoded));
    EXPECT_TRUE(log.Contains("names vertex 200 of 24")) << log.Text();

    // An attribute offset so large that offset plus attribute size passes the int limit.
    BdaeWriter::Model far = Room();
    far.geometries[1].parts[0].uvOffset = std::numeric_limits<int32_t>::max();
    log.Clear();
    EXPECT_FALSE(Load(Bytes(far)));
    EXPECT_TRUE(log.Contains("attribute offset 2147483647 does not fit")) << log.Text();
}

// Truncations and byte flips of a real model file: refused with a logged reason or loaded,
// never a crash or a read outside the file (the sanitizer watches).
TEST_F(ModelLoaderTest, TruncatedAndFlippedFilesAreRefusedOrLoadedSafely)
{
    BdaeWriter::Model model;
    model.materials = {Description("K", 0.1f)};
    model.materialKeys = {{"M", "K"}};
    model.geometries = {{"G", {BdaeWriter::UvSphere(1.0f, 8, 4, "s")}}};
    BdaeWriter::Node node;
    node.name = "Sphere";
    node.geometry = "G";
    node.bind = {{"s", "M"}};
    node.children.push_back(BdaeWriter::Node());
    model.collada = BdaeWriter::Collada({node});
    const auto bytes = Bytes(model);
    VeTest::LogCapture log;
    int refused = 0;
    int loaded = 0;
    for (size_t length = 0; length < bytes.size(); length += 1 + length / 4)
    {
        auto root = Load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + ptrdiff_t(length)));
        (root ? loaded : refused)++;
    }
    std::mt19937 random(7);
    for (int i = 0; i < 300; ++i)
    {
        auto flipped = bytes;
        const size_t at = random() % flipped.size();
        flipped[at] ^= uint8_t(1u << (random() % 8));
        auto root = Load(flipped);
        (root ? loaded : refused)++;
        if (root)
            root->UploadMeshes(true);
    }
    EXPECT_GT(refused, 20);
    EXPECT_GT(loaded, 20);
    EXPECT_FALSE(CheckGLErrors(true));
}

TEST_F(ModelLoaderTest, AFileIsFoundThroughTheFileSystemOrReportedMissing)
{
    VeTest::TempDir folder;
    ASSERT_TRUE(BdaeWriter::WriteFile(folder / "models/Room.bdae", Room()));
    Qe::FileSystem::AddResourcesSearchPath(folder.Path());
    ModelLoader loader;
    loader.SetMaterialFactory(&m_factory);
    std::unique_ptr<SceneNode> root(loader.Load("models/Room.bdae", false));
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->FindByName("Table"));
    VeTest::LogCapture log;
    ModelLoader other;
    EXPECT_EQ(other.Load("models/None.bdae", false), nullptr);
    EXPECT_TRUE(log.Contains("models/None.bdae")) << log.Text();
}
} // namespace
