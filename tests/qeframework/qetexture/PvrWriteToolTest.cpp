#include "qeframework/qetexture/PvrFormat.h"

#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace
{
const std::string kPngSuite = "/usr/share/doc/libsixel-examples/examples/images/pngsuite/basic/";

int RunPvrWrite(const std::string& arguments)
{
    return std::system((std::string(VE_PVRWRITE) + " " + arguments + " 2>/dev/null").c_str());
}

std::vector<uint8_t> Bytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The converter the data build uses, on real PNG files (the PngSuite).
TEST(PvrWriteTool, ConvertsImagesIntoTexturesTheReaderAccepts)
{
    VeTest::TempDir folder;
    const auto out = folder / "rgba.pvr";
    ASSERT_EQ(
        RunPvrWrite("--format bc3 --mipmaps " + out.string() + " " + kPngSuite + "basn6a08.png"),
        0);
    const auto bytes = Bytes(out);
    const auto header = Qe::Pvr::ReadHeader(bytes.data(), bytes.size());
    ASSERT_TRUE(header);
    const auto layout = Qe::Pvr::Describe(*header, bytes.size());
    ASSERT_TRUE(layout) << layout.Reason();
    EXPECT_EQ(header->pixelFormat, Qe::Pvr::kFormatBC3);
    EXPECT_EQ(header->width, 32u);
    EXPECT_EQ(layout->levels, 6u);

    const std::string face = kPngSuite + "basn2c08.png ";
    const auto cube = folder / "cube.pvr";
    ASSERT_EQ(RunPvrWrite("--format rgba8 --srgb " + cube.string() + " " + face + face + face +
                          face + face + face),
              0);
    const auto cubeBytes = Bytes(cube);
    const auto cubeLayout = Qe::Pvr::Describe(
        *Qe::Pvr::ReadHeader(cubeBytes.data(), cubeBytes.size()), cubeBytes.size());
    ASSERT_TRUE(cubeLayout) << cubeLayout.Reason();
    EXPECT_TRUE(cubeLayout->cubeMap);
    EXPECT_EQ(cubeLayout->header.colourSpace, 1u);
}

TEST(PvrWriteTool, RefusesWhatItCannotConvert)
{
    VeTest::TempDir folder;
    const auto out = folder / "x.pvr";
    EXPECT_NE(RunPvrWrite("--format bc7 " + out.string() + " " + kPngSuite + "basn6a08.png"), 0);
    EXPECT_NE(RunPvrWrite(out.string() + " " + (folder / "missing.png").string()), 0);
    // Faces of different sizes do not make a cube map.
    const std::string a = kPngSuite + "basn6a08.png ";
    EXPECT_NE(RunPvrWrite(out.string() + " " + a + a + a + a + a +
                          "/usr/share/doc/libsixel-examples/examples/images/snake.bmp"),
              0);
    EXPECT_FALSE(std::filesystem::exists(out));
}
} // namespace
