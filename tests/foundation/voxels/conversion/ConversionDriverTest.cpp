#include "ConversionTestUtil.h"
#include "profiler/Profiler.h"
#include "qeframework/qetime/GetMilliseconds.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <cstdio>

#include <gtest/gtest.h>

using namespace ConversionTest;

namespace
{

int CountLines(const VeTest::LogCapture& log, const std::string& needle)
{
    int n = 0;
    for (const std::string& call : log.Calls())
    {
        n += call.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
}

struct PyramidCase
{
    const char* name;
    Volume volume;
    bool arbitraryReads;
    bool label;
    uint64_t blockCap;
    glm::ivec3 block;
    int height;
};

Volume MakeVolume(glm::ivec3 size, int frames, ProjectIO::DataType type, ProjectIO::Channels ch)
{
    Volume v;
    v.size = size;
    v.frames = frames;
    v.dataType = type;
    v.channels = ch;
    return v;
}

Volume LabelVolume(glm::ivec3 size)
{
    Volume v = MakeVolume(size, 1, ProjectIO::UINT16, ProjectIO::SingleChannel);
    // Few labels, in patches, so that the cells hold ties and clear winners.
    v.value = [](int x, int y, int z, int f, int)
    { return 1000u + Hash(x / 3, y / 2, z / 3, f, 0) % 4u; };
    return v;
}

void PrintTo(const PyramidCase& c, std::ostream* os)
{
    *os << c.name;
}

class PyramidTest : public ::testing::TestWithParam<PyramidCase>
{
};

// Every level of every frame, read back from the reopened container, is the pyramid the
// test computes on its own, padding included.
TEST_P(PyramidTest, EveryBlockOfEveryFrameMatchesTheReference)
{
    const PyramidCase& c = GetParam();
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    auto reader = std::make_shared<SyntheticReader>(c.volume, c.arbitraryReads);
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ASSERT_EQ(project.GetStatus(), ProjectIO::PS_CREATED);
        ConversionDriver driver(c.label);
        ConversionDriverTestAccess::State(driver).maxBlockVoxels = c.blockCap;
        RunConversion(driver, DataProvider(reader), project);
        EXPECT_FALSE(driver.HasFailed());
        EXPECT_EQ(driver.GetPercentage(), 100.0f);
        EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
        EXPECT_EQ(project.GetUnpaddedImageDimensions(), c.label ? glm::ivec3(0) : c.volume.size);
    }
    EXPECT_EQ(reader->BadReads(), 0);
    EXPECT_EQ(boxes.AssertCount(), 0u);

    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    ASSERT_NE(reopened.GetStatus(), ProjectIO::PS_CLOSED) << log.Text();
    EXPECT_EQ(reopened.GetBlockSize(), c.block);
    EXPECT_EQ(reopened.GetPyramidHeight(), c.height);
    EXPECT_EQ(reopened.GetFrameCount(), c.volume.frames);
    EXPECT_EQ(reopened.GetDataType(), c.volume.dataType);
    EXPECT_EQ(reopened.GetChannelCount(), c.volume.channels);
    for (int f = 0; f < c.volume.frames; ++f)
    {
        const ReferencePyramid reference(c.volume, c.block, c.height, f, c.label);
        EXPECT_TRUE(PyramidEquals(reopened, f, reference, c.volume)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, PyramidTest,
    ::testing::Values(
        // Odd sizes on every axis, so that every level has overhang; 4096-voxel blocks.
        PyramidCase{"boxes_r16_h3",
                    MakeVolume({100, 90, 70}, 2, ProjectIO::UINT16, ProjectIO::SingleChannel),
                    true,
                    false,
                    4096,
                    {16, 12, 12},
                    3},
        PyramidCase{"planes_r16_h3",
                    MakeVolume({100, 90, 70}, 2, ProjectIO::UINT16, ProjectIO::SingleChannel),
                    false,
                    false,
                    4096,
                    {16, 12, 12},
                    3},
        // Three one-byte channels: rows that need padding, and a mean per channel.
        PyramidCase{"planes_rgb8_h2",
                    MakeVolume({37, 29, 23}, 1, ProjectIO::UINT8, ProjectIO::ThreeChannels),
                    false,
                    false,
                    512,
                    {12, 8, 8},
                    2},
        PyramidCase{"boxes_rgb8_h2",
                    MakeVolume({37, 29, 23}, 1, ProjectIO::UINT8, ProjectIO::ThreeChannels),
                    true,
                    false,
                    512,
                    {12, 8, 8},
                    2},
        PyramidCase{"boxes_r32_h1",
                    MakeVolume({20, 9, 13}, 1, ProjectIO::UINT32, ProjectIO::SingleChannel),
                    true,
                    false,
                    1000,
                    {12, 8, 8},
                    1},
        // The real block cap: one block, the root.
        PyramidCase{"boxes_r16_h0",
                    MakeVolume({33, 17, 9}, 3, ProjectIO::UINT16, ProjectIO::SingleChannel),
                    true,
                    false,
                    0x4000000,
                    {36, 20, 12},
                    0},
        PyramidCase{"planes_r8_h0",
                    MakeVolume({33, 17, 9}, 1, ProjectIO::UINT8, ProjectIO::SingleChannel),
                    false,
                    false,
                    0x4000000,
                    {36, 20, 12},
                    0},
        // Labels: the most frequent value of each cell.
        PyramidCase{"labels_boxes_h2", LabelVolume({30, 26, 22}), true, true, 1024, {8, 8, 8}, 2},
        PyramidCase{
            "labels_planes_h2", LabelVolume({30, 26, 22}), false, true, 1024, {8, 8, 8}, 2}),
    [](const ::testing::TestParamInfo<PyramidCase>& info) { return std::string(info.param.name); });

// The progress a host polls: never back, below 98 while the run is under way, then 100.
TEST(ConversionDriverTest, ProgressStaysBelow98UntilTheRunEndsThenShowsExactly100)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const Volume volume = MakeVolume({100, 90, 70}, 2, ProjectIO::UINT16, ProjectIO::SingleChannel);
    auto reader = std::make_shared<SyntheticReader>(volume, true);
    ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
    ConversionDriver driver;
    auto& state = ConversionDriverTestAccess::State(driver);
    state.maxBlockVoxels = 4096;
    driver.SetInput(DataProvider(reader));
    driver.SetOutput(project);

    std::vector<float> seen;
    driver.StartAsynchronous();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;)
    {
        const float p = driver.GetPercentage();
        if (seen.empty() || seen.back() != p)
        {
            seen.push_back(p);
        }
        if (p >= 100.0f || std::chrono::steady_clock::now() > deadline)
        {
            break;
        }
    }
    ASSERT_EQ(seen.back(), 100.0f);
    for (size_t i = 0; i + 1 < seen.size(); ++i)
    {
        EXPECT_LT(seen[i], 98.0f);
        EXPECT_LE(seen[i], seen[i + 1]);
    }
    // 585 nodes a frame: 512 leaves count 1 each, 73 coarser nodes 8 each, against
    // 2N - N/8 = 1097 units counted per frame.
    EXPECT_EQ(state.totalUnits, 2 * 1097);
    EXPECT_EQ(state.doneUnits.load(), 2 * 1096);
    EXPECT_EQ(state.m_blockCountPerFrame, 585);
    EXPECT_GE(driver.GetElapsedTime(), 0.0f);
    EXPECT_EQ(driver.GetRemainingTime(), 0.0f);
}

TEST(ConversionDriverTest, OneBlockVolumeCountsHalfThenHundredAndPassesNoBarrier)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    auto reader = std::make_shared<SyntheticReader>(
        MakeVolume({40, 40, 8}, 1, ProjectIO::UINT8, ProjectIO::SingleChannel), true);
    ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
    ConversionDriver driver;
    RunConversion(driver, DataProvider(reader), project);
    const auto& state = ConversionDriverTestAccess::State(driver);
    EXPECT_EQ(state.totalUnits, 2);
    EXPECT_EQ(state.doneUnits.load(), 1); // 1 x 98 / 2 = 49 before the final 100
    EXPECT_EQ(driver.GetPercentage(), 100.0f);
    EXPECT_EQ(CountLines(log, "Passing level barrier"), 0);
    EXPECT_EQ(project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
}

// A level starts only after the one below it: height 2 logs the barrier before the root
// only, height 3 also the one before level 1, once per frame.
TEST(ConversionDriverTest, LevelBarriersAreLoggedWithTheirPaths)
{
    struct Case
    {
        glm::ivec3 size;
        uint64_t cap;
        int frames;
        std::vector<int> barriers;
    };
    for (const Case& c : {Case{{30, 26, 22}, 1024, 2, {0}}, Case{{100, 90, 70}, 4096, 1, {8, 0}}})
    {
        VeTest::TempDir dir;
        VeTest::LogCapture log;
        auto reader = std::make_shared<SyntheticReader>(
            MakeVolume(c.size, c.frames, ProjectIO::UINT8, ProjectIO::SingleChannel), true);
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        ConversionDriverTestAccess::State(driver).maxBlockVoxels = c.cap;
        RunConversion(driver, DataProvider(reader), project);
        std::vector<int> logged;
        for (const std::string& call : log.Calls())
        {
            int path = -1;
            if (std::sscanf(call.c_str(), "Passing level barrier with path of %d.", &path) == 1)
            {
                logged.push_back(path);
            }
        }
        std::vector<int> expected;
        for (int f = 0; f < c.frames; ++f)
        {
            expected.insert(expected.end(), c.barriers.begin(), c.barriers.end());
        }
        EXPECT_EQ(logged, expected);
    }
}

// The overhang of the edge leaves decides the border of the halving above them.
TEST(ConversionDriverTest, EdgeLeavesRecordTheirOverhangAndTheRootHalfOfIt)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    // With a cap of 500 x 500 x 50 voxels this is the layout of a 1000 x 1000 x 100 volume
    // under the real cap, scaled down by 10 in x and y.
    const Volume volume =
        MakeVolume({100, 100, 100}, 1, ProjectIO::UINT8, ProjectIO::SingleChannel);
    auto reader = std::make_shared<SyntheticReader>(volume, true);
    ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
    ConversionDriver driver;
    auto& state = ConversionDriverTestAccess::State(driver);
    state.maxBlockVoxels = 50 * 50 * 50;
    RunConversion(driver, DataProvider(reader), project);
    EXPECT_EQ(state.blockSize, glm::ivec3(52, 52, 52));
    for (int path = 1; path <= 8; ++path)
    {
        EXPECT_EQ(state.GetOverhang(path),
                  glm::ivec3(4, 4, 4) * OctreeLayout::GetChildOffset(path - 1))
            << path;
    }
    EXPECT_EQ(state.GetOverhang(0), glm::ivec3(2, 2, 2));
}

TEST(ConversionDriverTest, MinimalNeededRamFollowsTheTruncatingHalving)
{
    ConversionDriver driver;
    EXPECT_EQ(driver.GetMinimalNeededRAM(), 0u);
    EXPECT_EQ(driver.GetRAMLimit(), 0u);
    driver.SetRAMLimit(12345); // no input: nothing happens
    EXPECT_EQ(driver.GetMaxBlockSize(), 67108864u);

    driver.SetInput(DataProvider(std::make_shared<SyntheticReader>(
        MakeVolume({1000, 1000, 100}, 1, ProjectIO::UINT8, ProjectIO::SingleChannel), true)));
    EXPECT_EQ(driver.GetMinimalNeededRAM(), 300000000u);
    driver.SetInput(DataProvider(std::make_shared<SyntheticReader>(
        MakeVolume({100, 100, 10}, 1, ProjectIO::UINT16, ProjectIO::SingleChannel), true)));
    EXPECT_EQ(driver.GetMinimalNeededRAM(), 100u * 100 * 10 * 2 * 3);
}

TEST(ConversionDriverTest, RamLimitIsTheOutputsBudget)
{
    VeTest::TempDir dir;
    ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
    ConversionDriver driver;
    driver.SetOutput(project);
    driver.SetRAMLimit(64 << 20); // no input yet
    EXPECT_NE(project.GetReserver().GetLimit(), size_t(64 << 20));
    driver.SetInput(DataProvider(std::make_shared<SyntheticReader>(Volume{}, true)));
    driver.SetRAMLimit(64 << 20);
    EXPECT_EQ(project.GetReserver().GetLimit(), size_t(64 << 20));
    EXPECT_EQ(driver.GetRAMLimit(), uint64_t(64 << 20));
    EXPECT_GT(driver.GetFreeRAM(), 0u);
}

TEST(ConversionDriverTest, CopiesShareTheStateAndTheTwoArgumentCopySetsTheLabelFlag)
{
    ConversionDriver labels(true);
    EXPECT_TRUE(ConversionDriverTestAccess::State(labels).label.load());
    ConversionDriver same(labels, true);
    EXPECT_EQ(&ConversionDriverTestAccess::State(same), &ConversionDriverTestAccess::State(labels));
    EXPECT_TRUE(ConversionDriverTestAccess::State(labels).label.load());
    ConversionDriver copy(labels); // the default flag turns the shared flag off
    EXPECT_FALSE(ConversionDriverTestAccess::State(labels).label.load());

    ConversionDriver other;
    other = labels;
    EXPECT_EQ(&ConversionDriverTestAccess::State(other),
              &ConversionDriverTestAccess::State(labels));
}

TEST(ConversionDriverTest, RemainingTimeBeforeAnyProgressIsTheElapsedTimeTimes999999)
{
    ConversionDriver driver;
    ConversionDriverTestAccess::State(driver).startTime = GetMilliseconds() - 2000;
    // The clock moves between the reads: the estimate's own elapsed time lies between
    // the two read around it.
    const float before = driver.GetElapsedTime();
    const float remaining = driver.GetRemainingTime();
    const float after = driver.GetElapsedTime();
    EXPECT_GE(before, 2.0f);
    EXPECT_GE(remaining / 999999.0f, before - 1e-3f);
    EXPECT_LE(remaining / 999999.0f, after + 1e-3f);
}

// A run started through a handle that goes away goes on; destroying the last handle of
// the state waits for the run under way.
TEST(ConversionDriverTest, AsynchronousRunsOutliveTheirHandleAndTheLastHandleWaits)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const Volume volume = MakeVolume({30, 26, 22}, 1, ProjectIO::UINT16, ProjectIO::SingleChannel);
    ConversionDriver keeper;
    ConversionDriverTestAccess::State(keeper).maxBlockVoxels = 1024;
    {
        ConversionDriver handle(keeper);
        handle.SetInput(DataProvider(std::make_shared<SyntheticReader>(volume, true)));
        handle.SetOutput(ProjectIO::CreateProject(dir.Path(), "a", false));
        handle.StartAsynchronous();
    }
    ASSERT_TRUE(WaitForHundred(keeper));
    keeper.SetInput(DataProvider(std::make_shared<SyntheticReader>(volume, true)));
    keeper.SetOutput(ProjectIO::CreateProject(dir.Path(), "b", false));
    keeper.StartAsynchronous();
    keeper = ConversionDriver(); // the last handle of that state: waits for the run
    for (const char* name : {"a", "b"})
    {
        ProjectIO::Project project = ProjectIO::OpenProject(VegPath(dir, name));
        ASSERT_NE(project.GetStatus(), ProjectIO::PS_CLOSED) << name << log.Text();
        const ReferencePyramid reference(volume, {8, 8, 8}, 2, 0, false);
        EXPECT_TRUE(PyramidEquals(project, 0, reference, volume)) << name;
    }
}

TEST(ConversionDriverTest, TheRunsPoolIsRegisteredWithTheProfiler)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
    ConversionDriver driver;
    RunConversion(driver, DataProvider(std::make_shared<SyntheticReader>(Volume{}, true)), project);
    bool found = false;
    for (const Profiler::ThreadPoolRecord& pool : Profiler::Instance().GetThreadPools())
    {
        if (pool.name == "ConversionDriver")
        {
            found = true;
            EXPECT_EQ(pool.threadIds.size(),
                      size_t(std::max(1u, std::thread::hardware_concurrency())));
        }
    }
    EXPECT_TRUE(found);
}
} // namespace
