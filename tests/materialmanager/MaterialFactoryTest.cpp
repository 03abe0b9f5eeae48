#include "materialmanager/MaterialFactory.h"

#include "BdaeWriter.h"
#include "PvrWriter.h"
#include "qeframework/qescene/ModelLoader.h"
#include "qeframework/qescene/RenderQueue.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"
#include "support/gl/EngineScene.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
ModelMaterialDescription With(std::initializer_list<int> textured, int glassKind = 0,
                              float glass = 0.0f)
{
    ModelMaterialDescription d;
    for (int channel : textured)
    {
        d.channels[channel].kind = 2;
        d.channels[channel].texture = "tex" + std::to_string(channel) + ".png";
    }
    d.channels[8].kind = glassKind;
    d.channels[8].scalar = glass;
    return d;
}

TEST(MaterialFactoryChoice, FollowsTheChannelsInTheOrderOfTheTable)
{
    struct Case
    {
        ModelMaterialDescription description;
        const char* expected;
    };
    const Case cases[] = {
        {With({}, 1, 0.8f), "LitColor"},      {With({0, 1, 2}, 1, 0.81f), "GlassDisplay"},
        {With({}, 2, 0.9f), "LitColor"},      {With({0, 1, 2}), "UnlitTexture"},
        {With({0, 2}), "LitTextureLightmap"}, {With({2}), "LitTexture"},
        {With({0, 1}), "LitColor"},           {With({}), "LitColor"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaterialFactory::ChooseTemplate(c.description), c.expected) << c.expected;
    EXPECT_EQ(MaterialFactory::TextureFileName("wall.png"), "wall.pvr");
    EXPECT_EQ(MaterialFactory::TextureFileName("a.b"), "pvr");
    EXPECT_EQ(MaterialFactory::TextureFileName("ab"), "abpvr");
}

class MaterialFactoryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scene.Valid()) << m_scene.Error();
        // Textures the descriptions name, flat colours in sRGB.
        for (const auto& [name, colour] : std::vector<std::pair<std::string, uint8_t>>{
                 {"tex0", 60}, {"tex1", 120}, {"tex2", 200}})
        {
            PvrWriter::Image image;
            image.width = image.height = 4;
            for (int i = 0; i < 16; ++i)
                image.rgba.insert(image.rgba.end(), {colour, colour, colour, 255});
            PvrWriter::Options options;
            ASSERT_TRUE(PvrWriter::WriteFile(m_folder / ("Textures/" + name + ".pvr"),
                                             PvrWriter::Encode({image}, options).Value()));
        }
        Qe::FileSystem::AddResourcesSearchPath(m_folder.Path());
    }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    VeTest::EngineScene m_scene;
    VeTest::TempDir m_folder;
};

TEST_F(MaterialFactoryTest, TheShippedListHoldsTheFiveTemplatesAndTheGlobals)
{
    VeTest::LogCapture log;
    MaterialFactory factory;
    factory.LoadMaterialList();
    EXPECT_TRUE(log.Contains("I: Reading material list: Materials.xml")) << log.Text();
    for (const char* name :
         {"GlassDisplay", "UnlitTexture", "LitTextureLightmap", "LitTexture", "LitColor"})
    {
        ASSERT_TRUE(factory.GetTemplate(name)) << name;
        EXPECT_TRUE(factory.GetTemplate(name)->GetShader()->IsValid()) << name;
    }
    // Start-up sets the globals right after the list is read.
    MaterialRegistry& registry = MaterialRegistry::Instance();
    for (const char* name : {"u_sunDirection", "u_sunLuminance", "u_skyLuminance"})
    {
        ShaderParameter* global = registry.FindGlobal(name);
        ASSERT_TRUE(global) << name;
        EXPECT_TRUE(global->IsGlobal());
        EXPECT_EQ(global->location, int32_t(global - registry.FindGlobal("u_sunDirection")));
    }
    EXPECT_FALSE(log.Contains("E: ")) << log.Text();
}

TEST_F(MaterialFactoryTest, MaterialsGetTheChosenTemplateAndTheirTextures)
{
    MaterialFactory factory;
    factory.LoadMaterialList();
    MaterialPtr unlit = factory.CreateMaterial(With({0, 1, 2}), "symbol");
    ASSERT_TRUE(unlit);
    EXPECT_EQ(unlit->m_name, "MaterialFactoryUnlitTexture");
    ASSERT_EQ(unlit->m_textures.size(), 1u);
    EXPECT_EQ(unlit->m_textures[0], TextureManager::Instance().GetTexture("tex1.pvr", true));

    MaterialPtr lightmapped = factory.CreateMaterial(With({0, 2}), "");
    EXPECT_EQ(lightmapped->m_name, "MaterialFactoryLitTextureLightmap");
    ASSERT_EQ(lightmapped->m_textures.size(), 2u);
    EXPECT_EQ(lightmapped->m_textures[0], TextureManager::Instance().GetTexture("tex2.pvr", true));
    EXPECT_EQ(lightmapped->m_textures[1], TextureManager::Instance().GetTexture("tex0.pvr", true));

    MaterialPtr glass = factory.CreateMaterial(With({2}, 1, 0.9f), "");
    EXPECT_EQ(glass->m_name, "MaterialFactoryGlassDisplay");
    EXPECT_TRUE(glass->m_textures.empty());
    EXPECT_EQ(factory.CreateMaterial(With({}), "")->m_name, "MaterialFactoryLitColor");

    // A missing texture is reported by the texture manager; the material is still made.
    VeTest::MessageBoxScript boxes;
    ModelMaterialDescription missing = With({2});
    missing.channels[2].texture = "gone.jpg";
    MaterialPtr lit = factory.CreateMaterial(missing, "");
    ASSERT_TRUE(lit);
    EXPECT_EQ(lit->m_name, "MaterialFactoryLitTexture");
    EXPECT_EQ(boxes.AssertCount(), 1u);
}

TEST_F(MaterialFactoryTest, ListsKeepTheLaterOfTwoNamesAndAMissingListLeavesItEmpty)
{
    MaterialFactory factory;
    factory.LoadMaterialListText(R"(<materials>
        <material name="A"><shader fs="UnlitTexture.fs" vs="UnlitTexture.vs" /></material>
        <material name="A"><shader fs="LitColor.fs" vs="LitColor.vs" /></material>
    </materials>)",
                                 "inline");
    ASSERT_TRUE(factory.GetTemplate("A"));
    EXPECT_NE(factory.GetTemplate("A")->FindParameter("u_fullyLit"), nullptr);
    VeTest::LogCapture log;
    EXPECT_EQ(factory.CreateMaterial(With({2}), ""), nullptr);
    EXPECT_TRUE(log.Contains("LitTexture")) << log.Text();

    // Without the data folder, "Materials.xml" is not found.
    MaterialFactory empty;
    log.Clear();
    ShaderCache::Instance().SetPath("nowhere/");
    empty.LoadMaterialListText("<not xml", "broken");
    EXPECT_TRUE(empty.GetTemplates().empty());
    EXPECT_TRUE(log.Contains("broken")) << log.Text();
}

// The whole road: a model written by the tool, loaded into a scene tree with the
// application's materials and textures, drawn by the render queue and read back.
TEST_F(MaterialFactoryTest, AWrittenModelIsLoadedAndDrawnWithItsMaterials)
{
    BdaeWriter::Model model;
    BdaeWriter::MaterialDescription textured;
    textured.key = "TexturedKey";
    textured.channels[2].kind = 2;
    textured.channels[2].texture = "tex2.tga";
    BdaeWriter::MaterialDescription plain;
    plain.key = "PlainKey";
    // The model's own colour (display values), which the proxy's colour multiplies.
    plain.channels[2].color = glm::vec4(1.0f, 0.5f, 0.25f, 1.0f);
    model.materials = {textured, plain};
    model.materialKeys = {{"Textured", "TexturedKey"}, {"Plain", "PlainKey"}};
    const float h = 0.5f;
    auto square = [&](const char* symbol)
    {
        return BdaeWriter::MakePart({{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}},
                                    {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                                    {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0, 1, 2, 0, 2, 3}, symbol);
    };
    model.geometries = {{"Square", {square("surface")}}};
    BdaeWriter::Node left;
    left.name = "Left";
    left.translate = glm::vec3(-0.5f, 0.0f, -1.0f);
    left.geometry = "Square";
    left.bind = {{"surface", "Textured"}};
    BdaeWriter::Node right;
    right.name = "Right";
    right.translate = glm::vec3(0.5f, 0.0f, -1.0f);
    right.geometry = "Square";
    right.bind = {{"surface", "Plain"}};
    model.collada = BdaeWriter::Collada({left, right});
    ASSERT_TRUE(BdaeWriter::WriteFile(m_folder / "models/Two.bdae", model));

    MaterialFactory factory;
    factory.LoadMaterialList();
    ModelLoader loader;
    loader.SetMaterialFactory(&factory);
    std::unique_ptr<SceneNode> root(loader.Load("models/Two.bdae", false));
    ASSERT_TRUE(root);
    root->UploadMeshes(true);
    SceneNode* leftNode = root->FindByName("Left");
    SceneNode* rightNode = root->FindByName("Right");
    ASSERT_TRUE(leftNode && rightNode);
    EXPECT_EQ(leftNode->m_renderProxies[0].GetMaterial()->m_name, "MaterialFactoryLitTexture");
    EXPECT_EQ(rightNode->m_renderProxies[0].GetMaterial()->m_name, "MaterialFactoryLitColor");
    rightNode->m_renderProxies[0].SetColor({0.0f, 1.0f, 0.0f, 1.0f});

    const Qe::Camera camera = VeTest::FrontCamera();
    RenderQueue queue;
    queue.Add(root.get()).Draw(&camera);

    // The proxies' own light: sky 0.3 plus sun 0.8 along (1, 0, 1), on a face facing +z.
    const double light = 0.3 + 0.8 * std::sqrt(0.5);
    const double texel = std::pow((200.0 / 255.0 + 0.055) / 1.055, 2.4); // sRGB decoded
    const VeTest::RGBA8 l = m_scene.Pixel(16, 32);
    EXPECT_NEAR(l.r, texel * light * 255.0, 2.0);
    EXPECT_NEAR(l.g, texel * light * 255.0, 2.0);
    // Green of the proxy times the material's half green, stored linear; no red through.
    const VeTest::RGBA8 r = m_scene.Pixel(48, 32);
    EXPECT_EQ(r.r, 0);
    EXPECT_NEAR(r.g, std::pow(0.5, 2.2) * light * 255.0, 1.5);
    EXPECT_EQ(r.b, 0);
    EXPECT_EQ(m_scene.Pixel(32, 4), (VeTest::RGBA8{0, 0, 0, 255}));
}
} // namespace
