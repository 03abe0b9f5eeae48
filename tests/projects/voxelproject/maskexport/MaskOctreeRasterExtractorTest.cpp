#include "projects/voxelproject/maskexport/MaskOctreeRasterExtractor.h"
#include "ExportFixture.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "taskmanager/TaskManager.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace MaskExportTest;

namespace
{
// The labels of a box computed from the fixture's formula (level 1, frame f).
std::vector<uint16_t> ExpectedLabels(glm::ivec3 o, glm::ivec3 s, int f)
{
    std::vector<uint16_t> v;
    for (int z = 0; z < s.z; ++z)
        for (int y = 0; y < s.y; ++y)
            for (int x = 0; x < s.x; ++x)
            {
                const glm::ivec3 q = o + glm::ivec3(x, y, z);
                const bool inside = glm::all(glm::greaterThanEqual(q, glm::ivec3(0))) &&
                                    glm::all(glm::lessThan(q, kVolume));
                v.push_back(inside ? Label(q.x, q.y, q.z, f) : 0);
            }
    return v;
}

std::vector<uint16_t> Values(const Raster& r)
{
    std::vector<uint16_t> v;
    const glm::ivec3 n = r.GetSize();
    for (int z = 0; z < n.z; ++z)
        for (int y = 0; y < n.y; ++y)
        {
            const auto* row = reinterpret_cast<const uint16_t*>(r.GetScanLinePtr(y, z, true));
            v.insert(v.end(), row, row + n.x);
        }
    return v;
}

void WaitForJobs()
{
    TaskManager::GetInstance().WaitForAll();
}

// Keeps every worker of the pool busy until released, so that a job queued meanwhile
// starts only then.
class HoldAllWorkers
{
public:
    HoldAllWorkers()
    {
        TaskManager& pool = TaskManager::GetInstance();
        const int workers = int(pool.GetThreadIds().size());
        for (int i = 0; i < workers; ++i)
            pool.AddPriorityTask(
                [state = m_state]
                {
                    std::unique_lock lock(state->mutex);
                    ++state->arrived;
                    state->changed.notify_all();
                    state->changed.wait(lock, [&] { return state->released; });
                });
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] { return m_state->arrived == workers; });
    }
    void Release()
    {
        std::lock_guard lock(m_state->mutex);
        m_state->released = true;
        m_state->changed.notify_all();
    }
    ~HoldAllWorkers() { Release(); }

private:
    // Shared with the held tasks, which may look at it after this object is gone.
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
} // namespace

TEST(MaskOctreeRasterExtractor, CustomBlockMatchesTheLabelsOfAnyBox)
{
    Project p(2, 1);
    MaskOctreeRasterExtractor extractor(nullptr);
    struct Case
    {
        glm::ivec3 offset, size;
        int frame;
    };
    const Case cases[] = {
        {{0, 0, 0}, {16, 16, 8}, 0}, // the whole volume
        {{3, 5, 1}, {9, 7, 5}, 1},   // across block borders, unaligned
        {{10, 2, 6}, {4, 4, 1}, 0},  // one slice
        {{12, 12, 6}, {8, 8, 4}, 1}, // partly beyond the volume: zeros there
        {{-3, 0, 0}, {6, 3, 2}, 0},  // partly before it
        {{8, 8, 4}, {1, 1, 1}, 1},   // one voxel on a block corner
    };
    for (const Case& c : cases)
    {
        const Raster r =
            extractor.GetCustomBlock(p.project, c.frame, 1, glm::vec3(c.offset), glm::vec3(c.size));
        ASSERT_TRUE(r.Valid());
        EXPECT_EQ(r.GetDataType(), Raster::R16);
        EXPECT_EQ(r.GetSize(), c.size);
        EXPECT_EQ(Values(r), ExpectedLabels(c.offset, c.size, c.frame))
            << c.offset.x << "," << c.offset.y << "," << c.offset.z;
    }
    // Level 0: the root block as stored.
    const Raster root = extractor.GetCustomBlock(p.project, 0, 0, glm::vec3(0), glm::vec3(kBlock));
    EXPECT_EQ(Values(root)[1 + 8 * 2 + 64 * 3], RootLabel(1, 2, 3));
}

TEST(MaskOctreeRasterExtractor, CoarserBlockIsRepeatedToTheLevelAsked)
{
    Project p(1, 1);
    p.MarkEntry(2); // the leaf at (8, 0, 0) sends the reader to the root
    MaskOctreeRasterExtractor extractor(nullptr);
    const Raster r =
        extractor.GetCustomBlock(p.project, 0, 1, glm::vec3(8, 0, 0), glm::vec3(8, 8, 4));
    ASSERT_TRUE(r.Valid());
    std::vector<uint16_t> expected;
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                expected.push_back(RootLabel((8 + x) / 2, y / 2, z / 2));
    EXPECT_EQ(Values(r), expected);
}

TEST(MaskOctreeRasterExtractor, BadBoxesFramesAndLevelsGiveNoRaster)
{
    Project p(1, 1);
    MaskOctreeRasterExtractor extractor(nullptr);
    VeTest::LogCapture log;
    struct Case
    {
        int frame, level;
        glm::vec3 offset, size;
    };
    const Case cases[] = {
        {0, 1, {0, 0, 0}, {0, 4, 4}},   {0, 1, {0, 0, 0}, {-2, 4, 4}},
        {0, 1, {0, 0, 0}, {NAN, 4, 4}}, {0, 1, {INFINITY, 0, 0}, {4, 4, 4}},
        {1, 1, {0, 0, 0}, {4, 4, 4}},   {-1, 1, {0, 0, 0}, {4, 4, 4}},
        {0, 2, {0, 0, 0}, {4, 4, 4}},   {0, -1, {0, 0, 0}, {4, 4, 4}},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        EXPECT_FALSE(
            extractor.GetCustomBlock(p.project, c.frame, c.level, c.offset, c.size).Valid());
        EXPECT_TRUE(log.Contains("E: No mask box")) << log.Text();
    }
    // Far outside the volume: all zero, as the blocks that are not there.
    const Raster far =
        extractor.GetCustomBlock(p.project, 0, 1, glm::vec3(100, 100, 100), glm::vec3(4, 4, 4));
    ASSERT_TRUE(far.Valid());
    EXPECT_EQ(Values(far), std::vector<uint16_t>(64, 0));
}

TEST(MaskOctreeRasterExtractor, WithoutMaskFileOrWithOneOfOtherGeometryLabelsAreZero)
{
    Project without(1, 1, "bare", glm::ivec3(13, 14, 7), false);
    MaskOctreeRasterExtractor a(nullptr);
    VeTest::LogCapture log;
    const Raster r = a.GetCustomBlock(without.project, 0, 1, glm::vec3(0), glm::vec3(4, 4, 4));
    ASSERT_TRUE(r.Valid());
    EXPECT_EQ(Values(r), std::vector<uint16_t>(64, 0));

    // The mask file of a project with other blocks, put in place of this one's.
    Project other(3, 1, "other");
    Project p(1, 1);
    std::filesystem::copy_file(other.mask, p.mask,
                               std::filesystem::copy_options::overwrite_existing);
    MaskOctreeRasterExtractor b(nullptr);
    const Raster s = b.GetCustomBlock(p.project, 0, 1, glm::vec3(0), glm::vec3(4, 4, 4));
    ASSERT_TRUE(s.Valid());
    EXPECT_EQ(Values(s), std::vector<uint16_t>(64, 0));
    EXPECT_TRUE(log.Contains("other geometry")) << log.Text();

    // A core without a running export has no reader: zeros, no failure.
}

TEST(MaskOctreeRasterExtractor, SingleFrameExportWritesOnePlanePerFile)
{
    Project p(1, 2);
    VeTest::TempDir out;
    MaskOctreeRasterExtractor extractor(nullptr);
    extractor.ExportTiffFile(p.project, out.Path().string() + "/", {1}, true, glm::ivec3(2, 3, 1),
                             glm::ivec3(9, 6, 3));
    WaitForJobs();
    EXPECT_EQ(FileNames(out / "Mask"),
              (std::vector<std::string>{"cells_C-0_Z-00000.tiff", "cells_C-0_Z-00001.tiff",
                                        "cells_C-0_Z-00002.tiff"}));
    EXPECT_EQ(FileNames(out / "Image"),
              (std::vector<std::string>{"cells_C-1_Z-00000.tiff", "cells_C-1_Z-00001.tiff",
                                        "cells_C-1_Z-00002.tiff"}));
    for (int k = 0; k < 3; ++k)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "cells_C-0_Z-%05d.tiff", k);
        const Pages mask = ReadTiff(out / "Mask" / name);
        ASSERT_EQ(mask.sizes.size(), 1u);
        EXPECT_EQ(mask.sizes[0], glm::ivec2(9, 6));
        EXPECT_EQ(mask.samples, 1);
        EXPECT_EQ(mask.bits, 16);
        EXPECT_EQ(mask.values[0], ExpectedLabels({2, 3, 1 + k}, {9, 6, 1}, 0));
        std::snprintf(name, sizeof(name), "cells_C-1_Z-%05d.tiff", k);
        const Pages image = ReadTiff(out / "Image" / name);
        ASSERT_EQ(image.sizes.size(), 1u);
        EXPECT_EQ(image.samples, 1); // channel 1 only
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 9; ++x)
                EXPECT_EQ(image.values[0][y * 9 + x], Voxel(2 + x, 3 + y, 1 + k, 0, 1));
    }
}

TEST(MaskOctreeRasterExtractor, SeveralFramesWriteOneFilePerTimePointAndZeroSizeIsTheWholeImage)
{
    Project p(3, 2);
    VeTest::TempDir out;
    MaskOctreeRasterExtractor extractor(nullptr);
    // The offset is ignored with a size of zero.
    extractor.ExportTiffFile(p.project, out.Path().string(), {1, 0, 1}, true, glm::ivec3(5, 5, 5));
    WaitForJobs();
    ASSERT_EQ(FileNames(out / "Mask").size(), 3u);
    ASSERT_EQ(FileNames(out / "Image").size(), 3u);
    for (int f = 0; f < 3; ++f)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "cells_C-0_Z-%05d.tiff", f);
        const Pages mask = ReadTiff(out / "Mask" / name);
        ASSERT_EQ(mask.sizes.size(), 7u); // the unpadded depth
        EXPECT_EQ(mask.sizes[0], glm::ivec2(13, 14));
        for (int z = 0; z < 7; ++z)
            EXPECT_EQ(mask.values[z], ExpectedLabels({0, 0, z}, {13, 14, 1}, f));
        std::snprintf(name, sizeof(name), "cells_C-1_Z-%05d.tiff", f);
        const Pages image = ReadTiff(out / "Image" / name);
        ASSERT_EQ(image.sizes.size(), 7u);
        EXPECT_EQ(image.samples, 2); // every channel, in channel order
        EXPECT_EQ(image.values[4][2 * (3 + 13 * 2) + 0], Voxel(3, 2, 4, f, 0));
        EXPECT_EQ(image.values[4][2 * (3 + 13 * 2) + 1], Voxel(3, 2, 4, f, 1));
    }
}

TEST(MaskOctreeRasterExtractor, StereologyDropsLabelsOnTheLowFacesOfAnyFrame)
{
    Project p(2, 1);
    VeTest::TempDir out;
    MaskOctreeRasterExtractor extractor(nullptr);
    extractor.SetIsStereology(true);
    const glm::ivec3 o(2, 2, 1), s(10, 9, 5);
    extractor.ExportTiffFile(p.project, out.Path().string(), {}, true, o, s);
    WaitForJobs();
    std::vector<bool> excluded(65536, false);
    for (int f = 0; f < 2; ++f)
        for (const glm::ivec3& face :
             {glm::ivec3(1, s.y, s.z), glm::ivec3(s.x, 1, s.z), glm::ivec3(s.x, s.y, 1)})
            for (uint16_t v : ExpectedLabels(o, face, f))
                excluded[v] = v != 0;
    bool someKept = false, someDropped = false;
    for (int f = 0; f < 2; ++f)
    {
        char name[64];
        std::snprintf(name, sizeof(name), "cells_C-0_Z-%05d.tiff", f);
        const Pages mask = ReadTiff(out / "Mask" / name);
        ASSERT_EQ(mask.sizes.size(), 5u);
        for (int z = 0; z < 5; ++z)
        {
            std::vector<uint16_t> expected =
                ExpectedLabels(o + glm::ivec3(0, 0, z), {s.x, s.y, 1}, f);
            for (uint16_t& v : expected)
            {
                someDropped |= excluded[v];
                someKept |= v != 0 && !excluded[v];
                v = excluded[v] ? 0 : v;
            }
            EXPECT_EQ(mask.values[z], expected);
        }
    }
    EXPECT_TRUE(someDropped);
    EXPECT_FALSE(std::filesystem::exists(out / "Image"));
    (void)someKept;
}

TEST(MaskOctreeRasterExtractor, RefusedExportsWriteNothing)
{
    Project p(1, 2);
    VeTest::TempDir out;
    MaskOctreeRasterExtractor extractor(nullptr);
    VeTest::LogCapture log;
    struct Case
    {
        std::vector<int> channels;
        glm::ivec3 offset, size;
        const char* message;
    };
    const Case cases[] = {
        {{0}, {0, 0, 0}, {0, 4, 4}, "holds no voxels"},
        {{0}, {0, 0, 0}, {-1, 4, 4}, "holds no voxels"},
        {{0}, {13, 0, 0}, {4, 4, 4}, "outside the volume"},
        {{0}, {-4, 0, 0}, {4, 4, 4}, "outside the volume"},
        {{2}, {0, 0, 0}, {4, 4, 4}, "has no channel 2"},
        {{-1}, {0, 0, 0}, {4, 4, 4}, "has no channel -1"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        extractor.ExportTiffFile(p.project, out.Path().string(), c.channels, true, c.offset,
                                 c.size);
        WaitForJobs();
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        EXPECT_TRUE(FileNames(out.Path()).empty());
    }
    // An empty channel list without masks writes nothing and fails nothing.
    log.Clear();
    extractor.ExportTiffFile(p.project, out.Path().string(), {}, false);
    WaitForJobs();
    EXPECT_TRUE(FileNames(out.Path()).empty());
    EXPECT_FALSE(log.Contains("E: "));
}

TEST(MaskOctreeRasterExtractor, ProjectWithoutMaskFileExportsEmptyMaskPlanes)
{
    Project p(1, 1, "bare", glm::ivec3(13, 14, 7), false);
    VeTest::TempDir out;
    MaskOctreeRasterExtractor extractor(nullptr);
    VeTest::LogCapture log;
    extractor.ExportTiffFile(p.project, out.Path().string(), {}, true, glm::ivec3(0),
                             glm::ivec3(5, 4, 2));
    WaitForJobs();
    EXPECT_TRUE(log.Contains("no readable mask file")) << log.Text();
    ASSERT_EQ(FileNames(out / "Mask").size(), 2u);
    EXPECT_EQ(ReadTiff(out / "Mask" / "bare_C-0_Z-00001.tiff").values.at(0),
              std::vector<uint16_t>(20, 0));
}

TEST(MaskOctreeRasterExtractor, MaskFileOfOtherGeometryIsRefused)
{
    Project other(3, 1, "other");
    Project p(1, 1);
    std::filesystem::copy_file(other.mask, p.mask,
                               std::filesystem::copy_options::overwrite_existing);
    VeTest::TempDir out;
    MaskOctreeRasterExtractor extractor(nullptr);
    VeTest::LogCapture log;
    extractor.ExportTiffFile(p.project, out.Path().string(), {0});
    WaitForJobs();
    EXPECT_TRUE(log.Contains("other geometry")) << log.Text();
    EXPECT_TRUE(FileNames(out.Path()).empty());
}

TEST(MaskOctreeRasterExtractor, FolderThatCannotBeMadeIsReportedAndLeavesNoFiles)
{
    Project p(1, 1);
    VeTest::TempDir out;
    // A file where a folder of the path should be: no user can make it.
    std::ofstream(out / "file") << "x";
    MaskOctreeRasterExtractor extractor(nullptr);
    VeTest::LogCapture log;
    extractor.ExportTiffFile(p.project, (out / "file" / "sub").string(), {0});
    WaitForJobs();
    EXPECT_TRUE(log.Contains("Could not create the export folder")) << log.Text();
    EXPECT_EQ(FileNames(out.Path()), std::vector<std::string>{"file"});
}

TEST(MaskOctreeRasterExtractor, CancelStopsBetweenFilesAndDropsTheReader)
{
    Project p(1, 1);
    VeTest::TempDir out;
    MaskOctreeRasterExtractor extractor(nullptr);
    {
        HoldAllWorkers hold;
        extractor.ExportTiffFile(p.project, out.Path().string(), {0});
        extractor.SetShouldCancel(true);
    }
    WaitForJobs();
    EXPECT_TRUE(FileNames(out / "Mask").empty());
    EXPECT_TRUE(FileNames(out / "Image").empty());
    // The flag was used up: the next export runs whole.
    extractor.ExportTiffFile(p.project, out.Path().string(), {}, true, glm::ivec3(0),
                             glm::ivec3(4, 4, 2));
    WaitForJobs();
    EXPECT_EQ(FileNames(out / "Mask").size(), 2u);
    // That export dropped its reader too: a later box makes its own.
    const Raster r = extractor.GetCustomBlock(p.project, 0, 1, glm::vec3(0), glm::vec3(2, 1, 1));
    EXPECT_EQ(Values(r), ExpectedLabels({0, 0, 0}, {2, 1, 1}, 0));
}

TEST(MaskOctreeRasterExtractor, DuplicateCopiesWholeAndRefusesWhatItMustNot)
{
    Project p(8, 1); // a mask file of more than one chunk
    VeTest::TempDir out;
    MaskOctreeRasterExtractor extractor(nullptr);
    VeTest::LogCapture log;
    const std::filesystem::path copy = out / "copy.vek";
    extractor.DuplicateVekFile(p.mask.string(), copy.string());
    WaitForJobs();
    std::ifstream a(p.mask, std::ios::binary), b(copy, std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(a)), {});
    const std::string copied((std::istreambuf_iterator<char>(b)), {});
    EXPECT_GT(source.size(), 32768u); // more than one chunk
    EXPECT_EQ(copied, source);
    EXPECT_EQ(FileNames(out.Path()), (std::vector<std::string>{"copy.vek"}));

    // Onto an existing file: nothing changes.
    std::ofstream(out / "taken.vek") << "mine";
    extractor.DuplicateVekFile(p.mask.string(), (out / "taken.vek").string());
    // A missing source: nothing happens.
    extractor.DuplicateVekFile((out / "missing.vek").string(), (out / "x.vek").string());
    // A damaged source: refused, nothing written.
    const std::filesystem::path broken = out / "broken.vek";
    std::ofstream(broken, std::ios::binary) << source.substr(0, source.size() - 5);
    extractor.DuplicateVekFile(broken.string(), (out / "fromBroken.vek").string());
    WaitForJobs(); // one job at a time
    // An unwritable place: reported, nothing left there.
    extractor.DuplicateVekFile(p.mask.string(), (out / "no" / "such" / "dir.vek").string());
    WaitForJobs();
    std::ifstream taken(out / "taken.vek");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(taken)), {}), "mine");
    EXPECT_EQ(FileNames(out.Path()),
              (std::vector<std::string>{"broken.vek", "copy.vek", "taken.vek"}));
    EXPECT_TRUE(log.Contains("is not copied: its index is missing or damaged")) << log.Text();
    EXPECT_TRUE(log.Contains("Could not write the mask file")) << log.Text();
}

TEST(MaskOctreeRasterExtractor, OneJobAtATimeAndNoBoxesWhileItRuns)
{
    Project p(1, 1);
    VeTest::TempDir out;
    MaskOctreeRasterExtractor extractor(nullptr);
    VeTest::LogCapture log;
    {
        HoldAllWorkers hold;
        extractor.ExportTiffFile(p.project, (out / "first").string(), {}, true, glm::ivec3(0),
                                 glm::ivec3(4, 4, 2));
        // The queued export holds the reader and the cancel flag.
        extractor.ExportTiffFile(p.project, (out / "second").string(), {0});
        extractor.DuplicateVekFile(p.mask.string(), (out / "copy.vek").string());
        EXPECT_FALSE(extractor.GetCustomBlock(p.project, 0, 1, glm::vec3(0), glm::vec3(2)).Valid());
    }
    WaitForJobs();
    EXPECT_TRUE(log.Contains("The export is not started")) << log.Text();
    EXPECT_TRUE(log.Contains("The copy of the mask file is not started")) << log.Text();
    EXPECT_TRUE(log.Contains("No mask box while an export")) << log.Text();
    EXPECT_EQ(FileNames(out.Path()), std::vector<std::string>{"first"});
    EXPECT_EQ(FileNames(out / "first" / "Mask").size(), 2u);
    // Once it has finished the extractor takes the next job.
    extractor.DuplicateVekFile(p.mask.string(), (out / "copy.vek").string());
    WaitForJobs();
    EXPECT_TRUE(std::filesystem::exists(out / "copy.vek"));
}

TEST(MaskOctreeRasterExtractor, JobDroppedByThePoolEndsAndTheNextOneRuns)
{
    Project p(1, 1);
    VeTest::TempDir out;
    auto extractor = std::make_unique<MaskOctreeRasterExtractor>(nullptr);
    {
        HoldAllWorkers hold;
        extractor->ExportTiffFile(p.project, out.Path().string(), {0});
        TaskManager::GetInstance().ClearQueue(); // as a pool that stops drops what waits
    }
    WaitForJobs();
    EXPECT_TRUE(FileNames(out / "Mask").empty());
    EXPECT_TRUE(FileNames(out / "Image").empty());
    extractor->DuplicateVekFile(p.mask.string(), (out / "copy.vek").string());
    WaitForJobs();
    EXPECT_TRUE(std::filesystem::exists(out / "copy.vek"));
    extractor.reset(); // returns: no job is left to wait for
}

TEST(MaskOctreeRasterExtractor, CancelledCopyLeavesNoFile)
{
    Project p(1, 1);
    VeTest::TempDir out;
    MaskOctreeRasterExtractor extractor(nullptr);
    {
        HoldAllWorkers hold;
        extractor.DuplicateVekFile(p.mask.string(), (out / "copy.vek").string());
        extractor.SetShouldCancel(true);
    }
    WaitForJobs();
    EXPECT_TRUE(FileNames(out.Path()).empty());
}

TEST(MaskOctreeRasterExtractor, DestroyingWaitsForTheRunningJob)
{
    Project p(1, 1);
    VeTest::TempDir out;
    {
        HoldAllWorkers hold;
        auto extractor = std::make_unique<MaskOctreeRasterExtractor>(nullptr);
        extractor->ExportTiffFile(p.project, out.Path().string(), {0});
        std::thread release(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                hold.Release();
            });
        // Cancels the job and waits for it: the job never outlives the extractor.
        extractor.reset();
        release.join();
    }
    WaitForJobs();
    // Whatever the job wrote before it saw the cancel is whole.
    for (const std::string& name : FileNames(out / "Mask"))
        EXPECT_EQ(ReadTiff(out / "Mask" / name).sizes.size(), 1u);
}
