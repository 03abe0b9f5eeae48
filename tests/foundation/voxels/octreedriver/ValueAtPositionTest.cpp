#include "foundation/voxels/octreedriver/OctreeDriverTestUtil.h"
#include "support/ConfigSandbox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace OctreeTest;

namespace
{
struct ValueCase
{
    const char* name;
    Source source;
    glm::ivec3 blockSize;
    int height;
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValueAtPosition : public ::testing::TestWithParam<ValueCase>
{
};
} // namespace

// A driver without renderer reads the source voxels back through the project's leaves.
TEST_P(ValueAtPosition, ReturnsTheSourceVoxels)
{
    const ValueCase& c = GetParam();
    VeTest::ConfigSandbox config;
    VeTest::TempDir dir;
    ProjectIO::Project project = Convert(dir.Path(), c.source, c.blockSize, c.height);
    const glm::vec3 padded(c.blockSize * (1 << c.height));
    UserCoordinateFrameTransformation placement = Placement(padded);
    OctreeDriver driver;
    driver.Init(project, &placement, nullptr, nullptr, nullptr, false);

    const glm::ivec3 s = c.source.size;
    const glm::ivec3 voxels[] = {{0, 0, 0},
                                 {s.x - 1, s.y - 1, s.z - 1},
                                 {s.x / 2, s.y / 3, s.z - 1},
                                 // Across the first block's far faces where the volume goes on.
                                 glm::min(c.blockSize + glm::ivec3(-1, 0, 1), s - 1),
                                 {s.x - 1, 0, s.z / 2},
                                 glm::min(glm::ivec3(5, s.y - 2, 7), s - 1)};
    for (int f = 0; f < c.source.frames; ++f)
        for (int ch = 0; ch < int(c.source.channels); ++ch)
            for (const glm::ivec3& v : voxels)
            {
                // Positions are relative to the padded volume's centre, inside the voxel.
                const glm::vec3 position = glm::vec3(v) + 0.25f - padded * 0.5f;
                EXPECT_EQ(uint32_t(driver.GetValueAtPosition(f, ch, position)),
                          c.source.At(v.x, v.y, v.z, f, ch))
                    << "voxel " << v.x << "," << v.y << "," << v.z << " frame " << f << " channel "
                    << ch;
            }
    // Outside the volume, in the padding and for a channel the project lacks: 0.
    EXPECT_EQ(driver.GetValueAtPosition(0, 0, padded), 0);
    EXPECT_EQ(driver.GetValueAtPosition(0, 0, -padded), 0);
    EXPECT_EQ(driver.GetValueAtPosition(0, int(c.source.channels), glm::vec3(0.0f)), 0);
    if (s.x < int(padded.x))
    {
        EXPECT_EQ(driver.GetValueAtPosition(0, 0, glm::vec3(padded.x * 0.5f - 0.5f, 0, 0)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, ValueAtPosition,
    ::testing::Values(
        ValueCase{"uint16_height2",
                  Source{{64, 64, 64}, ProjectIO::UINT16, ProjectIO::SingleChannel, 1},
                  glm::ivec3(16), 2},
        ValueCase{"uint8_two_channels_two_frames_padded",
                  Source{{40, 28, 20}, ProjectIO::UINT8, ProjectIO::TwoChannels, 2},
                  glm::ivec3(12, 8, 8), 2},
        ValueCase{"uint32_height1",
                  Source{{24, 24, 24}, ProjectIO::UINT32, ProjectIO::SingleChannel, 1},
                  glm::ivec3(12), 1},
        ValueCase{"single_block",
                  Source{{16, 12, 8}, ProjectIO::UINT16, ProjectIO::ThreeChannels, 1},
                  glm::ivec3(16, 12, 8), 0}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });
