#include "SchemeTestUtil.h"
#include "support/LogCapture.h"

#include <cmath>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <json/json.h>

using SchemeTest::EnabledOptions;
using SchemeTest::ParseOne;
using Render = RenderSchemes::Render;
using Names = std::vector<std::string>;

namespace
{
std::string OneRender(const std::string& body, const std::string& globals = "")
{
    return "<schemes>" + globals +
           "<render name=\"R\" fshader=\"F\" vshader=\"V\"><defaultDefines list=\"-base\" />" +
           body + "</render></schemes>";
}

std::vector<Names> VariantOptions(const Render& render)
{
    std::vector<Names> all;
    for (const Render::Variant& v : render.GetVariants())
    {
        Names names;
        for (const auto& [name, option] : v.options)
            names.push_back(name);
        all.push_back(names);
    }
    return all;
}
} // namespace

TEST(RenderVariants, AGlobalOptionWithTwoRendersGivesFourVariantsEach)
{
    const std::string xml = R"(<schemes>
        <global_option name="G" defines="dG" />
        <render name="One" fshader="F1" vshader="V"><defaultDefines list="-a" />
          <option name="A" defines="dA" /></render>
        <render name="Two" fshader="F2" vshader="V"><option name="B" defines="dB" /></render>
      </schemes>)";
    Ve::Result<SchemeFile::Document> document = SchemeFile::Parse(xml);
    ASSERT_TRUE(document);
    std::vector<std::string> files;
    const auto record = [&](const std::string&, const std::string& vs, const std::string& fs)
    {
        files.push_back(vs + " " + fs);
        return std::shared_ptr<Qe::Shader>();
    };
    for (Render& render : document->renders)
        render.BuildVariants(document->globalOptions, record);
    EXPECT_EQ(
        files,
        (Names{"shaders/DVR/V.vs shaders/DVR/F1-a.fs", "shaders/DVR/V.vs shaders/DVR/F1-a-dA.fs",
               "shaders/DVR/V.vs shaders/DVR/F1-a-dG.fs",
               "shaders/DVR/V.vs shaders/DVR/F1-a-dG-dA.fs", "shaders/DVR/V.vs shaders/DVR/F2.fs",
               "shaders/DVR/V.vs shaders/DVR/F2-dB.fs", "shaders/DVR/V.vs shaders/DVR/F2-dG.fs",
               "shaders/DVR/V.vs shaders/DVR/F2-dG-dB.fs"}));
    // The global option takes bit 1 of the variant index; it is not one of the render's own.
    EXPECT_EQ(VariantOptions(document->renders[0]),
              (std::vector<Names>{{}, {"A"}, {"G"}, {"A", "G"}}));
    EXPECT_EQ(document->renders[0].GetOptions().size(), 1u);
}

// The option model: which variants the rules leave, and how EnableOption walks them.
TEST(RenderVariants, RulesAndEnableOption)
{
    struct Case
    {
        const char* what;
        const char* body;
        std::vector<Names> variants;
        Names start; // enabled before
        const char* name;
        bool enable;
        bool applyRules;
        Names expected; // enabled after
    };
    const char* ab = R"(<option name="A" defines="A" /><option name="B" defines="B" />)";
    const char* abRule =
        R"(<option name="A" defines="A" /><option name="B" defines="B" />
           <option_rule condition="A"><inactive name="B" /></option_rule>)";
    const char* abDefines =
        R"(<option name="A" defines="dA" /><option name="B" defines="B" />
           <option_rule condition="dA"><inactive name="B" /></option_rule>)";
    const char* abActive =
        R"(<option name="A" defines="A" /><option name="B" defines="B" />
           <option_rule condition="A"><active name="B" /></option_rule>)";
    const std::vector<Case> cases = {
        {"no rules", ab, {{}, {"A"}, {"B"}, {"A", "B"}}, {"B"}, "A", true, true, {"A", "B"}},
        {"disable", ab, {{}, {"A"}, {"B"}, {"A", "B"}}, {"A", "B"}, "B", false, true, {"A"}},
        {"rule switches B off first", abRule, {{}, {"A"}, {"B"}}, {"B"}, "A", true, true, {"A"}},
        {"rules not applied", abRule, {{}, {"A"}, {"B"}}, {"B"}, "A", true, false, {"B"}},
        {"rule keyed by defines is not found by name",
         abDefines,
         {{}, {"A"}, {"B"}},
         {"B"},
         "A",
         true,
         true,
         {"B"}},
        {"a required partner",
         abActive,
         {{}, {"B"}, {"A", "B"}},
         {"B"},
         "A",
         true,
         true,
         {"A", "B"}},
        {"unknown name enabled", ab, {{}, {"A"}, {"B"}, {"A", "B"}}, {"A"}, "X", true, true, {"A"}},
        {"empty name enabled", ab, {{}, {"A"}, {"B"}, {"A", "B"}}, {"A"}, "", true, true, {"A"}},
        {"unknown name disabled",
         ab,
         {{}, {"A"}, {"B"}, {"A", "B"}},
         {"A"},
         "X",
         false,
         true,
         {"A"}},
        {"already on", ab, {{}, {"A"}, {"B"}, {"A", "B"}}, {"A"}, "A", true, true, {"A"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Render render = ParseOne(OneRender(c.body));
        EXPECT_EQ(VariantOptions(render), c.variants);
        for (const std::string& name : c.start)
            render.EnableOption(name, true, false);
        ASSERT_EQ(EnabledOptions(render), c.start);
        render.EnableOption(c.name, c.enable, c.applyRules);
        EXPECT_EQ(EnabledOptions(render), c.expected);
    }
}

TEST(RenderVariants, SetActiveVariantRefusesIndicesWithoutAVariant)
{
    Render render = ParseOne(OneRender(R"(<option name="A" defines="A" />)"));
    VeTest::LogCapture log;
    render.SetActiveVariant(1);
    EXPECT_EQ(render.GetActiveVariant(), 1);
    for (int bad : {2, -1})
    {
        render.SetActiveVariant(bad);
        EXPECT_EQ(render.GetActiveVariant(), 1);
    }
    EXPECT_TRUE(log.Contains("W: Attempt to set active variant to 2 ignored; only 2 variants exist "
                             "for current shader."));
    // A render without variants has no options to switch and no program.
    Render empty;
    empty.EnableOption("A", true, true);
    EXPECT_FALSE(empty.IsOptionEnabled("A"));
    EXPECT_EQ(empty.GetShader(), nullptr);
}

TEST(RenderSliders, NativeValues)
{
    struct Case
    {
        bool logScale, unit;
        float value, min, max, expected;
    };
    const float e4 = std::exp(-4.0f);
    const std::vector<Case> cases = {
        {false, false, 0.3f, 0.0f, 1.0f, 0.3f},
        {true, false, std::log(2.0f), -4.0f, 4.0f, 2.0f},
        {true, true, -4.0f, -4.0f, 0.0f, 0.0f}, // at its minimum: 0
        {true, true, 0.0f, -4.0f, 0.0f, 1.0f},
        {true, true, std::log(0.5f * (1 - e4) + e4), -4.0f, 0.0f, 0.5f},
        // Above the maximum the value is capped at exp(max), not at 1.
        {true, true, 3.0f, -4.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Render::FloatSlider s;
        s.logScale = c.logScale;
        s.unit = c.unit;
        s.value = c.value;
        s.min = c.min;
        s.max = c.max;
        EXPECT_NEAR(s.GetNativeValue(), c.expected, 1e-5f) << c.value;
    }
    Render::Vec2Slider v;
    v.logScale = true;
    v.value = glm::vec2(0.0f, std::log(3.0f));
    EXPECT_NEAR(v.GetNativeValue().y, 3.0f, 1e-5f);
}

TEST(SchemeFileParsing, TypesDefaultsAndLogScale)
{
    Render render = ParseOne(OneRender(R"(
        <parameter type="Float" name="Ignored" uniform="u_a" min="0" max="1" default="0" />
        <parameter type="float" name="Unit" uniform="u_b" logScale="true" unit="yes" min="0" max="2" default="1" />
        <parameter type="float" name="Log" uniform="u_c" logScale="T" min="-4" max="4" default="2" />
        <parameter type="vec3" name="Plain" uniform="u_d" double="1" multiChannel="Y" min="0" max="10" default="1 2 3" />)"));
    ASSERT_EQ(render.GetFloatVect()->size(), 2u);
    EXPECT_FLOAT_EQ(render.FindFloatSlider("Unit")->value, std::log(2.0f));
    EXPECT_FLOAT_EQ(render.FindFloatSlider("Log")->value, std::log(2.0f));
    EXPECT_EQ(render.FindFloatSlider("Ignored"), nullptr);
    const Render::Vec3Slider* plain = render.FindVec3Slider("Plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->value, glm::vec3(1, 2, 3));
    EXPECT_EQ(plain->max, glm::vec3(10)); // one number stands for every component
    EXPECT_TRUE(plain->isDouble && plain->multiChannel && !plain->logScale);
}

// Damaged scheme files are reported with the name and the valid rest is kept.
TEST(SchemeFileParsing, BadInputIsReportedAndLeftOut)
{
    VeTest::LogCapture log;
    const std::string xml = R"(<schemes>
        <global_option name="CUT" defines="CUT" />
        <render name="R" fshader="F" vshader="V">
          <parameter type="float" name="Wide" uniform="u_w" min="0" max="1" default="7" />
          <parameter type="float" name="Wide" uniform="u_x" min="0" max="1" default="0" />
          <parameter type="vec4" name="Short" uniform="u_s" min="0 0" max="1" default="x" />
          <option name="A" defines="A" />
          <option name="A" defines="A2" />
          <option name="CUT" defines="C" />
          <option name="Path" defines="../x" />
          <option_rule condition="A"><inactive name="Nobody" /><inactive name="CUT" /></option_rule>
          <option_rule condition="Ghost"><inactive name="A" /></option_rule>
        </render>
        <render name="R" fshader="G" vshader="V" />
        <render name="Escape" fshader="../../etc" vshader="V" />
      </schemes>)";
    SchemeFile::Document document = SchemeTest::Parse(xml);
    ASSERT_EQ(document.renders.size(), 1u);
    Render& render = document.renders[0];
    EXPECT_FLOAT_EQ(render.FindFloatSlider("Wide")->value, 1.0f);
    EXPECT_EQ(render.GetFloatVect()->size(), 1u);
    EXPECT_EQ(render.GetOptions().size(), 1u);
    EXPECT_EQ(render.GetRules().count("Ghost"), 0u);
    EXPECT_EQ(render.GetRules().at("A").deactivated, Names{"CUT"});
    for (const char* report :
         {"render \"R\" slider \"Wide\": the default lies outside min .. max; clamped",
          "slider \"Wide\": a slider of that name and type exists",
          "slider \"Short\": \"min\" has 2 of 4 numbers",
          "slider \"Short\": \"default\" holds \"x\", not a number", "duplicate option \"A\"",
          "duplicate option \"CUT\"",
          "option \"Path\" needs a name and defines fit for a file name",
          "rule names unknown option \"Nobody\"", "rule condition \"Ghost\" names no option",
          "duplicate render \"R\" left out", "render \"Escape\" left out"})
        EXPECT_TRUE(log.Contains(report)) << report;

    Ve::Result<SchemeFile::Document> empty = SchemeFile::Parse("");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.Reason(), "No root node in document!");
}

class ChannelTest : public testing::Test
{
protected:
    Render m_render = ParseOne(OneRender(std::string(SchemeTest::k_channelSliders) +
                                         R"(<option name="COLORRGB" defines="COLORRGB" />)"));
};

TEST_F(ChannelTest, ToggleIntensityAndThreshold)
{
    // Channel 0 is the float "Brightness" while COLORRGB is off, a component otherwise.
    m_render.SaveSliderValue(0);
    m_render.ToggleIntensityByChannel(0, false, nullptr);
    EXPECT_FLOAT_EQ(m_render.FindFloatSlider("Brightness")->value, -19.0f);
    EXPECT_FALSE(m_render.IsChannelEnabled(0));
    m_render.ToggleIntensityByChannel(0, true, nullptr);
    EXPECT_TRUE(m_render.IsChannelEnabled(0));
    EXPECT_FLOAT_EQ(m_render.FindFloatSlider("Brightness")->value, 0.0f);

    m_render.EnableOption("COLORRGB", true, false);
    m_render.FindVec3Slider("Brightness")->value.y = 0.7f;
    m_render.SaveSliderValue(1);
    m_render.ToggleIntensityByChannel(1, false, nullptr);
    EXPECT_FLOAT_EQ(m_render.FindVec3Slider("Brightness")->value.y, -19.0f);
    EXPECT_FALSE(m_render.IsChannelEnabled(1));
    EXPECT_TRUE(m_render.IsChannelEnabled(0));
    m_render.ToggleIntensityByChannel(1, true, nullptr);
    EXPECT_FLOAT_EQ(m_render.FindVec3Slider("Brightness")->value.y, 0.7f);
    // Channel 3 is "Brightness  Ch. 4"; a channel switched off without a saved value stays off.
    m_render.ToggleIntensityByChannel(3, false, nullptr);
    EXPECT_FLOAT_EQ(m_render.FindFloatSlider("Brightness  Ch. 4")->value, -19.0f);
    EXPECT_EQ(m_render.GetSliderValues()[3], 0.0f);
    EXPECT_TRUE(m_render.IsChannelEnabled(7)); // no such channel

    // Off writes -4, and on restores the saved values (-4 and 0 before any save).
    m_render.ToggleThresholdByChannel(2, false);
    EXPECT_FLOAT_EQ(m_render.FindVec4Slider("RGBA Threshold High")->value[2], -4.0f);
    m_render.ToggleThresholdByChannel(2, true);
    EXPECT_FLOAT_EQ(m_render.FindVec4Slider("RGBA Threshold Low")->value[2], -4.0f);
    EXPECT_FLOAT_EQ(m_render.FindVec4Slider("RGBA Threshold High")->value[2], 0.0f);
}

TEST_F(ChannelTest, NativeThresholds)
{
    const auto stored = [](float native)
    { return std::log((1 - native) * std::exp(-4.0f) + native); };
    m_render.FindVec2Slider("Window")->value = glm::vec2(stored(0.25f), stored(0.75f));
    m_render.FindVec2Slider("Threshold")->value = glm::vec2(stored(0.1f), stored(0.9f));
    m_render.FindFloatSlider("Brightness")->value = std::log(2.0f);
    m_render.FindFloatSlider("Contrast")->value = std::log(0.5f);
    const float expectedLow = 0.25f + 0.5f * std::pow(1.5259022e-05f / 2.0f, 1.0f / 0.5f);
    const glm::vec2 single = m_render.GetNativeThreshold(0, false);
    EXPECT_NEAR(single.x, expectedLow, 1e-5f);
    EXPECT_NEAR(single.y, 0.9f, 1e-5f);
    auto [low, high] = m_render.GetNativeThresholds(1);
    EXPECT_EQ(low, glm::vec4(single.x));
    EXPECT_EQ(high, glm::vec4(single.y));

    // Channel 1 narrowed by its own RGBA sliders and brightness.
    m_render.FindVec4Slider("RGBA Window Low")->value[1] = stored(0.5f);
    m_render.FindVec4Slider("RGBA Threshold High")->value[1] = stored(0.6f);
    m_render.FindVec3Slider("Brightness")->value[1] = std::log(0.5f);
    std::tie(low, high) = m_render.GetNativeThresholds(2);
    EXPECT_NEAR(low[1], 0.5f + 0.25f * std::pow(1.5259022e-05f / 1.0f, 2.0f), 1e-5f);
    EXPECT_NEAR(high[1], 0.6f, 1e-5f);
    EXPECT_NEAR(low[0], expectedLow, 1e-5f);
    EXPECT_EQ(low[2], 0.0f);
    EXPECT_EQ(high[3], 0.0f);
}

TEST(RenderJson, SerializeAndDeserialize)
{
    Render render = ParseOne(OneRender(R"(
        <parameter type="float" name="F" uniform="u_a" min="-10" max="10" default="0.123456789" />
        <parameter type="vec2" name="V2" uniform="u_a" min="-10" max="10" default="1 2" />
        <parameter type="vec4" name="V4" uniform="u_b" min="-1e9" max="1e9" default="1e-7 123456789 -3.5 0" />)"));
    const Json::Value document = render.Serialize();
    // One member per uniform; the vec2 written after the float wins.
    EXPECT_EQ(document["u_a"].asString(), "1 2");
    EXPECT_EQ(document["u_b"].asString(), "1e-07 1.23457e+08 -3.5 0");

    Render copy = render;
    copy.FindVec4Slider("V4")->value = glm::vec4(0.0f);
    copy.Deserialize(document);
    const glm::vec4 back = copy.FindVec4Slider("V4")->value;
    EXPECT_NEAR(back.y, 123456789.0f, 123456789.0f * 1e-5f);
    EXPECT_FLOAT_EQ(back.x, 1e-7f);

    // One word sets float sliders only, two words vec2 sliders only.
    Json::Value one;
    one["u_a"] = "0.5";
    render.Deserialize(one);
    EXPECT_FLOAT_EQ(render.FindFloatSlider("F")->value, 0.5f);
    EXPECT_EQ(render.FindVec2Slider("V2")->value, glm::vec2(1, 2));
    Json::Value two;
    two["u_a"] = "0.5 0.5";
    two["u_b"] = Json::Value(Json::arrayValue);
    two["u_none"] = "1";
    two["u_long"] = "1 2 3 4 5 6 7";
    VeTest::LogCapture log;
    render.Deserialize(two);
    EXPECT_EQ(render.FindVec2Slider("V2")->value, glm::vec2(0.5f));
    EXPECT_TRUE(log.Contains("slider \"u_b\" of render \"R\" is no text"));

    const auto map = render.ToMap();
    EXPECT_EQ(map.at("u_a"), "0.50000 0.50000");
    EXPECT_EQ(map.at("u_b"), "0.00000 123456792.00000 -3.50000 0.00000");
}

TEST(TransferFunctionBake, Tables)
{
    const auto texel = [](const TransferFunction& tf, int row)
    {
        const uint8_t* t = tf.GetRaster().GetData() + row * 4;
        return glm::ivec4(t[0], t[1], t[2], t[3]);
    };
    // Bytes are truncated: allow the one step that float rounding may cost.
    const auto near = [](const glm::ivec4& a, const glm::ivec4& b)
    { return glm::all(glm::lessThanEqual(glm::abs(a - b), glm::ivec4(1))); };
    TransferFunction redToBlue({{0.0f, {1, 0, 0}}, {1.0f, {0, 0, 1}}}, {});
    EXPECT_EQ(texel(redToBlue, 254), glm::ivec4(255, 0, 0, 255));
    EXPECT_TRUE(near(texel(redToBlue, 0), glm::ivec4(1, 0, 254, 255))); // sample 254/255
    TransferFunction none;
    none.UpdateRaster();
    EXPECT_EQ(texel(none, 100), glm::ivec4(255, 255, 255, 255));
    TransferFunction one({{0.3f, {0, 1, 0}}}, {{0.0f, 0.0f}, {1.0f, 1.0f}});
    EXPECT_TRUE(near(texel(one, 7), glm::ivec4(0, 255, 0, 247))); // alpha ramps, colour holds
    // Points that share a position step from one to the next.
    TransferFunction step({{0.5f, {0, 0, 0}}, {0.5f, {1, 1, 1}}}, {});
    EXPECT_EQ(texel(step, 254 - 100), glm::ivec4(0, 0, 0, 255));
    EXPECT_EQ(texel(step, 254 - 200), glm::ivec4(255, 255, 255, 255));

    TransferFunction edit({{0.0f, {0, 0, 0}}, {0.5f, {0, 0, 0}}, {0.7f, {0, 0, 0}}}, {});
    edit.AddColor({1, 1, 1});
    EXPECT_EQ(edit.GetColors().size(), 4u);
    EXPECT_EQ(edit.GetColors()[3].first, 1.0f);
    edit.RemoveColor(-1);
    edit.RemoveColor(4);
    edit.SetColor(9, {1, 0, 0});
    EXPECT_EQ(edit.GetColors().size(), 4u);
    edit.AddOpacity(0.25f, 0.75f);
    EXPECT_EQ(edit.GetOpacities()[0], std::make_pair(0.75f, 0.25f));
    edit.RemoveOpacity(0);
    EXPECT_TRUE(edit.GetOpacities().empty());
}

TEST(TransferFunctionLock, WholeReplacementsWaitWhileAPointIsDraggedButPointEditsGoOn)
{
    TransferFunction tf({{0.0f, {1, 0, 0}}}, {{0.2f, 0.4f}});
    const uint8_t before = tf.GetRaster().GetData()[254 * 4 + 1];
    tf.SetLocked(true);
    EXPECT_TRUE(tf.IsLocked());
    tf.SetPoints({}, {});
    ASSERT_EQ(tf.GetColors().size(), 1u);
    ASSERT_EQ(tf.GetOpacities().size(), 1u);
    EXPECT_EQ(tf.GetRaster().GetData()[254 * 4 + 1], before);
    // The drag itself still moves its point.
    tf.SetOpacityPosition(0, 0.6f);
    EXPECT_EQ(tf.GetOpacities()[0].first, 0.6f);
    tf.SetLocked(false);
    tf.SetPoints({{0.0f, {0, 1, 0}}}, {});
    EXPECT_EQ(tf.GetColors()[0].second, glm::vec3(0, 1, 0));
    EXPECT_TRUE(tf.GetOpacities().empty());
    EXPECT_EQ(tf.GetRaster().GetData()[254 * 4 + 1], 255);
}
