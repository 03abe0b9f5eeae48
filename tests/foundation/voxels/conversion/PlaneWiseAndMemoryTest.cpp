#include "ConversionTestUtil.h"
#include "foundation/voxels/readers/tiff/TIFFReader.h"
#include "projectfileio/BlockCodec.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace ConversionTest;

namespace
{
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
        RunConversion(driver, DataProvider(reader), project);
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
        RunConversion(driver, DataProvider(std::make_shared<SyntheticReader>(DeepVolume(), false)),
                      project);
        ASSERT_FALSE(driver.HasFailed());
        overhang[run] = state.overhang;
    }
    EXPECT_EQ(overhang[0], overhang[1]);
    // The leaf at grid (6, 7, 5): x 96..112 and y 84..96 reach beyond 100 x 90; z 60..72
    // beyond 70.
    const OctreeLayout layout(kDeepBlock, 3);
    EXPECT_EQ(overhang[0].at(layout.GetLeafPath({6, 7, 5})), glm::ivec3(12, 6, 2));
}

// A TIFF of one 8-bit plane of width x height that holds a few deflate bytes only: a
// plane far larger than the file.
void WriteHugeSparseTiff(const std::filesystem::path& path, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bytes;
    auto u16 = [&bytes](uint32_t v)
    {
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    };
    auto u32 = [&](uint32_t v)
    {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const uint32_t data = 8;
    const uint32_t dataBytes = 16;
    u16('I' | ('I' << 8));
    u16(42);
    u32(data + dataBytes); // the directory follows the strip
    bytes.insert(bytes.end(), dataBytes, 0);
    const uint32_t entries[][3] = {
        {256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 8},         {262, 3, 1},
        {273, 4, data},  {277, 3, 1},      {278, 4, height}, {279, 4, dataBytes},
    };
    u16(uint32_t(std::size(entries)));
    for (const auto& e : entries)
    {
        u16(e[0]);
        u16(e[1]);
        u32(1);
        if (e[1] == 3)
        {
            u16(e[2]);
            u16(0);
        }
        else
        {
            u32(e[2]);
        }
    }
    u32(0);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A 46000 x 46000 plane from a file of a few hundred bytes: with less free memory than
// one plane read needs, the run fails before reading anything instead of waiting for
// memory for ever.
TEST(PlaneWiseTest, APlaneLargerThanTheFreeMemoryFailsTheRunAtOnce)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    const std::filesystem::path tiff = dir.Path() / "huge.tif";
    WriteHugeSparseTiff(tiff, 46000, 46000);
    ASSERT_LT(std::filesystem::file_size(tiff), 300u);
    auto reader = std::make_shared<TIFFReader>();
    reader->OpenFile(tiff.string());
    ASSERT_EQ(reader->GetSize(), glm::ivec3(46000, 46000, 1)) << log.Text();
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        auto& state = ConversionDriverTestAccess::State(driver);
        state.availableMemory = [] { return 1ull << 30; };
        // Its pyramid would take 77 GB of disk: this run is about memory.
        state.freeDiskSpace = [](const std::filesystem::path&) { return int64_t(1) << 50; };
        RunConversion(driver, DataProvider(reader), project);
        EXPECT_TRUE(driver.HasFailed());
        EXPECT_EQ(driver.GetPercentage(), 100.0f);
        EXPECT_NE(project.GetStatus(), ProjectIO::PS_CONVERSION_DONE);
    }
    EXPECT_TRUE(log.Contains("The conversion stopped: a plane of 46000 x 46000 voxels needs "
                             "4038 MB to be read and cut, more than the 1024 MB of free memory"))
        << log.Text();
}

// Planes as large as a whole layer of blocks: the budget admits the layer buffer and a
// plane read beside it, where the reads used to wait for ever for memory the buffer held.
TEST(PlaneWiseTest, PlanesAsLargeAsTheLayerBufferAreReadUnderASmallBudget)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    Volume volume;
    volume.size = glm::ivec3(256, 256, 4);
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        auto& state = ConversionDriverTestAccess::State(driver);
        state.maxBlockVoxels = 4096;
        state.availableMemory = [] { return 1ull << 40; };
        driver.SetInput(DataProvider(std::make_shared<SyntheticReader>(volume, false)));
        driver.SetOutput(project);
        // Below the layer buffer (512 kB) and one plane read (256 kB) together.
        driver.SetRAMLimit(600 << 10);
        driver.Start();
        ASSERT_FALSE(driver.HasFailed()) << log.Text();
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    const ReferencePyramid reference(volume, glm::ivec3(64, 64, 4), 2, 0, false);
    EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
}

// A budget below the minimal need of the level-by-level build (24 blocks) but above what
// the plane-wise run holds (a strip of leaves, the growing nodes, a plane read and one
// compressed form): the budget is not raised, the run stays within it, and the layers
// are read in strips sized from the budget instead of the free memory.
TEST(PlaneWiseTest, ARunStaysWithinABudgetBelowTheMinimalNeed)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    Volume volume;
    volume.size = glm::ivec3(64, 64, 64);
    // Blocks of 32 x 32 x 32 16-bit voxels (64 kB), height 1: the minimal need is 1.5 MB.
    const uint64_t limit = 600 << 10;
    uint64_t peak = 0;
    {
        ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
        ConversionDriver driver;
        auto& state = ConversionDriverTestAccess::State(driver);
        state.maxBlockVoxels = 32 * 32 * 32;
        state.availableMemory = [] { return 1ull << 40; };
        driver.SetInput(DataProvider(std::make_shared<SyntheticReader>(volume, false)));
        driver.SetOutput(project);
        ASSERT_EQ(driver.GetMinimalNeededRAM(), 24u * 32 * 32 * 32 * 2);
        driver.SetRAMLimit(limit);
        PeakSampler sampler(project.GetReserver());
        driver.Start();
        peak = sampler.Stop();
        ASSERT_FALSE(driver.HasFailed()) << log.Text();
        EXPECT_EQ(project.GetReserver().GetLimit(), limit);
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
    EXPECT_GT(peak, 0u);
    EXPECT_LE(peak, limit);
    EXPECT_TRUE(log.Contains("Reading each layer in 2 strips of 32 rows.")) << log.Text();
    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    const ReferencePyramid reference(volume, glm::ivec3(32, 32, 32), 1, 0, false);
    EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
}

// Blocks large enough to be compressed in pieces on several workers at once (two pieces each
// here) and written as they are made: a budget that makes every strip's reads wait for
// the writes of the one before and a budget that never does give the same pyramid, in
// records of the same sizes, whether the blocks shrink or are stored raw (noise), and
// whether each leaf is halved into its parent by one worker or in slabs by several (as
// many cores as leaves in a strip, or eight times as many).
class PieceTest : public ::testing::TestWithParam<bool>
{
};

// Converts the volume into a project in `dir`, in blocks of 152 x 128 x 60 on `cores` cores
// under the budget `limit` (none for 0), and gives the reserver's peak; `inspect` sees the
// driver's state before the project closes.
template <typename Inspect>
uint64_t ConvertInPieces(const Volume& volume, const VeTest::TempDir& dir, uint64_t limit,
                         int cores, const VeTest::LogCapture& log, Inspect&& inspect)
{
    ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
    ConversionDriver driver;
    auto& state = ConversionDriverTestAccess::State(driver);
    state.maxBlockVoxels = 152 * 128 * 60;
    state.availableMemory = [] { return 1ull << 40; };
    state.cores = uint64_t(cores);
    driver.SetInput(DataProvider(std::make_shared<SyntheticReader>(volume, false)));
    driver.SetOutput(project);
    if (limit > 0)
    {
        driver.SetRAMLimit(limit);
    }
    PeakSampler sampler(project.GetReserver());
    driver.Start();
    const uint64_t peak = sampler.Stop();
    EXPECT_FALSE(driver.HasFailed()) << log.Text();
    inspect(state);
    return peak;
}

TEST_P(PieceTest, BlocksCompressedInPiecesGiveTheSameProjectUnderAnyBudget)
{
    Volume volume;
    volume.size = glm::ivec3(300, 250, 120);
    if (GetParam())
    {
        // Smooth structures with a share of noisy voxels: runs of matches and of literals.
        volume.value = [](int x, int y, int z, int, int)
        {
            const uint32_t h = Hash(x, y, z, 0, 0);
            return uint32_t((x / 8 + y / 8 + z / 4) % 50) * 40 + (h % 8 < 2 ? h >> 20 : 0);
        };
    }
    const glm::ivec3 block(152, 128, 60);
    const uint64_t blockBytes = 2ull * 152 * 128 * 60;
    ASSERT_GT(ProjectIO::ImagePieceCount(blockBytes), 1);
    const uint64_t small = 6 * blockBytes;
    std::vector<uint64_t> fileSizes;
    for (const auto& [limit, cores] :
         {std::pair{uint64_t(0), 4}, std::pair{small, 2}, std::pair{small, 16}})
    {
        SCOPED_TRACE(testing::Message() << "limit " << limit << " cores " << cores);
        VeTest::TempDir dir;
        VeTest::LogCapture log;
        VeTest::MessageBoxScript boxes;
        const uint64_t peak = ConvertInPieces(volume, dir, limit, cores, log, [](auto&) {});
        EXPECT_EQ(boxes.AssertCount(), 0u);
        if (limit > 0)
        {
            EXPECT_LE(peak, limit);
            EXPECT_TRUE(log.Contains("Reading each layer in 2 strips of 128 rows.")) << log.Text();
        }
        fileSizes.push_back(std::filesystem::file_size(VegPath(dir)));
        // The file was written into room allocated ahead: none is kept beyond its end.
        struct stat status = {};
        ASSERT_EQ(::stat(VegPath(dir).c_str(), &status), 0);
        EXPECT_LT(uint64_t(status.st_blocks) * 512, fileSizes.back() + (1u << 20));
        ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
        ASSERT_NE(reopened.GetStatus(), ProjectIO::PS_CLOSED) << log.Text();
        const ReferencePyramid reference(volume, block, 1, 0, false);
        EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
    }
    EXPECT_EQ(fileSizes[0], fileSizes[1]);
    EXPECT_EQ(fileSizes[0], fileSizes[2]);
}

INSTANTIATE_TEST_SUITE_P(Conversion, PieceTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "structures" : "noise"); });

// Leaves compressed in pieces, two to a row of blocks: whatever the budget and the cores,
// each is read, compressed and halved before the one beside it is read, so that the run
// holds the growing root and one leaf (each with room for its compressed form) and the
// plane reads, never a second leaf; the pyramid is the volume's.
TEST(PlaneWiseTest, LeavesCompressedInPiecesAreReadOneAtATime)
{
    Volume volume;
    volume.size = glm::ivec3(300, 250, 120);
    const glm::ivec3 block(152, 128, 60);
    const uint64_t blockBytes = 2ull * 152 * 128 * 60;
    ASSERT_GT(ProjectIO::ImagePieceCount(blockBytes), 1);
    for (const auto& [limit, cores] :
         {std::pair{uint64_t(0), 4}, std::pair{uint64_t(0), 16}, std::pair{6 * blockBytes, 4}})
    {
        SCOPED_TRACE(testing::Message() << "limit " << limit << " cores " << cores);
        VeTest::TempDir dir;
        VeTest::LogCapture log;
        VeTest::MessageBoxScript boxes;
        uint64_t held = 0;
        const uint64_t peak = ConvertInPieces(
            volume, dir, limit, cores, log,
            [&](auto& state)
            {
                const uint64_t planeBytes =
                    2ull * uint64_t(state.paddedSize.x) * uint64_t(state.paddedSize.y);
                held = 2 * state.LeafReservationBytes(blockBytes) + uint64_t(cores) * planeBytes;
            });
        EXPECT_EQ(boxes.AssertCount(), 0u);
        EXPECT_GT(peak, 0u);
        EXPECT_LE(peak, held);
        ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
        ASSERT_NE(reopened.GetStatus(), ProjectIO::PS_CLOSED) << log.Text();
        const ReferencePyramid reference(volume, block, 1, 0, false);
        EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
    }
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
