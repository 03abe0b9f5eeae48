// The machine's right toolbar and the tool grid as drawn on llvmpipe, against stored
// pictures (VE_UPDATE_MENU_PICTURES=1 writes them anew after a change of look; look at them
// before committing).
#include "MenuFixture.h"

#include "menustates/ToolSelectionMenuState.h"
#include "qeframework/qetexture/FBO.h"
#include "support/gl/GLDraw.h"

#include <cstdlib>
#include <filesystem>
#include <png.h>

namespace
{
std::filesystem::path PictureFolder()
{
    return VE_PROJECT_DIR / "tests/menustates/data";
}

// Rows bottom first, as GL reads them.
bool WritePicture(const std::filesystem::path& file, const std::vector<VeTest::RGBA8>& pixels,
                  int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), -png_int_32(width * 4),
                                   nullptr) != 0;
}

std::vector<VeTest::RGBA8> ReadPicture(const std::filesystem::path& file, int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    if (int(image.width) != width || int(image.height) != height)
    {
        png_image_free(&image);
        return {};
    }
    std::vector<VeTest::RGBA8> pixels(size_t(width) * size_t(height));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), -png_int_32(width * 4), nullptr))
        return {};
    return pixels;
}

// The share of pixels within the tolerance in every channel.
double Matching(const std::vector<VeTest::RGBA8>& a, const std::vector<VeTest::RGBA8>& b,
                int tolerance)
{
    if (a.size() != b.size() || a.empty())
        return 0.0;
    size_t matching = 0;
    for (size_t i = 0; i < a.size(); ++i)
        matching += std::abs(int(a[i].r) - int(b[i].r)) <= tolerance &&
                    std::abs(int(a[i].g) - int(b[i].g)) <= tolerance &&
                    std::abs(int(a[i].b) - int(b[i].b)) <= tolerance &&
                    std::abs(int(a[i].a) - int(b[i].a)) <= tolerance;
    return double(matching) / double(a.size());
}
} // namespace

class MenuPicturesTest : public MenuFixture
{
protected:
    // Text as the application draws it.
    void SetUp() override
    {
        MenuFixture::SetUp();
        if (IsSkipped())
            return;
        m_core->LoadFontStyles();
        TextEngine::Instance().SetShader(
            ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
    }
    void TearDown() override
    {
        TextEngine::Instance().SetShader(nullptr);
        MenuFixture::TearDown();
    }
    std::vector<VeTest::RGBA8> DrawView(int32_t view, int& width, int& height)
    {
        m_menus->SetIsMenuOpen(true, false);
        m_menus->OnTick(0.016f);
        m_menus->OnUIPreRender();
        const ViewSurface surface = m_display->GetSurface(view);
        width = surface.width;
        height = surface.height;
        m_display->GetFrameBuffer(view)->BindForRead();
        std::vector<VeTest::RGBA8> pixels = VeTest::ReadPixels(0, 0, width, height);
        return pixels;
    }
    void CompareWithStored(const char* name, const std::vector<VeTest::RGBA8>& pixels, int width,
                           int height)
    {
        const std::filesystem::path file = PictureFolder() / name;
        if (const char* update = std::getenv("VE_UPDATE_MENU_PICTURES"); update && *update == '1')
        {
            ASSERT_TRUE(WritePicture(file, pixels, width, height)) << file;
        }
        const std::vector<VeTest::RGBA8> stored = ReadPicture(file, width, height);
        ASSERT_FALSE(stored.empty()) << file << " is missing or not " << width << " x " << height;
        EXPECT_GE(Matching(pixels, stored, 3), 0.995) << name;
    }
    // The GUI rectangle (left, top, right, bottom) of a view in pixels, y up.
    static glm::ivec4 PixelRect(const glm::vec4& rect, float aspect, int width, int height)
    {
        auto x = [&](float v) { return int((v / aspect + 1.0f) * 0.5f * float(width)); };
        auto y = [&](float v) { return int((v + 1.0f) * 0.5f * float(height)); };
        return {x(rect.x), y(rect.y), x(rect.z), y(rect.w)};
    }
};

TEST_F(MenuPicturesTest, TheRightToolbarLightsTheActiveSlot)
{
    Start("");
    m_display->SetViewVisible(VirtualDisplay::kRightToolMenu, false);
    m_toolchain->SetPrimarySlot(1);
    m_menus->SetTool(true, "CutplaneTool");
    int width = 0;
    int height = 0;
    const std::vector<VeTest::RGBA8> pixels =
        DrawView(VirtualDisplay::kRightToolbar, width, height);
    ASSERT_EQ(width, 601);
    ASSERT_EQ(height, 204);
    // The marker of slot 2 is lit inside its laid-out rectangle, the others are not drawn.
    const float aspect = float(width) / float(height);
    // The marker's colour as the target stores it (linear: the toolbar's target is no sRGB).
    RenderProxy probe;
    probe.SetColor(GUILoader::Instance().GetColorVariable("Accent"));
    const glm::vec4 accent = probe.GetColor();
    auto lit = [&](const char* marker)
    {
        const glm::ivec4 r = PixelRect(Bar(true, marker)->GetRect(), aspect, width, height);
        int accentPixels = 0;
        int all = 0;
        for (int y = r.w + 2; y < r.y - 2; ++y)
            for (int x = r.x + 2; x < r.z - 2; ++x)
            {
                const VeTest::RGBA8& p = pixels[size_t(y * width + x)];
                ++all;
                accentPixels += std::abs(int(p.r) - int(accent.r * 255.0f)) <= 24 &&
                                std::abs(int(p.g) - int(accent.g * 255.0f)) <= 24 &&
                                std::abs(int(p.b) - int(accent.b * 255.0f)) <= 24;
            }
        return all > 0 && accentPixels == all;
    };
    EXPECT_TRUE(lit("Indicator2"));
    EXPECT_FALSE(lit("Indicator1"));
    EXPECT_FALSE(lit("Indicator3"));
    CompareWithStored("toolbar_right.png", pixels, width, height);
}

TEST_F(MenuPicturesTest, TheToolGridShowsEveryToolButTheSelector)
{
    std::string tools = ToolElement("ToolSelector", "Tool Selector", -1);
    for (int i = 3; i < 12; ++i)
        tools += ToolElement("Tool" + std::to_string(i), "Tool " + std::to_string(i), i);
    Start(tools);
    m_menus->SetTool(false, "Tool4");
    Qe::BasicEvents::GUIAction open;
    open.action = "tools";
    m_core->GetEventManager()->Dispatch(open, 2);
    ASSERT_NE(dynamic_cast<ToolSelectionMenuState*>(m_menus->GetFrontState()), nullptr);
    int width = 0;
    int height = 0;
    const std::vector<VeTest::RGBA8> pixels = DrawView(VirtualDisplay::kMainView, width, height);
    ASSERT_EQ(width, 1503);
    ASSERT_EQ(height, 1024);
    CompareWithStored("tool_grid.png", pixels, width, height);
}
