#include "menustates/mainmenu/MainMenuThumbnail.h"

#include "qeframework/qeutils/Base64.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

namespace
{
std::string ThumbnailPng(int width, int height, int channels, const std::vector<uint8_t>& pixels)
{
    std::string png;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                       size_t(size));
        },
        &png, width, height, channels, pixels.data(), width * channels);
    return png;
}

// A PNG signature and header that claim a picture of the size, without its data.
std::string ThumbnailHeaderOnly(uint32_t width, uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    png += std::string("\0\0\0\x0dIHDR", 8);
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png += char((v >> shift) & 0xff);
    png += std::string("\x08\x06\0\0\0", 5);
    png += std::string("\0\0\0\0", 4);
    return png;
}

TEST(MainMenuThumbnail, AnRgbPictureDecodesToOpaqueRgbaTopRowFirst)
{
    const std::vector<uint8_t> rgb = {255, 0,  0,  0,  255, 0,  0,  0,  255,
                                      10,  20, 30, 40, 50,  60, 70, 80, 90};
    const std::string png = ThumbnailPng(3, 2, 3, rgb);
    ASSERT_FALSE(png.empty());
    const std::string text = Base64Encode(png.data(), int(png.size()));
    Ve::Result<std::string> bytes = MainMenuThumbnail::DecodeText(text);
    ASSERT_TRUE(bytes) << bytes.Reason();
    EXPECT_EQ(*bytes, png);
    Ve::Result<MainMenuThumbnail::Image> image = MainMenuThumbnail::DecodeImage(*bytes);
    ASSERT_TRUE(image) << image.Reason();
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < rgb.size(); i += 3)
        expected.insert(expected.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    EXPECT_EQ(image->rgba, expected);
}

TEST(MainMenuThumbnail, WhatIsNoPictureGivesAReason)
{
    const std::string png = ThumbnailPng(4, 4, 4, std::vector<uint8_t>(64, 7));
    const std::string text = Base64Encode(png.data(), int(png.size()));
    const struct
    {
        const char* what;
        std::string text;
        const char* reason;
    } texts[] = {{"white space", text.substr(0, 8) + " " + text.substr(8), "no base64"},
                 {"url alphabet", "ab-_", "no base64"},
                 {"empty", "", "empty"},
                 {"one dangling character", "abcde", "cut short"}};
    for (const auto& c : texts)
    {
        Ve::Result<std::string> bytes = MainMenuThumbnail::DecodeText(c.text);
        ASSERT_FALSE(bytes) << c.what;
        EXPECT_NE(bytes.Reason().find(c.reason), std::string::npos) << c.what;
    }
    const struct
    {
        const char* what;
        std::string bytes;
        const char* reason;
    } pictures[] = {{"truncated", png.substr(0, png.size() / 2), "does not decode"},
                    {"no picture", "plain text, no image", "no picture"},
                    {"huge", ThumbnailHeaderOnly(5000, 5000), "claims 5000 x 5000"},
                    {"empty", "", "no picture"}};
    for (const auto& c : pictures)
    {
        Ve::Result<MainMenuThumbnail::Image> image = MainMenuThumbnail::DecodeImage(c.bytes);
        ASSERT_FALSE(image) << c.what;
        EXPECT_NE(image.Reason().find(c.reason), std::string::npos)
            << c.what << ": " << image.Reason();
    }
}
} // namespace
