#include "GuiGLSupport.h"

#include "guiactors/GuiActors.h"
#include "qeframework/qegui/Button.h"
#include "qeframework/qegui/DoubleSlider.h"
#include "qeframework/qegui/Draggable.h"
#include "qeframework/qegui/Histogram.h"
#include "qeframework/qegui/Label.h"
#include "qeframework/qegui/MultiSlider.h"
#include "qeframework/qegui/RadioButton.h"
#include "qeframework/qegui/ScrollWindow.h"
#include "qeframework/qegui/Slider.h"
#include "qeframework/qegui/Timeline.h"
#include "qeframework/qegui/TriangleMesh.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>

using VeTest::GuiGLFixture;
using VeTest::RGBA8;

namespace
{
class GuiDocuments : public GuiGLFixture
{
protected:
    void SetUp() override
    {
        GuiGLFixture::SetUp();
        if (IsSkipped())
            return;
        Qe::FileSystem::AddResourcesSearchPath(m_dir.Path());
        std::filesystem::create_directories(m_dir.Path() / "TestMenus");
    }
    void TearDown() override
    {
        GUILoader::Instance().SetGuiFolder("Menus/");
        GuiGLFixture::TearDown();
    }
    // Writes a document into the test folder "TestMenus/" and loads it from there.
    std::unique_ptr<GuiElement> Load(const std::string& name, const std::string& xml)
    {
        std::ofstream(m_dir.Path() / "TestMenus" / name) << xml;
        GUILoader::Instance().SetGuiFolder("TestMenus/");
        return std::unique_ptr<GuiElement>(GUILoader::Instance().LoadDOC(name));
    }
    VeTest::TempDir m_dir;
};

template <typename T> T* Find(GuiElement& root, const char* name)
{
    return dynamic_cast<T*>(root.FindChild(name));
}
} // namespace

TEST_F(GuiDocuments, ClassesAndTheirAttributesBecomeWidgets)
{
    auto root = Load("classes.xml", R"(<gui><body name="root">
  <element name="s" class="Static"><proxy shader="GuiColor" color="10,20,30,40" uv0="1,2" uvt="3,4" radius="0.5" /></element>
  <element name="b" class="Button" action="go" argument="now"><proxy shader="GuiButton"/></element>
  <element name="c" class="CheckBox" checked="yes"><proxy shader="GuiButton"/></element>
  <element name="c2" class="CheckBox" checked="no"><proxy shader="GuiButton"/></element>
  <element name="d" class="Draggable" action="drag" argument="ignored"><proxy shader="GuiColor"/></element>
  <element name="h" class="Histogram"><proxy shader="GuiHistogram"/></element>
  <element name="l" class="Label" font="Large" align0="TOP" align1="HCENTER" text="Hi"><proxy shader="GuiColor"/></element>
  <element name="l2" class="Label" text="x"/>
  <element name="sl" class="Slider" min="2" max="8"><proxy shader="GuiSlider"/></element>
  <element name="ss" class="ScrubbingSlider" min="0" max="1" increment="0.5"><proxy shader="GuiSlider"/></element>
  <element name="ds" class="DoubleSlider" min="0" max="10" maxDecrement="3"><proxy shader="GuiDoubleSlider"/></element>
  <element name="ms" class="MultiScrubbingSlider" min="0" max="10"><proxy shader="GuiSlider"/></element>
  <element name="sb" class="SeekBar" action="seek"><proxy shader="GuiSlider"/></element>
  <element name="sw" class="ScrollWindowNoDrag" internalLengthPt="300" direction="horizontal"><proxy shader="GuiScrollWindow"/></element>
  <element name="r" class="RadioButton" action="pick" actor="SlidingButton"><proxy shader="GuiColor"/></element>
  <element name="t" class="Timeline" seconds="60"><position width.abs="2" left.abs="0"/><proxy shader="Sprite"/></element>
  <element name="tm" class="TriangleMesh"><proxy shader="GuiColor"/></element>
  <element name="p" class="Static"><position bottom.pt="12" left.rel="10" constAspect.="2" junk="4"/></element>
</body></gui>)");
    ASSERT_NE(root, nullptr);
    // The root fills its area: four zero rules at the end.
    ASSERT_EQ(root->GetLayoutRules().size(), 4u);
    auto* s = root->FindChild("s");
    ASSERT_NE(s->GetRenderProxy().GetMaterial(), nullptr);
    EXPECT_NEAR(s->GetRenderProxy().GetColor().a, 40.0f / 255.0f, 1e-6);
    EXPECT_EQ(s->GetRenderProxy().m_uvOffset, glm::vec2(1, 2));
    EXPECT_EQ(s->GetRenderProxy().m_uvScale, glm::vec2(3, 4));
    EXPECT_EQ(s->GetRenderProxy().m_radius, 0.5f);
    auto* b = Find<Button>(*root, "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetAction(), "go");
    EXPECT_EQ(b->GetArgument(), "now");
    EXPECT_TRUE(Find<CheckBox>(*root, "c")->IsChecked());
    EXPECT_FALSE(Find<CheckBox>(*root, "c2")->IsChecked());
    EXPECT_EQ(Find<Draggable>(*root, "d")->GetArgument(), "");
    EXPECT_NE(Find<Histogram>(*root, "h"), nullptr);
    auto* l = Find<Label>(*root, "l");
    EXPECT_EQ(l->GetText(), "Hi");
    EXPECT_EQ(l->GetFontStyle(), TextEngine::Instance().GetFontStyle("Large"));
    EXPECT_EQ(l->GetAlignment(), 1 + 32);
    EXPECT_EQ(l->GetRenderProxy().GetMaterial(), nullptr); // a label ignores its proxy
    EXPECT_EQ(Find<Label>(*root, "l2")->GetAlignment(), 18);
    auto* sl = Find<Slider>(*root, "sl");
    EXPECT_EQ(sl->GetMin(), 2.0f);
    EXPECT_EQ(sl->GetMax(), 8.0f);
    EXPECT_NE(Find<ScrubbingSlider>(*root, "ss"), nullptr);
    auto* ds = Find<DoubleSlider>(*root, "ds");
    EXPECT_EQ(ds->GetMaxDecrement(), 3.0f);
    EXPECT_EQ(ds->GetMinIncrement(), -1.0f);
    EXPECT_EQ(ds->GetMinDecrement(), -1.0f);
    EXPECT_EQ(ds->GetMaxIncrement(), -1.0f);
    EXPECT_NE(Find<MultiScrubbingSlider>(*root, "ms"), nullptr);
    auto* sb = Find<SeekBar>(*root, "sb");
    EXPECT_EQ(sb->GetMax(), 1.0f);
    auto* sw = Find<ScrollWindowNoDrag>(*root, "sw");
    EXPECT_EQ(sw->GetContentLength(), 300.0f);
    EXPECT_FALSE(sw->IsVertical());
    auto* r = Find<RadioButton>(*root, "r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(typeid(*r->GetActor()), typeid(GuiActor)); // a radio group ignores "actor"
    auto* t = Find<Timeline>(*root, "t");
    EXPECT_EQ(t->GetDuration(), 60000);
    EXPECT_EQ(t->GetBaseWidth(), 2.0f);
    auto* tm = Find<TriangleMesh>(*root, "tm");
    EXPECT_EQ(tm->GetRenderProxy().GetMaterial(), nullptr);
    const auto& rules = root->FindChild("p")->GetLayoutRules();
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].kind, LayoutRule::Bottom);
    EXPECT_EQ(rules[0].unit, LayoutRule::Pt);
    EXPECT_EQ(rules[0].value, 12.0f);
    EXPECT_EQ(rules[2].kind, LayoutRule::ConstAspect);
    EXPECT_EQ(rules[3].kind, LayoutRule::Other);
    // Loading twice gives two independent trees.
    std::unique_ptr<GuiElement> again(GUILoader::Instance().LoadDOC("classes.xml"));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->FindChild("b"), root->FindChild("b"));
}

TEST_F(GuiDocuments, BadInputIsReportedAndTheRestLoads)
{
    VeTest::LogCapture log;
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "<element name=\"n" + std::to_string(i) + "\">";
    for (int i = 0; i < 200; ++i)
        deep += "</element>";
    auto root = Load("bad.xml", R"(<gui><body name="root">
  <element name="odd" class="Gizmo"><proxy shader="GuiColor"/></element>
  <element name="three" class="Static"><proxy shader="GuiColor" color="1,2,3"/></element>
  <element name="dollar" class="Static"><proxy shader="GuiColor" color="$NoSuchColour"/></element>
  <element name="uv" class="Static"><proxy shader="GuiColor" uv0="1,2,3" uvt="7"/></element>
  <element name="actor" class="Button" actor="NoSuchActor"><proxy shader="GuiButton"/></element>
  <element name="huge" class="Slider" min="1e999" max="nan"><proxy shader="GuiSlider"/>
    <position left.abs="inf" width.abs="1"/></element>
  <element name="long" class="Timeline" seconds="1e12"/>
  <element name="noshader" class="Static"><proxy/></element>
  <element name="deep">)" + deep + R"(</element>
  <element name="last" class="Static"/>
</body></gui>)");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(log.Contains("bad.xml, element \"odd\": unknown class \"Gizmo\""));
    EXPECT_EQ(root->FindChild("odd")->GetRenderProxy().GetMaterial(), nullptr);
    EXPECT_EQ(root->FindChild("three")->GetRenderProxy().GetColor(), glm::vec4(1)); // unset
    EXPECT_TRUE(log.Contains("Unknown color variable NoSuchColour found while parsing GUI XML."));
    EXPECT_EQ(root->FindChild("dollar")->GetRenderProxy().GetColor(), glm::vec4(1));
    EXPECT_EQ(root->FindChild("uv")->GetRenderProxy().m_uvOffset, glm::vec2(0));
    EXPECT_EQ(root->FindChild("uv")->GetRenderProxy().m_uvScale, glm::vec2(1));
    EXPECT_TRUE(log.Contains("unknown actor \"NoSuchActor\""));
    EXPECT_TRUE(log.Contains("min=\"1e999\" is no finite number"));
    EXPECT_TRUE(log.Contains("position left.abs=\"inf\" is no finite number"));
    EXPECT_EQ(Find<Slider>(*root, "huge")->GetMin(), 0.0f);
    EXPECT_TRUE(log.Contains("seconds=\"1e12\" is out of range"));
    EXPECT_TRUE(log.Contains("tick marks; one every"));
    EXPECT_LE(root->FindChild("long")->GetChildCount(), size_t(Timeline::kMaxTicks));
    EXPECT_TRUE(log.Contains("proxy without a shader"));
    EXPECT_TRUE(log.Contains("nested deeper than 64"));
    EXPECT_NE(root->FindChild("n50"), nullptr);
    EXPECT_EQ(root->FindChild("n70"), nullptr);
    EXPECT_NE(root->FindChild("last"), nullptr);
    root->Layout(VeTest::TestViewport(), 0.016f, true);
    root->Draw(Projection(), true);
}

TEST_F(GuiDocuments, MissingDocumentsAndBodiesGiveNothing)
{
    VeTest::LogCapture log;
    EXPECT_EQ(Load("nobody.xml", "<gui><head/></gui>"), nullptr);
    EXPECT_TRUE(log.Contains("No root node in document!"));
    EXPECT_TRUE(log.Contains("File:"));
    EXPECT_EQ(GUILoader::Instance().LoadDOC("absent.xml"), nullptr);
    EXPECT_TRUE(log.Contains("Missing file: absent.xml"));
    EXPECT_TRUE(log.Contains("GUILoader::LoadDOC Reading GUI xml file: absent.xml"));
}

TEST_F(GuiDocuments, ColourVariables)
{
    std::ofstream(m_dir.Path() / "TestMenus" / "_ColorVariables.xml") << R"(<c>
  <first name="Lead" value="255, 0, 0, 255"/>
  <other name="Skipped" value="1,2,3,4"/>
  <color name="Half" value=" 127.5 ,0,  255 , 51 "/>
  <color name="Half" value="0,0,0,255"/>
  <color name="Short" value="1,2,3"/>
  <color name="Word" value="a,b,c,d"/>
</c>)";
    VeTest::LogCapture log;
    GUILoader& loader = GUILoader::Instance();
    loader.SetGuiFolder("TestMenus/");
    EXPECT_EQ(loader.GetColorVariable("Lead"), glm::vec4(1, 0, 0, 1));
    EXPECT_FALSE(loader.HasColorVariable("Skipped"));
    EXPECT_EQ(loader.GetColorVariable("Half"), glm::vec4(0, 0, 0, 1)); // the later one
    EXPECT_TRUE(log.Contains("\"Short\" has the value \"1,2,3\""));
    EXPECT_FALSE(loader.HasColorVariable("Word"));
    log.Clear();
    EXPECT_EQ(loader.GetColorVariable("Nope"), glm::vec4(0));
    EXPECT_TRUE(log.Contains("Unknown color variable Nope requested."));
    // The shipped file has the theme colours the callers ask for.
    loader.SetGuiFolder("Menus/");
    for (const char* name : {"AccentSolid", "AccentDark", "AccentBrightSolid", "Button",
                             "Transparent", "White", "InactiveLightGray"})
        EXPECT_TRUE(loader.HasColorVariable(name)) << name;
    EXPECT_EQ(loader.GetColorVariable("Transparent"), glm::vec4(0));

    // A folder's variables replace the previous folder's, also where documents name them.
    std::ofstream(m_dir.Path() / "TestMenus" / "_ColorVariables.xml")
        << R"(<c><color name="Other" value="1,2,3,4"/></c>)";
    log.Clear();
    auto root = Load("stale.xml", R"(<gui><body name="root">
  <element name="s" class="Static"><proxy shader="GuiColor" color="$Lead"/></element>
</body></gui>)");
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(loader.HasColorVariable("Lead"));
    EXPECT_TRUE(log.Contains("Unknown color variable Lead found")) << log.Text();
}

TEST_F(GuiDocuments, TheShippedDocumentsLoadWithTheNamesCallersUse)
{
    struct Doc
    {
        const char* file;
        std::vector<const char*> names;
    };
    const Doc docs[] = {
        {"CheckBoxTemplate.xml", {"CheckBox", "CheckBoxLabel"}},
        {"SliderTemplate.xml", {"ScrubbingSlider", "Title", "SliderValue"}},
        {"HUDTemplate.xml",
         {"MicOffIcon", "GrabToMove", "RecordingPanel", "Timestamp", "VoiceControl", "MicDevice",
          "bar1", "bar5", "HudTextPanel", "HudText", "ProgressBar", "ProgressBarOverlay",
          "ProgressValue"}},
        {"TabletMenu.xml",
         {"HistogramTab", "ColocalizationTab", "WhiteboardTab", "HistogramTabLabel",
          "HistogramContent", "ColocalizationContent", "WhiteboardContent", "AverageIntenText_3",
          "PorosityText", "coloc_1_radio_button", "coloc_2_radio_button", "coloc_result_1",
          "coloc_result_2", "Whiteboard"}},
        {"Teleprompter.xml", {"ScrollingList", "TeleprompterText"}},
        {"VRSelector.xml",
         {"Promt", "vr_enable", "vr_oculus", "vr_vive", "vr_anaglyph", "catalogue", "split_eye",
          "split_hover", "fullscreen", "fullscreen_hover", "muteButton2D", "mic_hover"}},
    };
    RegisterGuiActors();
    VeTest::LogCapture log;
    for (const Doc& doc : docs)
    {
        std::unique_ptr<GuiElement> root(GUILoader::Instance().LoadDOC(doc.file));
        ASSERT_NE(root, nullptr) << doc.file;
        for (const char* name : doc.names)
            EXPECT_NE(root->FindChild(name), nullptr) << doc.file << ": " << name;
        LayoutAndDraw(*root);
    }
    EXPECT_NE(dynamic_cast<Histogram*>(
                  std::unique_ptr<GuiElement>(GUILoader::Instance().LoadDOC("TabletMenu.xml"))
                      ->FindChild("HistogramContent")),
              nullptr);
    // Every shader of the documents compiled and no colour variable or actor was unknown.
    EXPECT_FALSE(log.Contains("E: ")) << log.Text();
    EXPECT_FALSE(log.Contains("W: ")) << log.Text();
}

// A document's proxies name their shader programs by a base name: each shipped document
// loads with every such program read and compiled.
TEST_F(GuiDocuments, EveryShaderThatAShippedDocumentNamesCompiles)
{
    RegisterGuiActors();
    int documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VE_PROJECT_DIR / "data" / "Menus"))
    {
        const std::string file = entry.path().filename().string();
        if (entry.path().extension() != ".xml" || file.front() == '_')
            continue;
        VeTest::LogCapture log;
        std::unique_ptr<GuiElement> root(GUILoader::Instance().LoadDOC(file));
        EXPECT_FALSE(log.Contains("Shader source")) << file << ":\n" << log.Text();
        EXPECT_FALSE(log.Contains("failed to compile")) << file << ":\n" << log.Text();
        EXPECT_FALSE(log.Contains("Error linking program")) << file << ":\n" << log.Text();
        ++documents;
    }
    EXPECT_GT(documents, 20);
}
