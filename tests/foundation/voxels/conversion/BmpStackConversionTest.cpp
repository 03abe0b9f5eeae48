#include "ConversionTestUtil.h"
#include "foundation/voxels/readers/bmp/BMPReader.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace ConversionTest;

namespace
{
void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A 24-bit bottom-up BMP whose pixel (x, y), y counted from the top, is grey `value(x, y)`.
void WriteGreyBmp(const std::filesystem::path& path, int width, int height,
                  const std::function<uint8_t(int x, int y)>& value)
{
    const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
    const uint32_t pixels = stride * uint32_t(height);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, 54 + pixels);
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, 0);
    Put32(out, pixels);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    for (int row = height - 1; row >= 0; --row)
    {
        const size_t start = out.size();
        for (int x = 0; x < width; ++x)
        {
            const uint8_t v = value(x, row);
            out.insert(out.end(), {v, v, v});
        }
        out.resize(start + stride, 0);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
}

// A stack of BMP files, read plane by plane, converts like any other volume.
TEST(BmpStackConversionTest, StackConvertsIntoTheHalvingPyramid)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    Volume volume;
    volume.size = glm::ivec3(37, 21, 11);
    volume.dataType = ProjectIO::UINT8;
    volume.value = [](int x, int y, int z, int, int) { return Hash(x, y, z, 0, 0) & 0xFFu; };

    std::vector<std::string> files;
    for (int z = 0; z < volume.size.z; ++z)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "slice_%03d.bmp", z);
        files.push_back((dir.Path() / name).string());
        WriteGreyBmp(files.back(), volume.size.x, volume.size.y,
                     [&](int x, int y) { return uint8_t(volume.At(x, y, z, 0, 0)); });
    }
    auto reader = std::make_shared<BMPReader>();
    reader->OpenFiles(files);
    ASSERT_EQ(reader->GetSize(), volume.size);
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "stack", false);
        ConversionDriver driver;
        ConversionDriverTestAccess::State(driver).maxBlockVoxels = 1024;
        RunConversion(driver, DataProvider(reader), project);
        ASSERT_FALSE(driver.HasFailed()) << log.Text();
    }
    EXPECT_EQ(boxes.AssertCount(), 0u); // only whole planes were asked for

    ProjectIO::Project reopened = ProjectIO::OpenProject(dir.Path() / "stack" / "stack.veg");
    ASSERT_NE(reopened.GetStatus(), ProjectIO::PS_CLOSED) << log.Text();
    ASSERT_EQ(reopened.GetPyramidHeight(), 2);
    const ReferencePyramid reference(volume, reopened.GetBlockSize(), 2, 0, false);
    EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
}
} // namespace
