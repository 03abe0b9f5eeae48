#include "TextTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>

namespace
{
class FontStyleFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VeTest::AddFontResources();
        m_scene = std::make_unique<VeTest::EngineScene>(16, 16);
        if (!m_scene->Valid())
            GTEST_SKIP() << m_scene->Error();
        TextEngine::Instance().Free();
    }
    void TearDown() override { TextEngine::Instance().Free(); }

    std::string Write(const std::string& xml)
    {
        const auto path = m_dir.Path() / ("fonts" + std::to_string(m_count++) + ".xml");
        std::ofstream(path) << xml;
        return path.string();
    }

    std::unique_ptr<VeTest::EngineScene> m_scene;
    VeTest::TempDir m_dir;
    int m_count = 0;
};
} // namespace

TEST_F(FontStyleFile, TypefacesAndStylesReachTheEngine)
{
    const std::string path = Write(R"(<typefaces>
  <typeface name="Sans"><styleNone value="DejaVuSans.ttf"/></typeface>
  <typeface name="Both"><styleNone value="DejaVuSansMono.ttf"/>
    <styleBold value="DejaVuSans-Bold.ttf"/><styleItalic value="NotThere.ttf"/></typeface>
</typefaces>
<styles>
  <style name="A"><height value="12"/><stroke value="2"/><shadow value="0x3"/></style>
  <style name="B"><height value="20"/></style>
  <style name="A"><height value="99"/></style>
</styles>)");
    TextEngine& engine = TextEngine::Instance();
    VeTest::LogCapture log;
    LoadFontStyleFile(engine, path);
    EXPECT_TRUE(log.Contains("Reading Font File: " + path));
    EXPECT_TRUE(log.Contains("cannot open font file fonts/NotThere.ttf"));
    ASSERT_EQ(engine.GetFamilies().size(), 2u);
    const auto& sans = engine.GetFamilies()[0].faces;
    EXPECT_NE(sans[0], nullptr);
    EXPECT_EQ(sans[1], nullptr);
    EXPECT_EQ(sans[2], nullptr);
    EXPECT_EQ(sans[3], nullptr);
    const auto& both = engine.GetFamilies()[1].faces;
    EXPECT_NE(both[1], nullptr);
    EXPECT_EQ(both[2], nullptr);
    const auto& styles = engine.GetFontStyles();
    ASSERT_EQ(styles.size(), 3u);
    EXPECT_EQ(styles[0].stroke, 2);
    EXPECT_EQ(styles[0].shadow, 3);
    EXPECT_EQ(styles[1].stroke, 0); // missing child
    EXPECT_EQ(styles[1].shadow, 0);
    EXPECT_EQ(engine.GetFontStyle("A"), 0); // the first of two
    EXPECT_EQ(engine.GetFontStyle("B"), 1);

    // A second load appends: the first load's indices stay valid.
    LoadFontStyleFile(engine, path);
    EXPECT_EQ(engine.GetFamilies().size(), 4u);
    EXPECT_EQ(engine.GetFontStyles().size(), 6u);
    EXPECT_EQ(engine.GetFontStyle("B"), 1);
}

TEST_F(FontStyleFile, MissingFileOrTypefacesChangesNothing)
{
    TextEngine& engine = TextEngine::Instance();
    {
        VeTest::LogCapture log;
        LoadFontStyleFile(engine, (m_dir.Path() / "absent.xml").string());
        EXPECT_TRUE(log.Contains("Missing file: "));
        EXPECT_TRUE(log.Contains("File:"));
    }
    {
        VeTest::LogCapture log;
        LoadFontStyleFile(engine,
                          Write(R"(<styles><style name="S"><height value="9"/></style></styles>)"));
        EXPECT_TRUE(log.Contains("No root node in document!"));
    }
    EXPECT_FALSE(engine.IsInitialized());
    EXPECT_TRUE(engine.GetFontStyles().empty());
    // A document broken after its typefaces is reported and used as far as it goes.
    VeTest::LogCapture log;
    LoadFontStyleFile(engine, Write("<typefaces><typeface><styleNone value=\"DejaVuSans.ttf\"/>"
                                    "</typeface></typefaces><styles><style name=\"S\"><hei"));
    EXPECT_TRUE(log.Contains("at byte"));
    ASSERT_EQ(engine.GetFamilies().size(), 1u);
    EXPECT_NE(engine.GetFamilies()[0].faces[0], nullptr);
    EXPECT_EQ(engine.GetFontStyles().size(), 1u);
}

TEST_F(FontStyleFile, TheShippedFileHasEveryStyleCallersAskFor)
{
    TextEngine& engine = TextEngine::Instance();
    LoadFontStyleFile(engine);
    ASSERT_TRUE(engine.IsInitialized());
    for (const char* name : {"Small", "Minimum", "Regular", "Medium", "MediumLarge", "Large",
                             "Heading1", "Heading2", "ScaleBar", "ControllerLabel", "VRPromt"})
    {
        const auto& styles = engine.GetFontStyles();
        EXPECT_TRUE(std::any_of(styles.begin(), styles.end(),
                                [&](const FontStyle& s) { return s.name == name && s.height > 0; }))
            << name;
    }
    for (const auto& family : engine.GetFamilies())
        EXPECT_NE(family.faces[0], nullptr);
}
