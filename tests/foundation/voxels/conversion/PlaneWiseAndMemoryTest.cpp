#include "ConversionTestUtil.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace ConversionTest;

namespace
{
std::filesystem::path VegPath(const VeTest::TempDir& dir)
{
    return dir.Path() / "p" / "p.veg";
}

// 100 x 90 x 70 16-bit voxels in blocks of 16 x 12 x 12, height 3: padded 128 x 96 x 96.
Volume DeepVolume(int frames = 1)
{
    Volume v;
    v.size = glm::ivec3(100, 90, 70);
    v.frames = frames;
    return v;
}
constexpr uint64_t kDeepCap = 4096;
const glm::ivec3 kDeepBlock(16, 12, 12);
constexpr uint64_t kDeepLayerBytes = 2ull * 128 * 96 * 12; // one layer of blocks
constexpr uint64_t kDeepMinimalNeed = 12ull * 11 * 8 * 2 * 24;

struct StripCase
{
    const char* name;
    // Free memory beyond the minimal need; the budget is two thirds of it.
    int64_t freeBeyondNeed;
    int strips;
};

void PrintTo(const StripCase& c, std::ostream* os)
{
    *os << c.name;
}

class StripTest : public ::testing::TestWithParam<StripCase>
{
};

// A layer that does not fit two thirds of the free memory is read in strips along y; the
// leaves, their overhang and the levels above are the same as with whole layers.
TEST_P(StripTest, LayersSplitIntoStripsGiveTheSamePyramid)
{
    const StripCase& c = GetParam();
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    const Volume volume = DeepVolume();
    auto reader = std::make_shared<SyntheticReader>(volume, false);
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        auto& state = ConversionDriverTestAccess::State(driver);
        state.maxBlockVoxels = kDeepCap;
        const uint64_t available = uint64_t(int64_t(kDeepMinimalNeed) + c.freeBeyondNeed);
        state.availableMemory = [available] { return available; };
        driver.SetInput(DataProvider(reader));
        driver.SetOutput(project);
        driver.Start();
        ASSERT_FALSE(driver.HasFailed()) << log.Text();
        EXPECT_EQ(driver.GetMinimalNeededRAM(), kDeepMinimalNeed);
    }
    EXPECT_EQ(reader->BadReads(), 0);
    EXPECT_EQ(boxes.AssertCount(), 0u);
    // Every plane is read once per strip that holds image rows: 90 rows in strips of
    // 96 / strips rows.
    const int stripRows = 96 / c.strips;
    const int stripsWithRows = (90 + stripRows - 1) / stripRows;
    EXPECT_EQ(reader->Reads(), 70 * stripsWithRows);
    if (c.strips > 1)
    {
        EXPECT_TRUE(log.Contains("Reading each layer in " + std::to_string(c.strips) +
                                 " strips of " + std::to_string(stripRows) + " rows."))
            << log.Text();
    }

    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    ASSERT_NE(reopened.GetStatus(), ProjectIO::PS_CLOSED) << log.Text();
    const ReferencePyramid reference(volume, kDeepBlock, 3, 0, false);
    EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, StripTest,
    ::testing::Values(
        StripCase{"whole_layers", int64_t(1) << 40, 1},
        // Less free memory than the minimal need: the budget wraps round to a huge one.
        StripCase{"below_minimal_need", -1000, 1},
        // A budget that the whole layer exceeds but half of it fits: two halvings.
        StripCase{"four_strips", int64_t(kDeepLayerBytes * 3 / 4 * 3 / 2), 4},
        // Less than one block row fits: strips are never thinner than a block row.
        StripCase{"block_rows", 300, 8}),
    [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.name); });

TEST(PlaneWiseTest, StripsRecordTheSameOverhangAsWholeLayers)
{
    std::map<int, glm::ivec3> overhang[2];
    for (int run = 0; run < 2; ++run)
    {
        VeTest::TempDir dir;
        VeTest::LogCapture log;
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        auto& state = ConversionDriverTestAccess::State(driver);
        state.maxBlockVoxels = kDeepCap;
        const uint64_t available = run == 0 ? 1ull << 40 : kDeepMinimalNeed + 300;
        state.availableMemory = [available] { return available; };
        driver.SetInput(DataProvider(std::make_shared<SyntheticReader>(DeepVolume(), false)));
        driver.SetOutput(project);
        driver.Start();
        ASSERT_FALSE(driver.HasFailed());
        overhang[run] = state.overhang;
    }
    EXPECT_EQ(overhang[0], overhang[1]);
    // The leaf at grid (6, 7, 5): x 96..112 and y 84..96 reach beyond 100 x 90; z 60..72
    // beyond 70.
    const OctreeLayout layout(kDeepBlock, 3);
    EXPECT_EQ(overhang[0].at(layout.GetLeafPath({6, 7, 5})), glm::ivec3(12, 6, 2));
}

struct BudgetCase
{
    const char* name;
    bool arbitraryReads;
    uint64_t limit;
};

void PrintTo(const BudgetCase& c, std::ostream* os)
{
    *os << c.name;
}

class BudgetTest : public ::testing::TestWithParam<BudgetCase>
{
};

// With a budget a small fraction of the volume, the workers wait for memory instead of
// going over it, and the result is the same.
TEST_P(BudgetTest, PeakReservationsNeverExceedTheLimit)
{
    const BudgetCase& c = GetParam();
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    const Volume volume = DeepVolume(2);
    uint64_t peak = 0;
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        auto& state = ConversionDriverTestAccess::State(driver);
        state.maxBlockVoxels = kDeepCap;
        driver.SetInput(DataProvider(std::make_shared<SyntheticReader>(volume, c.arbitraryReads)));
        driver.SetOutput(project);
        driver.SetRAMLimit(c.limit);
        PeakSampler sampler(project.GetReserver());
        driver.Start();
        peak = sampler.Stop();
        ASSERT_FALSE(driver.HasFailed()) << log.Text();
        // The limit was never raised to the conversion's minimum: it was above it.
        EXPECT_EQ(project.GetReserver().GetLimit(), c.limit);
    }
    EXPECT_EQ(boxes.AssertCount(), 0u); // no request beyond the whole budget
    EXPECT_GT(peak, 0u);
    EXPECT_LE(peak, c.limit);

    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    for (int f = 0; f < 2; ++f)
    {
        const ReferencePyramid reference(volume, kDeepBlock, 3, f, false);
        EXPECT_TRUE(PyramidEquals(reopened, f, reference, volume));
    }
}

// The volume is 2 x 1.3 MB; a node's working set is about 80 kB, a layer buffer 295 kB.
INSTANTIATE_TEST_SUITE_P(Conversion, BudgetTest,
                         ::testing::Values(BudgetCase{"boxes", true, 200 << 10},
                                           BudgetCase{"planes", false, 600 << 10}),
                         [](const ::testing::TestParamInfo<BudgetCase>& info)
                         { return std::string(info.param.name); });
} // namespace
