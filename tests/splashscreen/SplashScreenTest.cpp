#include "splashscreen/SplashScreen.h"

#include "qeframework/qefilesystem/FileSystem.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/gl/GLWindow.h"
#include "support/gl/LeakSuppressions.h"

#include <GLFW/glfw3.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <png.h>
#include <vector>

namespace
{
// A PNG of one repeated pixel, written with libpng.
std::string MakePng(int width, int height, int colorType, int bitDepth, std::vector<uint8_t> pixel)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t length) {
            static_cast<std::string*>(png_get_io_ptr(p))
                ->append(reinterpret_cast<char*>(data), length);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row;
    for (int x = 0; x < width; ++x)
        row.insert(row.end(), pixel.begin(), pixel.end());
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}
} // namespace

TEST(SplashScreen, ColoursAreMultipliedByAlphaAndStoredBlueFirst)
{
    SplashScreen::Image image;
    ASSERT_TRUE(
        SplashScreen::Decode(MakePng(3, 2, PNG_COLOR_TYPE_RGBA, 8, {200, 100, 50, 128}), image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.channels, 4);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 4),
              (std::vector<uint8_t>{25, 50, 100, 128}));

    ASSERT_TRUE(SplashScreen::Decode(MakePng(2, 2, PNG_COLOR_TYPE_RGB, 8, {200, 100, 50}), image));
    EXPECT_EQ(image.channels, 3);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 3),
              (std::vector<uint8_t>{50, 100, 200}));
}

TEST(SplashScreen, OnlyEightBitColourPicturesAreUsed)
{
    SplashScreen::Image image;
    EXPECT_FALSE(SplashScreen::Decode(MakePng(2, 2, PNG_COLOR_TYPE_GRAY, 8, {7}), image));
    EXPECT_FALSE(
        SplashScreen::Decode(MakePng(2, 2, PNG_COLOR_TYPE_RGB, 16, {1, 2, 3, 4, 5, 6}), image));
    const std::string good = MakePng(4, 4, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
    EXPECT_FALSE(SplashScreen::Decode(good.substr(0, good.size() / 2), image)); // truncated
    EXPECT_FALSE(SplashScreen::Decode("not a picture at all", image));
}

TEST(SplashScreen, ShowsOnceAndGoesWithItsWindow)
{
    VE_SKIP_WITHOUT_DISPLAY();
    VeTest::TempDir folder;
    {
        // Without the picture there is no splash, and nothing is logged.
        VeTest::LogCapture log;
        SplashScreen none;
        EXPECT_FALSE(none.IsLoaded());
        none.Show();
        none.Hide();
        EXPECT_TRUE(log.Text().empty());
    }
    const std::string png = MakePng(64, 32, PNG_COLOR_TYPE_RGBA, 8, {10, 20, 30, 255});
    std::FILE* file = std::fopen((folder / "SplashScreen.png").c_str(), "wb");
    std::fwrite(png.data(), 1, png.size(), file);
    std::fclose(file);
    Qe::FileSystem::AddResourcesSearchPath(folder.Path());

    VeTest::LogCapture log;
    SplashScreen splash;
    ASSERT_TRUE(splash.IsLoaded());
    VeTest::KeepGLDriverLoaded();
    EXPECT_TRUE(splash.IsHidden());
    splash.Hide(); // hidden already: nothing
    EXPECT_FALSE(log.Contains("Hide SplashScreen"));
    splash.Show();
    splash.Show();
    EXPECT_FALSE(splash.IsHidden());
    int width = 0, height = 0;
    glfwGetWindowSize(splash.GetWindow(), &width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    EXPECT_FALSE(glfwGetWindowAttrib(splash.GetWindow(), GLFW_DECORATED));
    splash.Hide();
    EXPECT_TRUE(splash.IsHidden());
    EXPECT_EQ(splash.GetWindow(), nullptr);
    splash.Show(); // the window is gone: nothing to show
    EXPECT_EQ(log.Formats(), (std::vector<std::string>{"I: ", "Show SplashScreen", "\n",
                                                       "I: ", "Hide SplashScreen", "\n"}));
    glfwTerminate();
}
