#include "SchemeTestUtil.h"
#include "projectfileio/DBAccessor.h"
#include "projectfileio/ProjectIO.h"
#include "support/TempDir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{
const char* k_scheme = R"(<schemes>
    <global_option name="ROI" defines="ROI" />
    <global_option name="CUT_PLANE" defines="CUT_PLANE" />
    <render name="Volume" fshader="F" vshader="V">
      <parameter type="float" name="Brightness" uniform="u_intensity" logScale="1" min="-4" max="4" default="1" />
      <parameter type="vec2" name="Window" uniform="u_select" min="0 0" max="1 1" default="0 1" />
      <parameter type="float" name="Same" uniform="u_same" min="0" max="9" default="1" />
      <parameter type="vec2" name="Same" uniform="u_same" min="0 0" max="9 9" default="1 1" />
      <option name="GRAD" defines="GRAD" /><option name="ZMAP" defines="ZMAP" />
    </render>
    <render name="Surface" fshader="F" vshader="V">
      <option name="GRAD" defines="GRAD" />
    </render>
  </schemes>)";

class ShaderSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SchemeTest::InstallCatalogue(k_scheme);
        // Palettes without textures: selecting them reads nothing back.
        RenderSchemes::GetPalettes()["aaa"] = nullptr;
        RenderSchemes::GetPalettes()["bbb"] = nullptr;
        RenderSchemes::GetOldPalettes()[2] = "bbb";
        m_project = ProjectIO::CreateProject(m_dir.Path(), "p", false);
        ASSERT_TRUE(m_project.GetDBAccessor().IsOpen());
    }
    void TearDown() override { SchemeTest::InstallCatalogue("<none/>"); }

    std::string Get(const std::string& name)
    {
        return m_project.GetDBAccessor().GetValue<std::string>("default::" + name, "<absent>");
    }
    void Put(const std::string& name, const std::string& value)
    {
        m_project.GetDBAccessor().SetValue<std::string>("default::" + name, value);
    }

    VeTest::TempDir m_dir;
    ProjectIO::Project m_project;
};
} // namespace

TEST_F(ShaderSettingsTest, PresetThreeRoundTrip)
{
    RenderSchemes saved;
    saved.ActivateRender(1, true);
    saved.SetCurrentPalette(std::string("aaa"));
    saved.GetTransferFunction()->SetPoints({{0.0f, {1, 0, 0}}, {1.0f, {0, 0, 1}}}, {{0.5f, 0.25f}});
    RenderSchemes::Render* volume = saved.GetRender(0);
    volume->FindFloatSlider("Brightness")->value = 0.75f;
    volume->FindVec2Slider("Window")->value = glm::vec2(0.125f, 0.5f);
    volume->EnableOption("ZMAP", true, false);
    volume->EnableOption("ROI", true, false);
    volume->EnableOption("CUT_PLANE", true, false);
    saved.SaveShaderSettings(m_project, 3);

    EXPECT_EQ(Get("activeRenderer3"), "Surface");
    EXPECT_EQ(Get("activeRenderer"), "<absent>");
    EXPECT_EQ(Get("paletteHash3"), "aaa");
    EXPECT_EQ(Get("renders3::Volume::enabledOptions"), "ZMAP "); // session options left out
    EXPECT_EQ(Get("renders3::Volume::u_intensity"), "0.75000");
    EXPECT_EQ(Get("renders3::Volume::u_select"), "0.12500 0.50000");
    EXPECT_EQ(Get("renders3::Surface::enabledOptions"), "");

    RenderSchemes loaded;
    loaded.LoadShaderSettings(m_project, 3);
    EXPECT_EQ(loaded.GetCurrentRenderID(), 1);
    EXPECT_EQ(loaded.GetCurrentPaletteID(), "aaa");
    EXPECT_EQ(loaded.GetTransferFunction()->GetColors(), saved.GetTransferFunction()->GetColors());
    EXPECT_EQ(loaded.GetTransferFunction()->GetOpacities(),
              saved.GetTransferFunction()->GetOpacities());
    EXPECT_EQ(SchemeTest::EnabledOptions(*loaded.GetRender(0)), std::vector<std::string>{"ZMAP"});
    EXPECT_FLOAT_EQ(loaded.GetRender(0)->FindFloatSlider("Brightness")->value, 0.75f);
    EXPECT_EQ(loaded.GetRender(0)->FindVec2Slider("Window")->value, glm::vec2(0.125f, 0.5f));

    // Preset 0 reads only the default keys: nothing there, so render 0 and no change.
    RenderSchemes plain;
    plain.LoadShaderSettings(m_project, 0);
    EXPECT_EQ(plain.GetCurrentRenderID(), 0);
    EXPECT_EQ(plain.GetCurrentPaletteID(), "");
}

TEST_F(ShaderSettingsTest, OlderStoresAndStoredTexts)
{
    // An old project: palette number 2 as a little-endian int32.
    const int32_t two = 2;
    m_project.GetDBAccessor().PutRaw("default::palette",
                                     std::string(reinterpret_cast<const char*>(&two), 4));
    Put("renders::Volume::enabledOptions", "GRAD ROI CUT_PLANE ");
    Put("renders::Volume::u_same", "3 4");
    Put("renders::Volume::u_unknown", "5");
    Put("activeRenderer", "Volume");
    RenderSchemes schemes;
    schemes.LoadShaderSettings(m_project);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "bbb");
    EXPECT_EQ(SchemeTest::EnabledOptions(*schemes.GetRender(0)), std::vector<std::string>{"GRAD"});
    EXPECT_EQ(schemes.GetRender(0)->FindVec2Slider("Same")->value, glm::vec2(3, 4));
    EXPECT_FLOAT_EQ(schemes.GetRender(0)->FindFloatSlider("Same")->value, 1.0f);

    // Saved again it gains the new key and keeps the old one; the newer key wins on load.
    Put("paletteHash", "transfer");
    schemes.LoadShaderSettings(m_project);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "transfer");
    schemes.SaveShaderSettings(m_project);
    std::string old;
    EXPECT_TRUE(m_project.GetDBAccessor().GetRaw("default::palette", old));
    EXPECT_EQ(Get("paletteHash"), "transfer");

    // An empty options text switches every option off.
    Put("renders::Volume::enabledOptions", "");
    schemes.LoadShaderSettings(m_project);
    EXPECT_TRUE(SchemeTest::EnabledOptions(*schemes.GetRender(0)).empty());
}

TEST_F(ShaderSettingsTest, DamagedValuesFailLoading)
{
    m_project.GetDBAccessor().PutRaw("default::transferFunctionColors",
                                     std::string("\x05\0\0\0\0\0", 6));
    RenderSchemes schemes;
    try
    {
        schemes.LoadShaderSettings(m_project);
        FAIL() << "a short point list must fail";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("IO Error. Failed on ReadFloat", 0), 0u) << e.what();
    }
    m_project.GetDBAccessor().Delete("transferFunctionColors");
    Put("renders::Volume::u_intensity", "bright");
    EXPECT_THROW(schemes.LoadShaderSettings(m_project), std::invalid_argument);
}
