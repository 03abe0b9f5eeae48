#include "SchemeTestUtil.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <json/json.h>

using Render = RenderSchemes::Render;

namespace
{
// Four renders sharing the uniform u_a; render 0 has options A and B.
const char* k_fourRenders = R"(<schemes>
    <global_option name="ROI" defines="ROI" />
    <render name="Zero" fshader="F" vshader="V">
      <parameter type="float" name="A" uniform="u_a" min="0" max="9" default="1" />
      <parameter type="float" name="Z" uniform="u_z" min="0" max="9" default="1" />
      <option name="A" defines="A" /><option name="B" defines="B" />
    </render>
    <render name="One" fshader="F" vshader="V">
      <parameter type="float" name="A" uniform="u_a" min="0" max="9" default="2" />
      <option name="A" defines="A" />
    </render>
    <render name="Two" fshader="F" vshader="V">
      <parameter type="float" name="A" uniform="u_a" min="0" max="9" default="3" />
      <parameter type="float" name="T" uniform="u_t" min="0" max="9" default="3" />
    </render>
    <render name="Slice" fshader="F" vshader="V" />
  </schemes>)";

class RenderSchemesTest : public testing::Test
{
protected:
    void SetUp() override { SchemeTest::InstallCatalogue(k_fourRenders); }
    void TearDown() override { SchemeTest::InstallCatalogue("<none/>"); }

    static void AddFakePalettes(const std::vector<std::string>& ids)
    {
        for (size_t i = 0; i < ids.size(); ++i)
        {
            RenderSchemes::GetPalettes()[ids[i]] = nullptr;
            RenderSchemes::GetOldPalettes()[int(i)] = ids[i];
        }
    }
};
} // namespace

TEST_F(RenderSchemesTest, RenderSteppingWraps)
{
    RenderSchemes schemes;
    EXPECT_EQ(schemes.GetRenderCount(), 4);
    EXPECT_EQ(schemes.GetCurrentRenderID(), 0);
    EXPECT_EQ(schemes.GetSliceRender()->GetName(), "Slice");
    schemes.DecreaseCurrentRender();
    EXPECT_EQ(schemes.GetCurrentRenderID(), 3);
    schemes.IncreaseCurrentRender();
    EXPECT_EQ(schemes.GetCurrentRenderID(), 0);
    schemes.SetCurrentRenderID(3);
    schemes.IncreaseCurrentRender();
    EXPECT_EQ(schemes.GetCurrentRenderID(), 0);
    // Indices without a render are answered with null and refused with a warning.
    EXPECT_EQ(schemes.GetRender(4), nullptr);
    EXPECT_EQ(schemes.GetRender(-1), nullptr);
    VeTest::LogCapture log;
    schemes.ActivateRender(9, false);
    EXPECT_EQ(schemes.GetCurrentRenderID(), 0);
    EXPECT_TRUE(log.Contains("W: RenderSchemes: there is no render 9 (of 4)"));
}

TEST_F(RenderSchemesTest, FewerThanFourRendersHaveNoSliceRender)
{
    SchemeTest::InstallCatalogue(R"(<s><render name="Only" fshader="F" vshader="V" /></s>)");
    RenderSchemes schemes;
    EXPECT_EQ(schemes.GetSliceRender(), nullptr);
    SchemeTest::InstallCatalogue("<none/>");
    RenderSchemes none;
    EXPECT_EQ(none.GetCurrentRender(), nullptr);
    none.IncreaseCurrentRender();
    none.ApplyCurrentRender();
    EXPECT_EQ(none.GetRenderCount(), 0);
}

TEST_F(RenderSchemesTest, ActivatingCarriesSlidersAndOptionsOver)
{
    RenderSchemes schemes;
    schemes.GetRender(0)->FindFloatSlider("A")->value = 7.0f;
    schemes.GetRender(0)->EnableOption("A", true, true);
    schemes.GetRender(0)->EnableOption("B", true, true);
    schemes.ActivateRender(1, false);
    EXPECT_EQ(schemes.GetCurrentRenderID(), 1);
    EXPECT_FLOAT_EQ(schemes.GetRender(1)->FindFloatSlider("A")->value, 7.0f);
    EXPECT_TRUE(schemes.GetRender(1)->IsOptionEnabled("A"));
    EXPECT_FALSE(schemes.GetRender(1)->IsOptionEnabled("B")); // render 1 has no B
    // Plain activation carries nothing.
    schemes.GetRender(1)->FindFloatSlider("A")->value = 5.0f;
    schemes.ActivateRender(2, true);
    EXPECT_FLOAT_EQ(schemes.GetRender(2)->FindFloatSlider("A")->value, 3.0f);
}

TEST_F(RenderSchemesTest, JsonRoundTripAndActiveRender)
{
    RenderSchemes schemes;
    schemes.GetRender(0)->FindFloatSlider("Z")->value = 4.5f;
    schemes.GetRender(0)->EnableOption("B", true, true);
    schemes.GetRender(0)->EnableOption("ROI", true, true);
    const Json::Value document = schemes.Serialize();
    EXPECT_EQ(document["ActiveRenderer"].asString(), "Zero");
    EXPECT_EQ(document["Renders"]["Zero"]["EnabledOptions"][0].asString(), "B");
    EXPECT_EQ(document["Renders"]["Zero"]["EnabledOptions"][1].asString(), "ROI");
    EXPECT_EQ(document["Palette"].asString(), "");

    RenderSchemes other;
    other.Deserialize(Json::Value(Json::writeString(Json::StreamWriterBuilder(), document)));
    EXPECT_FLOAT_EQ(other.GetRender(0)->FindFloatSlider("Z")->value, 4.5f);
    EXPECT_EQ(SchemeTest::EnabledOptions(*other.GetRender(0)),
              (std::vector<std::string>{"B", "ROI"}));
    EXPECT_EQ(other.Serialize(), document);

    // Naming render 2 while render 0 is current: render 2 takes render 0's values of the
    // uniforms both have, even over the document's own.
    Json::Value toTwo = document;
    toTwo["ActiveRenderer"] = "Two";
    toTwo["Renders"]["Two"]["Sliders"]["u_a"] = "8";
    toTwo["Renders"]["Two"]["Sliders"]["u_t"] = "6";
    other.Deserialize(toTwo);
    EXPECT_EQ(other.GetCurrentRenderID(), 2);
    EXPECT_FLOAT_EQ(other.GetRender(2)->FindFloatSlider("A")->value, 1.0f);
    EXPECT_FLOAT_EQ(other.GetRender(2)->FindFloatSlider("T")->value, 6.0f);
    // A missing or unknown active render selects render 0.
    Json::Value unknown;
    unknown["ActiveRenderer"] = "Nobody";
    other.Deserialize(unknown);
    EXPECT_EQ(other.GetCurrentRenderID(), 0);
}

// Documents from hosts and peers: damage is reported by name and the rest applied.
TEST_F(RenderSchemesTest, HostileDocuments)
{
    RenderSchemes schemes;
    VeTest::LogCapture log;
    schemes.Deserialize(Json::Value("{not json"));
    schemes.Deserialize(Json::Value(Json::arrayValue));
    EXPECT_TRUE(log.Contains("the render settings are no JSON:"));
    EXPECT_TRUE(log.Contains("the render settings are no JSON object"));

    Json::Value bad;
    bad["ActiveRenderer"] = Json::Value(Json::objectValue);
    bad["Palette"] = Json::Value(Json::arrayValue);
    bad["Extra"] = 1;
    bad["Renders"]["Zero"]["Sliders"]["u_z"] = "2";
    bad["Renders"]["Zero"]["EnabledOptions"] = "A";
    bad["Renders"]["One"] = 5;
    bad["Renders"]["Slice"]["EnabledOptions"].append("NoSuchOption");
    bad["Renders"]["Ghost"] = Json::Value(Json::objectValue);
    Json::Value huge(Json::arrayValue);
    for (int i = 0; i < 100000; ++i)
        huge.append("A");
    bad["Renders"]["Two"]["EnabledOptions"] = huge;
    bad["Renders"]["Two"]["Sliders"] = Json::Value(Json::arrayValue);
    schemes.GetRender(0)->EnableOption("A", true, true);
    schemes.Deserialize(bad);
    EXPECT_FLOAT_EQ(schemes.GetRender(0)->FindFloatSlider("Z")->value, 2.0f);
    EXPECT_TRUE(schemes.GetRender(0)->IsOptionEnabled("A"));
    for (const char* report :
         {"unknown key \"Extra\" ignored", "\"Palette\" is neither text nor a number",
          "\"EnabledOptions\" of render \"Zero\" is no list", "render \"One\" is no object",
          "unknown render \"Ghost\" ignored",
          "\"EnabledOptions\" of render \"Two\" has 100000 entries",
          "the sliders of render \"Two\" are no object", "\"ActiveRenderer\" is no text",
          "render \"Slice\" has no variant of the enabled options given"})
        EXPECT_TRUE(log.Contains(report)) << report;
}

TEST_F(RenderSchemesTest, PaletteSelection)
{
    AddFakePalettes({"b", "a", "c"});
    RenderSchemes::GetOldPalettes()[3] = "a";
    RenderSchemes schemes;
    // Nothing current: stepping changes nothing, the lookup adds nothing.
    schemes.NextPalette();
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "");
    EXPECT_EQ(schemes.GetCurrentPalette(), nullptr);
    EXPECT_FALSE(schemes.HasPalette(""));

    schemes.SetCurrentPalette(2);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "c");
    schemes.NextPalette(); // key order a, b, c: after the last comes the first
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "a");
    schemes.PreviousePalette();
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "c");
    EXPECT_EQ(schemes.GetCurrentPaletteIDint(), 2);
    schemes.SetCurrentPalette(0);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "b");
    schemes.SetCurrentPalette(std::string("a"));
    EXPECT_EQ(schemes.GetCurrentPaletteIDint(), 1); // numbers 1 and 3 hold "a": the smaller
    for (int ignored : {-1, 20})
    {
        schemes.SetCurrentPalette(ignored);
        EXPECT_EQ(schemes.GetCurrentPaletteID(), "a");
    }
    schemes.SetCurrentPalette(std::string("unknown"));
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "unknown");
    EXPECT_FALSE(schemes.HasPalette("unknown"));
    EXPECT_FALSE(schemes.GetRaster().Valid());
    EXPECT_EQ(schemes.GetCurrentPaletteIDint(), 0);
    schemes.NextPalette();
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "unknown");

    // By JSON: a number or a short numeric text is an old palette number.
    Json::Value byNumber;
    byNumber["Palette"] = 2;
    schemes.Deserialize(byNumber);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "c");
    byNumber["Palette"] = "0";
    schemes.Deserialize(byNumber);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "b");
    VeTest::LogCapture log;
    byNumber["Palette"] = "zz";
    schemes.Deserialize(byNumber);
    byNumber["Palette"] = 99;
    schemes.Deserialize(byNumber);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "b");
    EXPECT_TRUE(log.Contains("palette \"zz\" is neither an id nor a number"));
    EXPECT_TRUE(log.Contains("there is no palette number 99"));
}

TEST_F(RenderSchemesTest, OneSteppablePalette)
{
    AddFakePalettes({"only"});
    RenderSchemes schemes;
    schemes.SetCurrentPalette(0);
    schemes.NextPalette();
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "only");
    schemes.PreviousePalette();
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "only");
}
