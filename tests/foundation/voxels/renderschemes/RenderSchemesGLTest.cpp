#include "qeframework/qecrypto/SHA256.h"
#include "qeframework/qegl/GLChecks.h"
#include "support/LogCapture.h"
#include "support/gl/VolumeGLScene.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <json/json.h>
#include <png.h>
#include <set>

namespace
{
class RenderSchemesGLTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_scene.Valid()) << m_scene.Error(); }
    void TearDown() override { EXPECT_FALSE(CheckGLErrors(true)); }

    // An 8-bit PNG of one column, rows top first.
    static void WritePng(const std::filesystem::path& path, const std::vector<uint8_t>& pixels,
                         int channels, int height)
    {
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        image.width = 1;
        image.height = uint32_t(height);
        image.format = channels == 4   ? PNG_FORMAT_RGBA
                       : channels == 3 ? PNG_FORMAT_RGB
                                       : PNG_FORMAT_GRAY;
        ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
    }

    static std::vector<uint8_t> Texels(const Qe::TexturePtr& texture)
    {
        std::vector<uint8_t> texels(size_t(texture->m_width) * texture->m_height * 4);
        texture->Bind(0);
        OpenGL::Get().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        texture->Unbind();
        return texels;
    }

    VeTest::VolumeGLScene m_scene;
};
} // namespace

TEST_F(RenderSchemesGLTest, TheShippedSchemeCompilesEveryVariantAndPalette)
{
    VeTest::LogCapture log;
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    EXPECT_FALSE(log.Contains("E: ")) << log.Text();
    const auto& renders = RenderSchemes::GetRenders();
    ASSERT_GE(renders.size(), 4u);
    EXPECT_EQ(renders[0].GetName(), "Volume");
    EXPECT_EQ(renders[1].GetName(), "Surface");
    EXPECT_EQ(renders[3].GetName(), "Slice");
    int variants = 0;
    for (const auto& render : renders)
    {
        for (const auto& variant : render.GetVariants())
        {
            ASSERT_NE(variant.shader, nullptr);
            EXPECT_TRUE(variant.shader->IsValid()) << render.GetName();
            ++variants;
        }
    }
    EXPECT_EQ(variants, 104);
    for (int r : {0, 1, 3})
    {
        bool rgb = false;
        for (const auto& option : renders[size_t(r)].GetOptions())
            rgb = rgb || option.name == "COLORRGB";
        EXPECT_TRUE(rgb) << r;
    }
    RenderSchemes schemes;
    RenderSchemes::Render* volume = schemes.GetRender(0);
    for (const char* name : {"Brightness", "Brightness  Ch. 4", "Contrast", "Performance"})
        EXPECT_NE(volume->FindFloatSlider(name), nullptr) << name;
    for (const char* name : {"Threshold", "Window"})
        EXPECT_NE(volume->FindVec2Slider(name), nullptr) << name;
    EXPECT_NE(volume->FindVec3Slider("Brightness"), nullptr);
    for (const char* name : {"Contrast", "RGBA Threshold Low", "RGBA Threshold High",
                             "RGBA Window Low", "RGBA Window High"})
        EXPECT_NE(volume->FindVec4Slider(name), nullptr) << name;
    for (const char* option : {"EMISSION", "IMPROVED_EMISSION_MODEL", "ZMAP", "COLORMAP", "GRAD",
                               "MAXPROJECTION", "CUT_PLANE", "ROI"})
    {
        volume->EnableOption(option, true, true);
        EXPECT_TRUE(volume->IsOptionEnabled(option)) << option;
    }

    // Sixteen distinct built-in palettes, numbered 0 to 15 in file order.
    EXPECT_EQ(RenderSchemes::GetOldPalettes().size(), 16u);
    std::set<std::string> ids;
    for (const auto& [number, id] : RenderSchemes::GetOldPalettes())
    {
        EXPECT_EQ(id.size(), 64u);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 16u);
    const Qe::TexturePtr grey =
        RenderSchemes::GetPalettes().at(RenderSchemes::GetOldPalettes().at(0));
    const std::vector<uint8_t> texels = Texels(grey);
    EXPECT_EQ(sha256(texels.data(), texels.size()), RenderSchemes::GetOldPalettes().at(0));
    EXPECT_EQ(texels[0], 255); // the top row is the high end
}

TEST_F(RenderSchemesGLTest, ApplyUploadsNativeValuesAndMarksUsedSliders)
{
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    RenderSchemes schemes;
    RenderSchemes::Render* volume = schemes.GetCurrentRender();
    volume->FindFloatSlider("Brightness")->value = std::log(3.0f);
    schemes.ApplyCurrentRender();
    Qe::Shader* program = volume->GetShader();
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(Qe::Shader::GetCurrentProgram(), program->GetProgramId());
    float uploaded = 0.0f;
    OpenGL::Get().GetUniformfv(GLuint(program->GetProgramId()),
                               program->GetUniform("u_intensity").location, &uploaded);
    EXPECT_FLOAT_EQ(uploaded, 3.0f);
    // The channel-4 brightness feeds only multi-channel variants.
    EXPECT_TRUE(volume->FindFloatSlider("Brightness")->isActive);
    EXPECT_FALSE(volume->FindFloatSlider("Brightness  Ch. 4")->isActive);
    volume->EnableOption("COLORRGB", true, true);
    EXPECT_TRUE(volume->FindFloatSlider("Brightness  Ch. 4")->isActive);
}

TEST_F(RenderSchemesGLTest, UserPalettesTwinsCollapseAndBadFilesAreRefused)
{
    const std::filesystem::path folder = m_scene.PaletteFolder();
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> ramp(16 * 3);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i * 5);
    WritePng(folder / "first.png", ramp, 3, 16);
    WritePng(folder / "Twin.PNG", ramp, 3, 16);
    // The built-in grey map as a user file: the built-in texture keeps the id.
    std::vector<uint8_t> grey(256 * 4);
    for (int row = 0; row < 256; ++row)
        for (int c = 0; c < 4; ++c)
            grey[size_t(row) * 4 + size_t(c)] = c == 3 ? 255 : uint8_t(255 - row);
    WritePng(folder / "grey.png", grey, 4, 256);
    // Grey images are turned into RGB.
    std::vector<uint8_t> single(8);
    for (size_t i = 0; i < single.size(); ++i)
        single[i] = uint8_t(i * 30);
    WritePng(folder / "single.png", single, 1, 8);
    std::ofstream(folder / "broken.png") << "not a picture";
    std::ofstream(folder / "notes.txt") << "ignored";

    VeTest::LogCapture log;
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    EXPECT_TRUE(log.Contains("broken.png left out")) << log.Text();
    EXPECT_EQ(RenderSchemes::GetPaletteRaster().size(), 3u); // ramp (twice), grey, single
    EXPECT_EQ(RenderSchemes::GetPalettes().size(), 16u + 2u);
    const std::string rampId = sha256(ramp.data(), ramp.size());
    ASSERT_EQ(RenderSchemes::GetPaletteRaster().count(rampId), 1u);
    const Raster& raster = RenderSchemes::GetPaletteRaster().at(rampId);
    EXPECT_EQ(raster.GetSize(), glm::ivec3(1, 255, 1));
    EXPECT_EQ(raster.GetDataType(), Raster::RGB8);
    const std::string greyId = RenderSchemes::GetOldPalettes().at(0);
    EXPECT_EQ(sha256(grey.data(), grey.size()), greyId);
    EXPECT_EQ(RenderSchemes::GetPalettes().at(greyId)->m_width, 1u);
    EXPECT_EQ(RenderSchemes::GetPalettes().at(greyId)->m_height, 256u);

    RenderSchemes schemes;
    schemes.SetCurrentPalette(rampId);
    EXPECT_TRUE(schemes.GetRaster().Valid());
}

TEST_F(RenderSchemesGLTest, PalettesByNumberAddedAndApplied)
{
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    RenderSchemes schemes;
    Json::Value document;
    document["Palette"] = 3;
    schemes.Deserialize(document);
    EXPECT_EQ(schemes.GetCurrentPaletteID(), RenderSchemes::GetOldPalettes().at(3));
    const Raster pixels = schemes.GetRaster();
    ASSERT_TRUE(pixels.Valid());
    EXPECT_EQ(pixels.GetSize(), glm::ivec3(1, 256, 1));
    EXPECT_EQ(sha256(pixels.GetData(), pixels.GetDataSize()), schemes.GetCurrentPaletteID());

    auto& gl = OpenGL::Get();
    schemes.ApplyCurrentPalette();
    GLint active = 0, bound = 0;
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    gl.ActiveTexture(GL_TEXTURE5);
    gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), schemes.GetCurrentPalette()->GetId());

    // Palettes shared from outside: the later replaces the earlier; a built-in id stays.
    Raster x = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(1, 8, 1));
    Raster y = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(2, 4, 1));
    std::memset(y.GetData(), 200, y.GetDataSize());
    schemes.AddPalette("X", x);
    schemes.AddPalette("Y", y);
    EXPECT_FALSE(schemes.HasPalette("X"));
    EXPECT_TRUE(schemes.HasPalette("Y"));
    EXPECT_EQ(schemes.GetCurrentPaletteID(), "Y");
    const std::vector<uint8_t> texels = Texels(schemes.GetCurrentPalette());
    EXPECT_EQ(texels, std::vector<uint8_t>(8 * 4, 200));
    const std::string builtIn = RenderSchemes::GetOldPalettes().at(5);
    schemes.AddPalette(builtIn, x);
    schemes.AddPalette("Z", x);
    EXPECT_TRUE(schemes.HasPalette(builtIn));
    VeTest::LogCapture log;
    schemes.AddPalette("W", Raster::ConstructEmpty(Raster::R16, glm::ivec3(1, 8, 1)));
    schemes.AddPalette("V", Raster());
    EXPECT_FALSE(schemes.HasPalette("W"));
    EXPECT_TRUE(log.Contains("palette \"W\" refused"));

    // The transfer function: its table on unit 5, blending on.
    schemes.GetTransferFunction()->SetPoints({{0.0f, {1, 0, 0}}}, {{0.0f, 0.5f}});
    document["Palette"] = "transfer";
    schemes.Deserialize(document);
    EXPECT_TRUE(gl.IsEnabled(GL_BLEND));
    gl.ActiveTexture(GL_TEXTURE5);
    std::vector<uint8_t> table(255 * 4);
    gl.GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, table.data());
    gl.ActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[3], 127);
    gl.Disable(GL_BLEND);
}

TEST_F(RenderSchemesGLTest, MissingAndEmptySchemeFiles)
{
    VeTest::LogCapture log;
    RenderSchemes::OpenSchemeFile("shaders/NoSuchSchemes.xml");
    EXPECT_TRUE(log.Contains("E: Missing file: shaders/NoSuchSchemes.xml"));
    EXPECT_TRUE(RenderSchemes::GetRenders().empty());
    EXPECT_TRUE(RenderSchemes::GetPalettes().empty());
}
