#include "LabelTestSupport.h"

#include "configsettings/ConfigManager.h"
#include "geometryrenderer/GeometryRenderer.h"
#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qetextengine/LabelTextureFactory.h"
#include "qeframework/qetextengine/TextEngine.h"
#include "qeframework/qetexture/Texture.h"
#include "statesync/WorldState.h"
#include "statesync/WorldStateFields.h"
#include "support/gl/EngineScene.h"
#include "support/gl/ShippedText.h"

namespace
{
// A GL context, the engine's fonts and a label texture factory under the fixture's manager.
class LabelDisplay : public LabelTest::LabelFixture
{
protected:
    void SetUp() override
    {
        Qe::FileSystem::AddResourcesSearchPath(VE_GENERATED_DATA_DIR);
        m_scene = std::make_unique<VeTest::EngineScene>(64, 64);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        VeTest::LoadShippedText();
        m_factory.Init();
        LabelFixture::SetUp();
        m_services->factory = &m_factory;
        m_world.Reset();
        m_services->world = &m_world;
    }
    void TearDown() override
    {
        m_labels.reset();
        TextEngine::Instance().Free();
    }

    std::unique_ptr<VeTest::EngineScene> m_scene;
    LabelTextureFactory m_factory;
    StateSync::WorldState m_world;
};
} // namespace

TEST_F(LabelDisplay, EveryTextHasItsTextureAndPlacedLabelsAreBillboards)
{
    StoreTexts({"Nucleus", "Cell\nwall", std::string(10000, 'w')});
    m_labels = Reopened();
    const LabelManager::LabelTexture current = m_labels->GetCurrentLabel();
    ASSERT_NE(current.texture, nullptr);
    EXPECT_GT(current.size.x, 10);
    EXPECT_GT(current.size.y, 10);
    m_labels->SetCurrentLabelIndex(1);
    // The line feed is a line break: two lines are taller than one.
    EXPECT_GT(m_labels->GetCurrentLabel().size.y, current.size.y);
    // A text too long to show whole is shown cut, within what a texture can hold.
    m_labels->SetCurrentLabelIndex(2);
    const glm::ivec2 longSize = m_labels->GetCurrentLabel().size;
    EXPECT_GT(longSize.y, current.size.y);
    EXPECT_LE(longSize.y, 8192);

    m_labels->SetCurrentLabelIndex(0);
    m_labels->PlaceLabel({1.0f, 2.0f, 3.0f}, 0.25f);
    m_services->scale = 2.0f;
    m_services->unitCubeScale = 0.5f;
    GeometryRenderer renderer;
    m_labels->Update(&renderer, &m_factory);
    ASSERT_EQ(renderer.GetBillboards().size(), 1u);
    const auto& billboard = renderer.GetBillboards()[0];
    EXPECT_EQ(billboard.texture, current.texture);
    EXPECT_EQ(billboard.rectangle,
              glm::ivec4(current.size.x, current.size.y, current.size.x / 2, current.size.y / 2));
    const auto& vertex = renderer.GetVertices()[size_t(billboard.vertex)];
    EXPECT_EQ(vertex.position, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_FLOAT_EQ(vertex.size, 1.0f);
    EXPECT_EQ(vertex.GetColour(), glm::ivec4(255));

    ConfigManager::SetBoolVariable("showLabels", false);
    GeometryRenderer hidden;
    m_labels->Update(&hidden, &m_factory);
    EXPECT_TRUE(hidden.GetBillboards().empty());
}

TEST_F(LabelDisplay, SharedLabelsReplaceThePlacedOnesAndTheirTextsBecomeChoices)
{
    StoreTexts({"Nucleus"});
    m_labels = Reopened();
    m_labels->PlaceLabel({1.0f, 0.0f, 0.0f}, 1.0f);
    const StateSync::Labels shared = {{{0.0f, 1.0f, 0.0f}, "Peer", 0.5f},
                                      {{0.0f, 2.0f, 0.0f}, "Nucleus", 0.5f}};
    ASSERT_TRUE(StateSync::WorldStateFields::SetLabelListField(m_world.m_sections,
                                                               StateSync::LabelsSection, shared));
    m_world.m_changed = true;
    m_labels->SetCurrentLabelIndex(0);
    GeometryRenderer renderer;
    m_labels->Update(&renderer, &m_factory);
    const auto placed = m_labels->GetPlacedLabels();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].text, "Peer");
    EXPECT_EQ(placed[1].position, glm::vec3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(renderer.GetBillboards().size(), 2u);
    EXPECT_EQ(m_labels->GetAvailableLabels(), (std::vector<std::string>{"Nucleus", "Peer"}));
    // Following the world state writes nothing.
    EXPECT_EQ(Keys("labelInstancesScaled::").size(), 1u);

    // The index is clamped when the choices shrink.
    m_labels->LoadLabels({"Only"});
    m_labels->SetCurrentLabelIndex(0);
    m_labels->LoadLabels({"One", "Two", "Three"});
    m_labels->SetCurrentLabelIndex(2);
    m_labels->LoadLabels({"Only"});
    m_labels->SetAreMenusDirty({false, false});
    m_world.m_changed = false;
    m_labels->Update(&renderer, &m_factory);
    EXPECT_EQ(m_labels->GetCurrentLabelIndex(), 0);
    EXPECT_EQ(m_labels->GetAreMenusDirty(), std::make_pair(true, true));
}
