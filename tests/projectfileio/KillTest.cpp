#include "ProjectTestUtil.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
const glm::ivec3 kSize(16, 16, 8);
} // namespace

TEST(ProjectIOKill, KilledConversionOpensWithTheMessage)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const std::filesystem::path path = dir / "k" / "k.veg";
    KillWhileWriting(
        [&]
        {
            Project project = CreateProject(dir.Path(), "k", false);
            project.Init(UINT16, SingleChannel, kSize, 1000, 2);
            for (int f = 0;; ++f)
            {
                for (int p = 72; p >= 0; --p)
                {
                    project.AddBlock(MakeBlock(Raster::R16, kSize, f % 1000, p), f % 1000, p, {},
                                     false);
                }
                project.Wait();
            }
        },
        path, 200000);
    Project opened = OpenProject(path);
    EXPECT_EQ(opened.GetStatus(), PS_CLOSED);
    EXPECT_TRUE(log.Contains("The file is invalid. Conversion process was interrupted."));
}

TEST(ProjectIOKill, KilledAppendKeepsEveryCompleteTimePoint)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    Convert(dir.Path(), "a", Raster::R16, kSize, 1, 2);
    const std::filesystem::path path = dir / "a" / "a.veg";
    const uint64_t start = std::filesystem::file_size(path);
    KillWhileWriting(
        [&]
        {
            Project project = OpenProject(path);
            for (int f = 1;; ++f)
            {
                for (int p = 72; p >= 0; --p)
                {
                    project.AddBlock(MakeBlock(Raster::R16, kSize, f, p), f, p, {}, false);
                }
                if (f % 3 == 0)
                {
                    project.Wait();
                }
            }
        },
        path, start + 400000);
    Project opened = OpenProject(path);
    ASSERT_EQ(opened.GetStatus(), PS_OPEN);
    const int frames = opened.GetFrameCount();
    EXPECT_GE(frames, 1);
    for (int f = 0; f < frames; ++f)
    {
        for (int p = 0; p < 73; ++p)
        {
            ASSERT_TRUE(SameVoxels(opened.GetBlockSynchronous(f, p, {}, false),
                                   MakeBlock(Raster::R16, kSize, f, p)))
                << f << " " << p << " of " << frames;
        }
    }
}
