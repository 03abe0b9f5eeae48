#include "qeframework/qetexture/PvrFormat.h"

#include "PvrWriter.h"

#include <gtest/gtest.h>

namespace
{
PvrWriter::Image Gradient(uint32_t width, uint32_t height)
{
    PvrWriter::Image image;
    image.width = width;
    image.height = height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            image.rgba.insert(image.rgba.end(),
                              {uint8_t(x * 255 / width), uint8_t(y * 255 / height), 128, 255});
    return image;
}

Ve::Result<Qe::Pvr::Layout> DescribeBytes(const std::vector<uint8_t>& bytes)
{
    Ve::Result<Qe::Pvr::Header> header = Qe::Pvr::ReadHeader(bytes.data(), bytes.size());
    if (!header)
        return header.GetStatus();
    return Qe::Pvr::Describe(*header, bytes.size());
}

std::vector<uint8_t> Encode(const std::vector<PvrWriter::Image>& faces, PvrWriter::Format format,
                            bool mipmaps)
{
    PvrWriter::Options options;
    options.format = format;
    options.mipmaps = mipmaps;
    return PvrWriter::Encode(faces, options).Value();
}

TEST(PvrFormat, LevelsOfABC1FileReachOneByOneInEightByteBlocks)
{
    const auto bytes = Encode({Gradient(256, 64)}, PvrWriter::Format::BC1, true);
    const auto layout = DescribeBytes(bytes);
    ASSERT_TRUE(layout) << layout.Reason();
    ASSERT_EQ(layout->levels, 9u);
    ASSERT_EQ(layout->images.size(), 9u);
    EXPECT_EQ(layout->images[0].size, 64u * 16u * 8u);
    EXPECT_EQ(layout->images[7].width, 2u);
    EXPECT_EQ(layout->images[7].height, 1u);
    EXPECT_EQ(layout->images[7].size, 8u);
    EXPECT_EQ(layout->images[8].size, 8u);
    EXPECT_EQ(layout->images.back().offset + layout->images.back().size, bytes.size());
}

TEST(PvrFormat, CubeMapsHoldSixFacesPerLevelAndRGBA8FourBytesPerTexel)
{
    const std::vector<PvrWriter::Image> faces(6, Gradient(8, 8));
    const auto cube = DescribeBytes(Encode(faces, PvrWriter::Format::BC3, false));
    ASSERT_TRUE(cube) << cube.Reason();
    EXPECT_TRUE(cube->cubeMap);
    ASSERT_EQ(cube->images.size(), 6u);
    for (uint32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(cube->images[face].face, face);
        EXPECT_EQ(cube->images[face].size, 4u * 16u);
    }
    const auto plain = DescribeBytes(Encode({Gradient(5, 3)}, PvrWriter::Format::RGBA8, false));
    ASSERT_TRUE(plain) << plain.Reason();
    EXPECT_FALSE(plain->compressed);
    EXPECT_EQ(plain->images[0].size, 5u * 3u * 4u);
}

TEST(PvrFormat, ATextureOneTexelWideKeepsOnlyItsFirstLevel)
{
    PvrWriter::Options options;
    options.format = PvrWriter::Format::RGBA8;
    options.mipmaps = true;
    const auto bytes = PvrWriter::Encode({Gradient(1, 16)}, options).Value();
    const auto layout = DescribeBytes(bytes);
    ASSERT_TRUE(layout) << layout.Reason();
    EXPECT_EQ(layout->header.mipCount, 5u);
    EXPECT_EQ(layout->levels, 1u);
    EXPECT_EQ(layout->images.size(), 1u);
}

// Each field outside its accepted values, and sizes beyond the file, are refused with a
// reason that names the problem.
TEST(PvrFormat, HeadersOutsideTheAcceptedValuesAreRefused)
{
    const auto good = Encode({Gradient(16, 16)}, PvrWriter::Format::BC1, true);
    struct Case
    {
        size_t offset;
        uint32_t value;
        const char* reason;
    };
    const Case cases[] = {
        {0, 0x03525651, "version"},   {4, 1, "flags"},
        {8, 9, "compressed format"},  {16, 2, "colour space"},
        {20, 5, "channel type"},      {24, 0, "size"},
        {28, 20000, "size"},          {32, 2, "depth"},
        {36, 3, "surfaces"},          {40, 2, "faces"},
        {44, 0, "MIP-map count"},     {44, 6, "MIP-map count"},
        {48, 0x7FFFFFF0, "metadata"}, {12, 0x08080808, "8-bit RGBA"},
    };
    for (const Case& c : cases)
    {
        auto bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[c.offset + size_t(i)] = uint8_t(c.value >> (8 * i));
        const auto layout = DescribeBytes(bytes);
        ASSERT_FALSE(layout) << "offset " << c.offset;
        EXPECT_NE(layout.Reason().find(c.reason), std::string::npos) << layout.Reason();
    }
    auto shortened = good;
    shortened.pop_back();
    const auto truncated = DescribeBytes(shortened);
    ASSERT_FALSE(truncated);
    EXPECT_NE(truncated.Reason().find("beyond the file"), std::string::npos) << truncated.Reason();
    EXPECT_FALSE(DescribeBytes(std::vector<uint8_t>(good.begin(), good.begin() + 51)));
}
} // namespace
