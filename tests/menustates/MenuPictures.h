#pragma once
// Header-only: menu views drawn on llvmpipe against stored pictures in tests/menustates/data
// (VE_UPDATE_MENU_PICTURES=1 writes them anew after a change of look; look at them before
// committing).
#include "MenuFixture.h"

#include "qeframework/qeshader/ShaderCache.h"
#include "qeframework/qetexture/FBO.h"
#include "support/gl/GLDraw.h"

#include <cstdlib>
#include <filesystem>
#include <png.h>
#include <vector>

namespace MenuTest
{
inline std::filesystem::path PictureFolder()
{
    return VE_PROJECT_DIR / "tests/menustates/data";
}

// Rows bottom first, as GL reads them.
inline bool WritePicture(const std::filesystem::path& file,
                         const std::vector<VeTest::RGBA8>& pixels, int width, int height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    return png_image_write_to_file(&image, file.c_str(), 0, pixels.data(), -png_int_32(width * 4),
                                   nullptr) != 0;
}

inline std::vector<VeTest::RGBA8> ReadPicture(const std::filesystem::path& file, int width,
                                              int height)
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
inline double Matching(const std::vector<VeTest::RGBA8>& a, const std::vector<VeTest::RGBA8>& b,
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
} // namespace MenuTest

// A menu fixture whose text is drawn as the application draws it, with the view drawing and
// the comparison with a stored picture.
template <typename Fixture> class MenuPictures : public Fixture
{
protected:
    void SetUp() override
    {
        Fixture::SetUp();
        if (this->IsSkipped())
            return;
        this->m_core->LoadFontStyles();
        TextEngine::Instance().SetShader(
            ShaderCache::Instance().GetProgram("textShader.fs", "textShader.vs"));
    }
    void TearDown() override
    {
        TextEngine::Instance().SetShader(nullptr);
        Fixture::TearDown();
    }
    std::vector<VeTest::RGBA8> DrawView(int32_t view, int& width, int& height)
    {
        this->m_menus->SetIsMenuOpen(true, false);
        this->m_menus->OnTick(0.016f);
        this->m_menus->OnUIPreRender();
        const ViewSurface surface = this->m_display->GetSurface(view);
        width = surface.width;
        height = surface.height;
        this->m_display->GetFrameBuffer(view)->BindForRead();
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
};
