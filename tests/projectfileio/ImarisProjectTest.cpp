// Imaris files opened as read-only projects: every block of every level against the
// file's own levels (or, for levels that halve some axes only, the halving rule over the
// others), the metadata from the file, refused writes and refused damaged files. That
// levels a file lacks are built as a conversion builds them is tested with the
// conversion.
#include "ProjectTestUtil.h"
#include "projectfileio/ProjectIO.h"
#include "projectfileio/detail/ImarisPyramid.h"
#include "projectfileio/detail/ProjectImplImaris.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ProjectIO::ImarisPyramid;
using ProjectIO::Project;
using ProjectIO::ProjectImplImaris;

namespace
{
// The formulas of make_imaris_fixtures.py.
uint32_t FileValue(int x, int y, int z, int t, int c, int level, bool eightBit)
{
    if (eightBit)
    {
        return uint32_t((x * 7 + y * 13 + z * 29 + t * 51 + c * 101 + level * 17) % 251);
    }
    return uint32_t((x * 7 + y * 131 + z * 1009 + t * 5003 + c * 20011 + level * 3) % 65521);
}

uint32_t Voxel(const Raster& r, int x, int y, int z, int c)
{
    const int bytes = int(r.GetBytesPerVoxel()) / int(r.GetDataType() / 3 + 1);
    const uint8_t* p = r.GetScanLinePtr(y, z, true) +
                       (size_t(x) * size_t(r.GetBytesPerVoxel()) + size_t(c) * size_t(bytes));
    return bytes == 1 ? p[0] : uint32_t(p[0] | (p[1] << 8));
}

// Every voxel of the block of (frame, path) against `expected`; a few mismatches are
// shown.
::testing::AssertionResult BlockIs(const Raster& block, const glm::ivec3& size, int channels,
                                   const std::function<uint32_t(glm::ivec3, int)>& expected)
{
    if (!block.Valid() || block.GetSize() != size)
    {
        return ::testing::AssertionFailure() << "no block of the block size";
    }
    int mismatches = 0;
    std::string shown;
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < channels; ++c)
                {
                    const uint32_t want = expected(glm::ivec3(x, y, z), c);
                    const uint32_t got = Voxel(block, x, y, z, c);
                    if (got != want && ++mismatches <= 3)
                    {
                        shown += " (" + std::to_string(x) + "," + std::to_string(y) + "," +
                                 std::to_string(z) + ") ch " + std::to_string(c) + ": " +
                                 std::to_string(got) + " != " + std::to_string(want);
                    }
                }
    if (mismatches != 0)
    {
        return ::testing::AssertionFailure() << mismatches << " voxels differ:" << shown;
    }
    return ::testing::AssertionSuccess();
}

class ImarisProjectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_files = std::make_unique<VeTest::PythonFixtures>(
            (VE_TEST_SOURCE_DIR / "make_imaris_fixtures.py").string());
    }
    static void TearDownTestSuite() { s_files.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_files->Written()) << "h5py could not write the fixtures";
        // Each test gets its own copy: opening writes the metadata store beside it.
        for (const auto& entry : std::filesystem::directory_iterator(s_files->Path()))
        {
            if (entry.path().extension() == ".ims")
            {
                std::filesystem::copy_file(entry.path(), m_dir / entry.path().filename().string());
            }
        }
    }

    std::filesystem::path Copy(const std::string& name) const { return m_dir / name; }

    // The project of a file with the given tree (or the one chosen from the file).
    Project OpenWith(const std::string& name, glm::ivec3 block = glm::ivec3(0), int height = 0)
    {
        ProjectImplImaris::Options options;
        options.blockSize = block;
        options.pyramidHeight = height;
        Ve::Result<std::shared_ptr<ProjectImplImaris>> impl =
            ProjectImplImaris::Open(Copy(name), options);
        EXPECT_TRUE(impl.IsOk()) << impl.Reason();
        return impl ? Project(impl.Value()) : Project();
    }

    static inline std::unique_ptr<VeTest::PythonFixtures> s_files;
    VeTest::TempDir m_dir;
};

struct PyramidFile
{
    const char* name;
    bool eightBit;
    std::vector<glm::ivec3> levels;
    glm::ivec3 block;
    int height;
    int frames;
    int channels;
};

TEST_F(ImarisProjectTest, EveryBlockOfEveryLevelIsTheFilesOwnLevel)
{
    const PyramidFile files[] = {
        {"pyramid_u16.ims", false, {{45, 38, 21}, {23, 19, 11}, {12, 10, 6}}, {16, 12, 8}, 2, 2, 2},
        {"pyramid_u8.ims", true, {{40, 33, 17}, {20, 16, 8}, {10, 8, 4}}, {12, 12, 8}, 2, 2, 2},
    };
    for (const PyramidFile& file : files)
    {
        SCOPED_TRACE(file.name);
        Project project = OpenWith(file.name, file.block, file.height);
        ASSERT_EQ(project.GetStatus(), ProjectIO::PS_OPEN);
        EXPECT_EQ(project.GetBlockSize(), file.block);
        EXPECT_EQ(project.GetPyramidHeight(), file.height);
        EXPECT_EQ(project.GetTreeK(), 8);
        EXPECT_EQ(project.GetFrameCount(), file.frames);
        EXPECT_EQ(project.GetChannelCount(), ProjectIO::Channels(file.channels));
        EXPECT_EQ(project.GetDataType(), file.eightBit ? ProjectIO::UINT8 : ProjectIO::UINT16);
        const OctreeLayout layout(file.block, file.height);
        for (int frame = 0; frame < file.frames; ++frame)
        {
            for (int path = 0; path < layout.GetBlockCountPerFrame(); ++path)
            {
                EXPECT_TRUE(project.DoesBlockExist(frame, path));
                const int level = file.height - OctreeLayout::GetLevel(path);
                const glm::ivec3 origin = OctreeLayout::GetCell(path) * file.block;
                const glm::ivec3 size = file.levels[size_t(level)];
                const Raster block =
                    project.GetBlockSynchronous(frame, path, MemoryReservation(), false);
                EXPECT_TRUE(BlockIs(block, file.block, file.channels,
                                    [&](glm::ivec3 p, int c)
                                    {
                                        const glm::ivec3 q = origin + p;
                                        const bool inside = glm::all(glm::lessThan(q, size));
                                        return inside ? FileValue(q.x, q.y, q.z, frame, c, level,
                                                                  file.eightBit)
                                                      : 0u;
                                    }))
                    << "frame " << frame << " path " << path;
            }
        }
        EXPECT_FALSE(project.DoesBlockExist(file.frames, 0));
        EXPECT_FALSE(project.DoesBlockExist(0, layout.GetBlockCountPerFrame()));
        EXPECT_FALSE(project.GetBlockSynchronous(-1, 0, MemoryReservation(), false).Valid());
    }
}

TEST_F(ImarisProjectTest, BlocksQueuedThroughTheCacheArriveAndStayHeld)
{
    Project project = OpenWith("pyramid_u8.ims", glm::ivec3(12, 12, 8), 2);
    const int perFrame = int(OctreeLayout::GetBlockCountForHeight(2));
    std::vector<Raster> direct;
    for (int frame = 0; frame < 2; ++frame)
    {
        for (int path = 0; path < perFrame; ++path)
        {
            direct.push_back(project.GetBlockSynchronous(frame, path, MemoryReservation(), false));
            // Not wanted any more: skipped, and requestable again later.
            EXPECT_FALSE(project.GetBlock(frame, path, true, [] { return false; }).Valid());
        }
    }
    // Several threads ask for every block at once and poll until each arrived.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                for (int frame = 0; frame < 2; ++frame)
                {
                    for (int path = 0; path < perFrame; ++path)
                    {
                        Raster block;
                        while (!(block = project.GetBlock(frame, path, true, [] { return true; }))
                                    .Valid() &&
                               std::chrono::steady_clock::now() < deadline)
                        {
                            std::this_thread::yield();
                        }
                        wrong += !ProjectTest::SameVoxels(block,
                                                          direct[size_t(frame * perFrame + path)]);
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // Held now: polling without a request answers at once.
    EXPECT_TRUE(project.GetBlock(1, perFrame - 1, false, {}).Valid());
}

TEST_F(ImarisProjectTest, LevelsThatHalveSomeAxesServeTheOthersHalvedByTheRule)
{
    VeTest::LogCapture log;
    // Levels (40, 36, 16), (20, 18, 16), (10, 9, 8) and (13, 12, 16); the tree's padded
    // size (48, 48, 16) leaves z no border, so each voxel is the rounded mean of a pair.
    Project project = OpenWith("aniso_u16.ims", glm::ivec3(12, 12, 4), 2);
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_OPEN);
    EXPECT_TRUE(log.Contains("Resolution level 3 of")) << log.Text();
    EXPECT_TRUE(log.Contains("aniso_u16.ims (13 x 12 x 16 voxels) does not halve the image"))
        << log.Text();
    const glm::ivec3 block(12, 12, 4);
    const glm::ivec3 levelSize[3] = {{40, 36, 16}, {20, 18, 16}, {10, 9, 8}};
    auto file = [&](int level, glm::ivec3 q, int frame)
    {
        return glm::all(glm::lessThan(q, levelSize[level]))
                   ? FileValue(q.x, q.y, q.z, frame, 0, level, false)
                   : 0u;
    };
    for (int frame = 0; frame < 2; ++frame)
    {
        for (int path = 0; path < 73; ++path)
        {
            const int treeLevel = OctreeLayout::GetLevel(path);
            const glm::ivec3 origin = OctreeLayout::GetCell(path) * block;
            const Raster got = project.GetBlockSynchronous(frame, path, MemoryReservation(), false);
            EXPECT_TRUE(
                BlockIs(got, block, 1,
                        [&](glm::ivec3 p, int)
                        {
                            const glm::ivec3 q = origin + p;
                            if (treeLevel == 2)
                            {
                                return file(0, q, frame);
                            }
                            // Level 1 of the tree from file level 1, the root from
                            // file level 2: z halved.
                            const int source = treeLevel == 1 ? 1 : 2;
                            const glm::ivec3 even(q.x, q.y, 2 * q.z);
                            const glm::ivec3 odd(q.x, q.y, 2 * q.z + 1);
                            return (file(source, even, frame) + file(source, odd, frame) + 1) / 2;
                        }))
                << "frame " << frame << " path " << path;
        }
    }
}

TEST_F(ImarisProjectTest, TheFileGivesTheMetadataAndOpensThroughTheProjectFunctions)
{
    const std::filesystem::path path = Copy("pyramid_u16.ims");
    EXPECT_TRUE(ProjectIO::IsAProjectFile(path));
    EXPECT_FALSE(ProjectIO::IsProjectSigned(path));
    const auto before = std::filesystem::last_write_time(path);
    const std::vector<uint8_t> bytes = ProjectTest::ReadAll(path);
    {
        Project project = ProjectIO::OpenProject(path);
        ASSERT_EQ(project.GetStatus(), ProjectIO::PS_OPEN);
        // The tree chosen from the file: whole 8-voxel chunks covering the small image.
        EXPECT_EQ(project.GetBlockSize(), glm::ivec3(48, 40, 24));
        EXPECT_EQ(project.GetPyramidHeight(), 0);
        EXPECT_EQ(project.GetUnpaddedImageDimensions(), glm::ivec3(45, 38, 21));
        const glm::vec3 voxel = project.GetVoxelSize();
        EXPECT_NEAR(voxel.x, 0.25f, 1e-6f);
        EXPECT_NEAR(voxel.y, 0.5f, 1e-6f);
        EXPECT_NEAR(voxel.z, 2.0f, 1e-6f);
        EXPECT_EQ(project.GetVoxelUnit(), "\xCE\xBCm");
        EXPECT_EQ(project.GetChannelNames(), (std::vector<std::string>{"Dye 0", "Dye 1"}));
        EXPECT_EQ(project.GetProjectName(), "pyramid_u16");
        EXPECT_EQ(project.GetPathToVegFile(), path);
        EXPECT_EQ(project.GetPathToVekFile(), Copy("pyramid_u16.vek"));
        EXPECT_EQ(project.GetCurrentExperiment(), "default");
        EXPECT_FALSE(project.GetProjectCreationTime().empty());
        // A second open shares the project.
        Project again = ProjectIO::OpenProject(path);
        EXPECT_EQ(ProjectIO::ProjectTestAccess::Implementation(again),
                  ProjectIO::ProjectTestAccess::Implementation(project));

        // The root is the whole finest level.
        const Raster root = project.GetBlockSynchronous(1, 0, MemoryReservation(), true);
        EXPECT_TRUE(BlockIs(root, glm::ivec3(48, 40, 24), 2,
                            [](glm::ivec3 p, int c)
                            {
                                return glm::all(glm::lessThan(p, glm::ivec3(45, 38, 21)))
                                           ? FileValue(p.x, p.y, p.z, 1, c, 0, false)
                                           : 0u;
                            }));
        EXPECT_EQ(project.CreateBlockHash().size(), 16u);

        // Metadata goes to the store beside the file; a stored value wins over the file's.
        project.SetVoxelSize(1.0f, 2.0f, 3.0f);
        EXPECT_TRUE(project.CreateLabel("default", "nucleus"));
    }
    EXPECT_TRUE(std::filesystem::exists(Copy("pyramid_u16.vem")));
    EXPECT_TRUE(std::filesystem::is_directory(Copy("pyramid_u16_meta")));
    EXPECT_EQ(ProjectTest::ReadAll(path), bytes);
    EXPECT_EQ(std::filesystem::last_write_time(path), before);

    // Copied as the file and its archive only, it opens with its metadata.
    VeTest::TempDir elsewhere;
    std::filesystem::copy_file(path, elsewhere / "copy.ims");
    std::filesystem::copy_file(Copy("pyramid_u16.vem"), elsewhere / "copy.vem");
    Project copy = ProjectIO::OpenProject(elsewhere / "copy.ims");
    ASSERT_EQ(copy.GetStatus(), ProjectIO::PS_OPEN);
    EXPECT_EQ(copy.GetVoxelSize(), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(copy.GetDBAccessor().GetDirectoryValues<std::string>("default::labels::").size(), 1u);
}

TEST_F(ImarisProjectTest, WritingIsRefusedAndTheFileIsNeverChanged)
{
    const std::filesystem::path path = Copy("pyramid_u8.ims");
    const std::vector<uint8_t> bytes = ProjectTest::ReadAll(path);
    Project project = ProjectIO::OpenProject(path);
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_OPEN);
    const glm::ivec3 block = project.GetBlockSize();
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    project.Init(ProjectIO::UINT8, ProjectIO::TwoChannels, block, 2, 0);
    EXPECT_FALSE(project.AddBlock(Raster::ConstructEmpty(Raster::RG8, block), 0, 0,
                                  MemoryReservation(), true));
    project.FinilizeConversion();
    project.Wait();
    // One error for each of the three, naming the file.
    const std::string text = log.Text();
    const std::string refusal = path.string() + " is an Imaris file, opened read-only: ";
    size_t count = 0;
    for (size_t at = text.find(refusal); at != std::string::npos; at = text.find(refusal, at + 1))
    {
        ++count;
    }
    EXPECT_EQ(count, 3u) << text;
    EXPECT_TRUE(log.Contains("blocks cannot be added to it. The file is never changed.")) << text;
    EXPECT_TRUE(log.Contains("E: ")) << text;
    EXPECT_FALSE(log.Contains("W: ")) << text;
    EXPECT_EQ(project.GetStatus(), ProjectIO::PS_OPEN);
    EXPECT_EQ(project.GetBlockSize(), block);
    // The block that was offered is not what the project holds.
    const Raster root = project.GetBlockSynchronous(0, 0, MemoryReservation(), false);
    EXPECT_EQ(Voxel(root, 1, 0, 0, 0), FileValue(1, 0, 0, 0, 0, 0, true));
    project.Close();
    EXPECT_EQ(ProjectTest::ReadAll(path), bytes);
}

TEST_F(ImarisProjectTest, DamagedFilesAreRefusedWithTheirNameAndReason)
{
    struct Case
    {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"not_hdf5.ims", "not a readable HDF5 file"},
        {"truncated.ims", "truncated file"},
        {"missing.ims", "does not exist"},
        {"plain.ims", "without the Imaris layout"},
        {"no_timepoint.ims", "no \"TimePoint 0\""},
        {"missing_dataset.ims",
         "\"/DataSet/ResolutionLevel 1/TimePoint 1/Channel 1/Data\" is missing or unreadable"},
        {"wrong_type.ims", "\"/DataSet/ResolutionLevel 0/TimePoint 1/Channel 1/Data\" holds "
                           "another voxel type"},
        {"short_dataset.ims", "\"/DataSet/ResolutionLevel 0/TimePoint 1/Channel 0/Data\" holds "
                              "10 x 9 x 4 voxels, less than its level's image of 20 x 18 x 9"},
        {"absurd_extent.ims",
         "its image of 1000000000 x 1000000000 x 1000000000 voxels is larger than a project "
         "can address"},
        {"too_wide.ims", "the image size of resolution level 0 is not usable"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VeTest::LogCapture log;
        testing::internal::CaptureStderr();
        Project project = ProjectIO::OpenProject(Copy(c.name));
        const std::string stderrText = testing::internal::GetCapturedStderr();
        EXPECT_EQ(stderrText.find("HDF5-DIAG"), std::string::npos) << stderrText;
        EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CLOSED);
        EXPECT_EQ(project.GetBlockSize(), glm::ivec3(0));
        EXPECT_TRUE(log.Contains("The Imaris file " + Copy(c.name).string() +
                                 " cannot be opened as a project: "))
            << log.Text();
        EXPECT_TRUE(log.Contains(c.reason)) << log.Text();
        // Nothing is left beside a file that did not open.
        EXPECT_FALSE(
            std::filesystem::exists(Copy(std::filesystem::path(c.name).stem().string() + "_meta")));
    }
}

TEST_F(ImarisProjectTest, ADamagedChunkFailsItsBlocksOnly)
{
    // The capture outlives the project: the read queued through the cache below logs from a
    // worker until the project is closed.
    VeTest::LogCapture log;
    Project project = OpenWith("damaged_chunk.ims", glm::ivec3(8, 8, 4), 1);
    ASSERT_EQ(project.GetStatus(), ProjectIO::PS_OPEN);
    int failed = 0;
    for (int frame = 0; frame < 2; ++frame)
    {
        for (int path = 0; path < 9; ++path)
        {
            failed += !project.GetBlockSynchronous(frame, path, MemoryReservation(), false).Valid();
        }
    }
    // The root of frame 1 and the two leaves (z 0-3 and 4-7) over the damaged chunk.
    EXPECT_EQ(failed, 3);
    EXPECT_TRUE(log.Contains(Copy("damaged_chunk.ims").string())) << log.Text();
    EXPECT_TRUE(log.Contains("of frame 1 of")) << log.Text();
    EXPECT_TRUE(log.Contains("level 0, frame 1, channel 0")) << log.Text();
    // Through the cache the failed block stays requestable and never arrives.
    EXPECT_FALSE(project.GetBlock(1, 0, true, [] { return true; }).Valid());
    EXPECT_TRUE(project.GetBlockSynchronous(0, 0, MemoryReservation(), false).Valid());
}

TEST_F(ImarisProjectTest, OnReadOnlyMediaTheStoreLivesInATemporaryFolder)
{
    const bool ran = ProjectTest::InReadOnlyFolder(
        m_dir.Path(),
        [this]
        {
            VeTest::LogCapture log;
            bool ok = true;
            {
                Project project = ProjectIO::OpenProject(Copy("pyramid_u8.ims"));
                ok = ok && project.GetStatus() == ProjectIO::PS_OPEN;
                ok = ok && project.GetDBAccessor().HasDirectory("default");
                ok = ok && project.GetBlockSynchronous(0, 0, MemoryReservation(), false).Valid();
                ok = ok && project.CreateLabel("default", "kept until closed");
                ok = ok && project.GetDBAccessor()
                                   .GetDirectoryValues<std::string>("default::labels::")
                                   .size() == 1;
            }
            ok = ok && log.Contains("are not kept: its folder cannot be written") &&
                 !log.Contains("E: ");
            ok = ok && !std::filesystem::exists(Copy("pyramid_u8_meta")) &&
                 !std::filesystem::exists(Copy("pyramid_u8.vem"));
            if (!ok)
            {
                std::fprintf(stderr, "%s\n", log.Text().c_str());
            }
            return ok;
        });
    if (!ran)
    {
        GTEST_SKIP() << "no read-only folder can be made here";
    }
}

TEST(ImarisPyramid, TheTreeCoversTheImageWithWholeChunks)
{
    struct Case
    {
        glm::ivec3 image;
        glm::ivec3 chunk;
        glm::ivec3 block;
        int height;
    };
    const Case cases[] = {
        // Small images: one block of whole chunks.
        {{45, 38, 21}, {8, 8, 8}, {48, 40, 24}, 0},
        // Flat chunks: blocks grow to the target side, z only as far as the height needs.
        {{2048, 2048, 500}, {256, 256, 8}, {256, 256, 64}, 3},
        // Chunk sides that are not multiples of 4 are taken four times over.
        {{1000, 1000, 100}, {10, 10, 10}, {80, 80, 20}, 4},
        // Not chunked: the image halved until blocks are within the target size, multiples
        // of 4.
        {{300, 260, 24}, {0, 0, 0}, {76, 68, 8}, 2},
        {{5, 3, 1}, {0, 0, 0}, {8, 4, 4}, 0},
        // Chunks too large to be a block grid.
        {{600, 600, 600}, {1024, 1024, 1024}, {76, 76, 76}, 3},
        // Wider than 2^10 blocks of the target side: larger blocks.
        {{200000, 200000, 8}, {256, 256, 8}, {256, 256, 8}, 10},
        {{300000, 4, 4}, {0, 0, 0}, {296, 4, 4}, 10},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.image.x << "x" << c.image.y << "x" << c.image.z);
        const OctreeLayout layout = ImarisPyramid::ChooseLayout(c.image, c.chunk);
        ASSERT_TRUE(layout.Valid());
        EXPECT_EQ(layout.GetBlockSize(), c.block);
        EXPECT_EQ(layout.GetPyramidHeight(), c.height);
        EXPECT_TRUE(glm::all(glm::greaterThanEqual(layout.GetPaddedSize(), c.image)));
    }
    EXPECT_FALSE(ImarisPyramid::ChooseLayout(glm::ivec3(0, 4, 4), glm::ivec3(0)).Valid());
    EXPECT_FALSE(ImarisPyramid::ChooseLayout(glm::ivec3(1000000000), glm::ivec3(64)).Valid());
}

TEST(ImarisPyramid, LevelsAreTheImageHalvedByPowersOfTwo)
{
    struct Case
    {
        glm::ivec3 level;
        glm::ivec3 exponents; // (-1, -1, -1): not a halving
    };
    const glm::ivec3 image(45, 38, 1);
    const Case cases[] = {
        {{45, 38, 1}, {0, 0, 0}},   {{23, 19, 1}, {1, 1, 0}},    {{22, 19, 1}, {1, 1, 0}},
        {{12, 10, 1}, {2, 2, 0}},   {{11, 9, 1}, {2, 2, 0}},     {{1, 1, 1}, {5, 5, 0}},
        {{45, 19, 1}, {0, 1, 0}},   {{30, 19, 1}, {-1, -1, -1}}, {{46, 38, 1}, {-1, -1, -1}},
        {{0, 19, 1}, {-1, -1, -1}},
    };
    for (const Case& c : cases)
    {
        const std::optional<glm::ivec3> e = ImarisPyramid::LevelExponents(image, c.level);
        EXPECT_EQ(e.value_or(glm::ivec3(-1)), c.exponents)
            << c.level.x << "x" << c.level.y << "x" << c.level.z;
    }

    // The coarsest level no coarser than a node on any axis is its source.
    const ImarisPyramid pyramid(OctreeLayout(glm::ivec3(12, 12, 4), 2),
                                {{40, 36, 16}, {20, 18, 16}, {10, 9, 8}, {13, 12, 16}});
    EXPECT_EQ(pyramid.GetUnusableLevels(), std::vector<int>{3});
    EXPECT_EQ(pyramid.ExactLevel(glm::ivec3(1, 1, 0)), 1);
    EXPECT_EQ(pyramid.ExactLevel(glm::ivec3(1, 1, 1)), -1);
    EXPECT_EQ(pyramid.SourceLevel(glm::ivec3(1, 1, 1)), 1);
    EXPECT_EQ(pyramid.SourceLevel(glm::ivec3(2, 2, 2)), 2);
    EXPECT_EQ(pyramid.SourceLevel(glm::ivec3(0, 0, 2)), 0);
    EXPECT_TRUE(pyramid.IsOutside({glm::ivec3(0), glm::ivec3(0, 3, 0)}));
    EXPECT_FALSE(pyramid.IsOutside({glm::ivec3(0), glm::ivec3(3, 2, 3)}));
    EXPECT_TRUE(pyramid.IsOutside({glm::ivec3(1), glm::ivec3(0, 0, 2)}));
}
} // namespace
