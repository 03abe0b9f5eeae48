#include "ProjectTestUtil.h"
#include "foundation/voxels/octree/OctreeLayout.h"
#include "projectfileio/DBHelpers.h"
#include "support/TempDir.h"

#include <glm/gtc/packing.hpp>

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
// A project of one frame whose every block is filled by `fill` (path, voxel index in
// the block, channel) -> the raw sample value.
template <typename Sample, typename Fill>
Project Build(const VeTest::TempDir& dir, DataType type, Channels channels,
              const glm::ivec3& blockSize, int height, Fill fill)
{
    Project project = CreateProject(dir.Path(), "h", false);
    project.Init(type, channels, blockSize, 1, height);
    const Raster::DataType rasterType = [&]
    {
        switch (type)
        {
        case UINT8:
            return Raster::DataType(int(Raster::R8) + 3 * (int(channels) - 1));
        case UINT16:
            return Raster::DataType(int(Raster::R16) + 3 * (int(channels) - 1));
        case UINT32:
            return Raster::DataType(int(Raster::R32) + 3 * (int(channels) - 1));
        case FLOAT:
            return Raster::DataType(int(Raster::RF) + int(channels) - 1);
        case HALF_FLOAT:
            return Raster::DataType(int(Raster::RHF) + int(channels) - 1);
        }
        return Raster::R8;
    }();
    const int blocks = int(OctreeLayout::GetBlockCountForHeight(height));
    for (int path = blocks - 1; path >= 0; --path)
    {
        Raster r = Raster::ConstructEmpty(rasterType, blockSize);
        const uint64_t row = r.GetScanLineSizeAligned();
        for (int z = 0; z < blockSize.z; ++z)
        {
            for (int y = 0; y < blockSize.y; ++y)
            {
                auto* samples =
                    reinterpret_cast<Sample*>(r.GetData() + row * uint64_t(z * blockSize.y + y));
                for (int x = 0; x < blockSize.x; ++x)
                {
                    const int i = x + blockSize.x * (y + blockSize.y * z);
                    for (int c = 0; c < int(channels); ++c)
                    {
                        samples[x * int(channels) + c] = fill(path, i, c);
                    }
                }
            }
        }
        EXPECT_TRUE(project.AddBlock(r, 0, path, {}, false));
    }
    project.FinilizeConversion();
    return project;
}
} // namespace

// Values are binned over the data type's whole range, one histogram per channel, each
// the fraction of the channel's voxels.
TEST(ProjectIOHistogramEstimate, BinsEachTypeOverItsRange)
{
    const glm::ivec3 size(4, 2, 1); // eight voxels in the root block
    {
        VeTest::TempDir dir;
        const uint16_t values[8] = {0, 255, 256, 511, 32768, 65535, 65535, 1000};
        Project p = Build<uint16_t>(dir, UINT16, TwoChannels, size, 0,
                                    [&](int, int i, int c)
                                    { return uint16_t(c == 0 ? values[i] : 7 * 256); });
        const std::vector<glm::vec4> bins = p.EstimateHistogram();
        ASSERT_EQ(bins.size(), 256u);
        EXPECT_FLOAT_EQ(bins[0].x, 2.0f / 8); // 0, 255
        EXPECT_FLOAT_EQ(bins[1].x, 2.0f / 8); // 256, 511
        EXPECT_FLOAT_EQ(bins[3].x, 1.0f / 8); // 1000
        EXPECT_FLOAT_EQ(bins[128].x, 1.0f / 8);
        EXPECT_FLOAT_EQ(bins[255].x, 2.0f / 8);
        EXPECT_FLOAT_EQ(bins[7].y, 1.0f);
        for (const glm::vec4& b : bins)
        {
            EXPECT_EQ(b.z, 0.0f);
            EXPECT_EQ(b.w, 0.0f);
        }
        // Stored for the volume menus under the raw key.
        EXPECT_EQ(ReadDBVec4List(p.GetDBAccessor(), "estimatedHistogram", {}), bins);
    }
    {
        VeTest::TempDir dir;
        const float values[8] = {-1.0f, 0.0f, 0.001f, 0.5f, 0.99f, 1.0f, 7.0f, 0.25f};
        Project p = Build<float>(dir, FLOAT, SingleChannel, size, 0,
                                 [&](int, int i, int) { return values[i]; });
        const std::vector<glm::vec4> bins = p.EstimateHistogram();
        EXPECT_FLOAT_EQ(bins[0].x, 3.0f / 8); // below 0, 0 and 0.001
        EXPECT_FLOAT_EQ(bins[64].x, 1.0f / 8);
        EXPECT_FLOAT_EQ(bins[128].x, 1.0f / 8);
        EXPECT_FLOAT_EQ(bins[253].x, 1.0f / 8);
        EXPECT_FLOAT_EQ(bins[255].x, 2.0f / 8); // 1 and above
    }
    {
        VeTest::TempDir dir;
        Project p = Build<uint16_t>(dir, HALF_FLOAT, SingleChannel, size, 0,
                                    [&](int, int i, int)
                                    { return uint16_t(glm::packHalf1x16(i < 4 ? 0.5f : 1.0f)); });
        const std::vector<glm::vec4> bins = p.EstimateHistogram();
        EXPECT_FLOAT_EQ(bins[128].x, 0.5f);
        EXPECT_FLOAT_EQ(bins[255].x, 0.5f);
    }
    {
        VeTest::TempDir dir;
        Project p = Build<uint32_t>(dir, UINT32, ThreeChannels, size, 0,
                                    [&](int, int, int c) { return uint32_t(c) << 25; });
        const std::vector<glm::vec4> bins = p.EstimateHistogram();
        EXPECT_EQ(bins[0], glm::vec4(1, 0, 0, 0));
        EXPECT_EQ(bins[2], glm::vec4(0, 1, 0, 0));
        EXPECT_EQ(bins[4], glm::vec4(0, 0, 1, 0));
    }
}

// The blocks of level min(H, 2) are sampled (64 at most), and only the voxels over the
// image when its size is known.
TEST(ProjectIOHistogramEstimate, SamplesTheLowResolutionLevelOverTheImage)
{
    const glm::ivec3 size(4, 4, 4);
    VeTest::TempDir dir;
    // Height 3: the root and level 1 hold 200, level 2 holds its cell's x (0..3) * 10,
    // the leaves 250.
    Project p = Build<uint8_t>(dir, UINT8, SingleChannel, size, 3,
                               [](int path, int, int)
                               {
                                   const int level = OctreeLayout::GetLevel(path);
                                   if (level == 2)
                                   {
                                       return uint8_t(OctreeLayout::GetCell(path).x * 10);
                                   }
                                   return uint8_t(level == 3 ? 250 : 200);
                               });
    std::vector<glm::vec4> bins = p.EstimateHistogram();
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_FLOAT_EQ(bins[size_t(x * 10)].x, 0.25f) << x;
    }
    EXPECT_EQ(bins[200].x, 0.0f);
    EXPECT_EQ(bins[250].x, 0.0f);

    // The padded tree is 32 voxels per axis and a level-2 block covers 8 of them with
    // 4 voxels. An image 20 wide covers cells x 0 and 1 wholly and 2 of the 4 voxel
    // columns of cell 2: 4 + 4 + 2 columns of every (y, z).
    p.SetUnpaddedImageDimensions(glm::ivec3(20, 32, 32));
    bins = p.EstimateHistogram();
    EXPECT_FLOAT_EQ(bins[0].x, 0.4f);
    EXPECT_FLOAT_EQ(bins[10].x, 0.4f);
    EXPECT_FLOAT_EQ(bins[20].x, 0.2f);
    EXPECT_EQ(bins[30].x, 0.0f);
}

TEST(ProjectIOHistogramEstimate, ProjectsWithoutBlocksGiveZeroBins)
{
    VeTest::TempDir dir;
    Project created = CreateProject(dir.Path(), "empty", false);
    std::vector<glm::vec4> bins = created.EstimateHistogram();
    ASSERT_EQ(bins.size(), 256u);
    EXPECT_EQ(bins[0], glm::vec4(0.0f));
    EXPECT_FALSE(created.GetDBAccessor().Exists("estimatedHistogram"));
    EXPECT_EQ(Project().EstimateHistogram(), std::vector<glm::vec4>(256, glm::vec4(0.0f)));
}
