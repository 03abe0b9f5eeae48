#include "ProjectTestUtil.h"
#include "projectfileio/detail/FileFormat.h"
#include "qeframework/qefilesystem/file/QeSerialisation.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

using namespace ProjectIO;
using namespace ProjectTest;

namespace
{
const glm::ivec3 kSize(8, 8, 4);

// Adds the nine blocks of one frame of a height-1 tree, the root last.
void AddFrame(Project& project, int frame, uint32_t seed = 1, bool withRoot = true)
{
    for (int p = 8; p >= (withRoot ? 0 : 1); --p)
    {
        ASSERT_TRUE(project.AddBlock(MakeBlock(Raster::R8, kSize, frame, p, false, seed), frame, p,
                                     {}, true));
    }
}

void ExpectFrame(Project& project, int frame, uint32_t seed = 1)
{
    for (int p = 0; p < 9; ++p)
    {
        EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(frame, p, {}, false),
                               MakeBlock(Raster::R8, kSize, frame, p, false, seed)))
            << frame << " " << p;
    }
}
} // namespace

TEST(ProjectIOAppend, NewTimePointRaisesFrameCountWhenItsRootIsStored)
{
    VeTest::TempDir dir;
    Convert(dir.Path(), "live", Raster::R8, kSize, 1, 1);
    const std::filesystem::path path = dir / "live" / "live.veg";
    {
        Project project = OpenProject(path);
        ASSERT_EQ(project.GetFrameCount(), 1);
        AddFrame(project, 1, 1, false);
        project.Wait();
        EXPECT_EQ(project.GetFrameCount(), 1); // no root yet
        EXPECT_TRUE(project.DoesBlockExist(1, 5));
        ASSERT_TRUE(project.AddBlock(MakeBlock(Raster::R8, kSize, 1, 0), 1, 0, {}, true));
        project.Wait();
        EXPECT_EQ(project.GetFrameCount(), 2);
        // The new time point is already on disk with its index: a copy opens whole.
        std::filesystem::create_directories(dir / "copy");
        std::filesystem::copy_file(path, dir / "copy" / "live.veg");
        Project copy = OpenProject(dir / "copy" / "live.veg");
        ASSERT_EQ(copy.GetStatus(), PS_OPEN);
        EXPECT_EQ(copy.GetFrameCount(), 2);
        ExpectFrame(copy, 1);
    }
    Project reopened = OpenProject(path);
    EXPECT_EQ(reopened.GetFrameCount(), 2);
    ExpectFrame(reopened, 0);
    ExpectFrame(reopened, 1);
}

TEST(ProjectIOAppend, CrashDuringAppendKeepsWhatWasThere)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    Convert(dir.Path(), "grow", Raster::R8, kSize, 1, 1);
    const std::filesystem::path path = dir / "grow" / "grow.veg";
    const uint64_t finished = std::filesystem::file_size(path);
    std::vector<uint8_t> crashed;
    uint64_t afterFrame1 = 0;
    {
        Project project = OpenProject(path);
        AddFrame(project, 1);
        project.Wait();
        afterFrame1 = std::filesystem::file_size(path);
        // Frame 2 without its root: records appended, no new index yet.
        AddFrame(project, 2, 1, false);
        project.Wait();
        crashed = ReadAll(path); // what a kill now would leave
        ASSERT_GT(crashed.size(), afterFrame1);
    }
    std::filesystem::create_directories(dir / "copy");
    const std::filesystem::path copy = dir / "copy" / "grow.veg";
    std::filesystem::copy_file(dir / "grow" / "grow.vem", dir / "copy" / "grow.vem");
    // Cut anywhere after the last complete index: opens as it was then, with a warning.
    for (uint64_t cut = afterFrame1; cut <= crashed.size(); cut += 29)
    {
        log.Clear();
        WriteAll(copy, std::vector<uint8_t>(crashed.begin(), crashed.begin() + long(cut)));
        Project project = OpenProject(copy);
        ASSERT_EQ(project.GetStatus(), PS_OPEN) << cut;
        EXPECT_EQ(project.GetFrameCount(), 2);
        ExpectFrame(project, 0);
        ExpectFrame(project, 1);
        EXPECT_FALSE(project.DoesBlockExist(2, 5));
        if (cut != afterFrame1)
        {
            EXPECT_TRUE(log.Contains("ends with an incomplete write")) << cut;
        }
    }
    // Cut between the first and the second index: the first one is found.
    for (uint64_t cut = finished; cut < afterFrame1; cut += 31)
    {
        WriteAll(copy, std::vector<uint8_t>(crashed.begin(), crashed.begin() + long(cut)));
        Project project = OpenProject(copy);
        ASSERT_EQ(project.GetStatus(), PS_OPEN) << cut;
        EXPECT_EQ(project.GetFrameCount(), 1);
        ExpectFrame(project, 0);
    }
    // A recovered project takes new blocks after the damaged tail and keeps them.
    WriteAll(copy, std::vector<uint8_t>(crashed.begin(), crashed.begin() + long(afterFrame1 + 50)));
    {
        Project project = OpenProject(copy);
        AddFrame(project, 2, 7);
        project.Wait();
    }
    Project again = OpenProject(copy);
    EXPECT_EQ(again.GetFrameCount(), 3);
    ExpectFrame(again, 1);
    ExpectFrame(again, 2, 7);
}

TEST(ProjectIOAppend, LiveBuilderReachesHeaderFileLockAndIndex)
{
    VeTest::TempDir dir;
    {
        Project created = CreateProject(dir.Path(), "live", false); // no header yet
    }
    const std::filesystem::path path = dir / "live" / "live.veg";
    Project project = OpenProject(path);
    ProjectImplStandard* impl = Standard(project);
    ASSERT_NE(impl, nullptr);
    ASSERT_EQ(project.GetBlockSize(), glm::ivec3(0));
    {
        // The builder writes a new project's header itself, under both locks.
        std::lock_guard indexLock(impl->GetIndexMutex());
        ProjectHeader& header = impl->GetHeader();
        header.blockSize = kSize;
        header.frameCount = 0;
        header.pyramidHeight = 1;
        header.channels = SingleChannel;
        header.dataType = UINT8;
        std::lock_guard fileLock(impl->GetContainerFileMutex());
        Qe::FileHandle& file = impl->GetContainerFile();
        const size_t position = file.Tell();
        file.Seek(8);
        QeSerialisation::WriteProjectHeader(file, header);
        file.Seek(position);
    }
    AddFrame(project, 0);
    project.Wait();
    EXPECT_EQ(project.GetFrameCount(), 1);
    {
        // A dropped time point repeats the previous one through the index.
        std::lock_guard indexLock(impl->GetIndexMutex());
        BlockIndex& index = impl->GetBlockIndex();
        ASSERT_TRUE(index.Grow(8, 2, 1));
        for (int p = 0; p < index.GetBlocksPerFrame(); ++p)
        {
            index.SetOffset(1, p, index.GetOffset(0, p));
        }
        impl->GetHeader().frameCount = 2;
    }
    project.Close();
    Project reopened = OpenProject(path);
    ASSERT_EQ(reopened.GetStatus(), PS_OPEN);
    EXPECT_EQ(reopened.GetFrameCount(), 2);
    ExpectFrame(reopened, 0);
    for (int p = 0; p < 9; ++p)
    {
        EXPECT_TRUE(SameVoxels(reopened.GetBlockSynchronous(1, p, {}, false),
                               MakeBlock(Raster::R8, kSize, 0, p)));
    }
}

TEST(ProjectIOAppend, HeaderCountingMoreFramesThanTheIndexHoldsIsCorrected)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    Convert(dir.Path(), "h", Raster::R8, kSize, 2, 1);
    const std::filesystem::path path = dir / "h" / "h.veg";
    std::vector<uint8_t> bytes = ReadAll(path);
    const int32_t frames = 40;
    std::memcpy(bytes.data() + 20, &frames, 4);
    WriteAll(path, bytes);
    Project project = OpenProject(path);
    ASSERT_EQ(project.GetStatus(), PS_OPEN);
    EXPECT_EQ(project.GetFrameCount(), 2);
    EXPECT_TRUE(log.Contains("counts 40 frames but holds 2"));
    ExpectFrame(project, 1);
}
