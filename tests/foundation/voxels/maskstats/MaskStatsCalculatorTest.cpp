#include "foundation/voxels/maskstats/MaskStatsCalculator.h"
#include "support/FileContents.h"

#include "MaskStatsFixture.h"
#include "foundation/voxels/maskstats/detail/MaskStatsAccumulator.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

struct MaskStatsCalculatorTestAccess
{
    static const std::vector<MaskStat>& Results(const MaskStatsCalculator& c)
    {
        return c.m_results;
    }
};

using namespace MaskStatsTest;

namespace
{
// Cells of 4 voxels along each axis; the inner 3 x 3 x 3 voxels of a cell carry the
// cell's own label (shifted by the frame), its first layer along each axis none.
uint16_t CellLabel(int f, const glm::ivec3& p)
{
    if (p.x % 4 == 0 || p.y % 4 == 0 || p.z % 4 == 0)
    {
        return 0;
    }
    const glm::ivec3 cell = p / 4;
    return uint16_t(1 + cell.x + 16 * cell.y + 256 * cell.z + 7 * f);
}

// Values spread over the type's range, different per channel and frame.
ImageFn Ramp(double scale)
{
    return [scale](int f, const glm::ivec3& p, int c)
    {
        const uint32_t h = uint32_t(p.x * 7 + p.y * 31 + p.z * 131 + c * 17 + f * 53) % 251u;
        return double(h) * scale;
    };
}

// Region `id` of a volume of extent `extent` covering [origin, origin + size) in voxels.
void PutBox(ProjectIO::Project& project, int id, const glm::ivec3& extent, const glm::ivec3& origin,
            const glm::ivec3& size)
{
    const glm::vec3 min = glm::vec3(origin) - 0.5f * glm::vec3(extent);
    PutRegion(project, id, min, min + glm::vec3(size));
}

using VeTest::ReadText;

struct Case
{
    const char* name = "";
    Raster::DataType type = Raster::R8;
    glm::ivec3 blockSize{8};
    int height = 1;
    int frames = 1;
    double scale = 1.0;
    // A region, or the whole tree when its size is 0.
    glm::ivec3 origin{0};
    glm::ivec3 size{0};
    std::set<int> framesWithoutMask = {};
    int maskLevel = -1;
    bool stereology = false;
    glm::vec3 voxelSize{1.0f};
};

void ExpectResults(const Case& c, const Volume& v, const std::vector<MaskStat>& results,
                   const glm::ivec3& origin, const glm::ivec3& size)
{
    const auto expected = Reference(v, origin, size);
    ASSERT_EQ(results.size(), expected.size());
    const int channels = IsHalf(v.type) ? 0 : ChannelsOf(v.type);
    const double voxelVolume = double(v.voxelSize.x * v.voxelSize.y * v.voxelSize.z);
    for (const MaskStat& s : results)
    {
        const auto found = expected.find({s.timepoint, s.maskId});
        ASSERT_NE(found, expected.end()) << s.timepoint << " " << s.maskId;
        const Expected& e = found->second;
        SCOPED_TRACE(testing::Message() << "frame " << s.timepoint << " label " << s.maskId);
        EXPECT_EQ(s.voxelCount, e.count);
        EXPECT_NEAR(s.voxelVolumes, double(e.count) * voxelVolume,
                    Tolerance(double(e.count) * voxelVolume));
        const glm::dvec3 centroid = e.positionSum / double(e.count);
        EXPECT_NEAR(s.centroidX, centroid.x, Tolerance(centroid.x));
        EXPECT_NEAR(s.centroidY, centroid.y, Tolerance(centroid.y));
        EXPECT_NEAR(s.centroidZ, centroid.z, Tolerance(centroid.z));
        EXPECT_EQ(s.numChannels, channels);
        const double mins[4] = {s.minR, s.minG, s.minB, s.minA};
        const double maxs[4] = {s.maxR, s.maxG, s.maxB, s.maxA};
        const double sums[4] = {s.sumR, s.sumG, s.sumB, s.sumA};
        const double means[4] = {s.meanR, s.meanG, s.meanB, s.meanA};
        const double variances[4] = {s.varianceR, s.varianceG, s.varianceB, s.varianceA};
        for (int ch = 0; ch < 4; ++ch)
        {
            if (ch >= channels)
            {
                // Channels not read stay 0 (the first voxel sets them so).
                EXPECT_EQ(mins[ch], 0.0);
                EXPECT_EQ(variances[ch], 0.0);
                continue;
            }
            EXPECT_EQ(mins[ch], e.Min(ch)) << ch;
            EXPECT_EQ(maxs[ch], e.Max(ch)) << ch;
            EXPECT_NEAR(sums[ch], e.Sum(ch), Tolerance(e.Sum(ch))) << ch;
            EXPECT_NEAR(means[ch], e.Mean(ch), Tolerance(e.Mean(ch))) << ch;
            EXPECT_NEAR(variances[ch], e.Variance(ch), 1e-7 * std::max(1.0, e.Variance(ch))) << ch;
        }
        EXPECT_EQ(s.exclude, c.stereology && s.maskId > 0 && e.touchesLowFace);
    }
}
} // namespace

// The records of every (frame, label) against a plain loop over the same voxels: data
// types of every sample kind and channel count, whole trees and regions that cut blocks,
// frames without masks, masks stored only at a coarser level, and stereology.
TEST(MaskStatsCalculator, MatchesAPlainLoopOverTheSameVoxels)
{
    const Case cases[] = {
        {.name = "r8 whole",
         .type = Raster::R8,
         .blockSize = {8, 8, 8},
         .height = 1,
         .frames = 1,
         .scale = 1.0},
        {.name = "rgb16 whole, two frames, anisotropic voxels",
         .type = Raster::RGB16,
         .blockSize = {8, 8, 4},
         .height = 1,
         .frames = 2,
         .scale = 257.0,
         .voxelSize = {0.5f, 0.25f, 2.0f}},
        {.name = "rgba32 region",
         .type = Raster::RGBA32,
         .blockSize = {8, 8, 8},
         .height = 1,
         .frames = 1,
         .scale = 16777259.0,
         .origin = {3, 5, 2},
         .size = {11, 9, 13}},
        {.name = "rgf region across levels of 4, a frame without masks",
         .type = Raster::RGF,
         .blockSize = {4, 4, 4},
         .height = 2,
         .frames = 3,
         .scale = 0.37,
         .origin = {1, 6, 3},
         .size = {13, 7, 11},
         .framesWithoutMask = {1}},
        {.name = "rhf counts without values",
         .type = Raster::RHF,
         .blockSize = {8, 8, 8},
         .height = 1,
         .frames = 1,
         .scale = 1.0},
        {.name = "r16 mask only at the root",
         .type = Raster::R16,
         .blockSize = {8, 8, 8},
         .height = 1,
         .frames = 1,
         .scale = 100.0,
         .maskLevel = 0},
        {.name = "rg8 mask a level up, region",
         .type = Raster::RG8,
         .blockSize = {4, 4, 4},
         .height = 2,
         .frames = 1,
         .scale = 1.0,
         .origin = {2, 1, 3},
         .size = {12, 13, 9},
         .maskLevel = 1},
        {.name = "rgba8 stereology whole",
         .type = Raster::RGBA8,
         .blockSize = {8, 8, 8},
         .height = 1,
         .frames = 1,
         .scale = 1.0,
         .stereology = true},
        {.name = "r32 stereology region",
         .type = Raster::R32,
         .blockSize = {8, 8, 8},
         .height = 1,
         .frames = 2,
         .scale = 1000.0,
         .origin = {2, 3, 5},
         .size = {10, 12, 9},
         .stereology = true},
        {.name = "rgbaf region of one row",
         .type = Raster::RGBAF,
         .blockSize = {8, 8, 8},
         .height = 1,
         .frames = 1,
         .scale = 0.5,
         .origin = {3, 5, 5},
         .size = {9, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VeTest::TempDir dir;
        Volume v;
        v.type = c.type;
        v.blockSize = c.blockSize;
        v.height = c.height;
        v.frames = c.frames;
        v.voxelSize = c.voxelSize;
        v.image = Ramp(c.scale);
        v.label = CellLabel;
        v.framesWithoutMask = c.framesWithoutMask;
        v.maskLevel = c.maskLevel;
        ProjectIO::Project project = Build(dir.Path(), v);
        const bool whole = c.size == glm::ivec3(0);
        const glm::ivec3 size = whole ? v.Extent() : c.size;
        if (!whole)
        {
            PutBox(project, 4, v.Extent(), c.origin, c.size);
        }

        MaskStatsCalculator calculator(project);
        calculator.SetIsStereology(c.stereology);
        EXPECT_TRUE(calculator.Calculate("default", whole, 4));
        EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Finished);
        EXPECT_EQ(calculator.GetTotalVoxelCount(), uint64_t(size.x) * size.y * size.z);
        EXPECT_EQ(calculator.GetNumVoxelsProcessed(), 0u);
        ExpectResults(c, v, MaskStatsCalculatorTestAccess::Results(calculator), c.origin, size);
    }
}

TEST(MaskStatsCalculator, RunsOnceAndCopiesCarryTheResults)
{
    VeTest::TempDir dir;
    Volume v;
    v.image = Ramp(1.0);
    v.label = CellLabel;
    ProjectIO::Project project = Build(dir.Path(), v);
    MaskStatsCalculator calculator(project);
    EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::NotStarted);
    ASSERT_TRUE(calculator.Calculate("default", true));
    const std::vector<MaskStat> first = MaskStatsCalculatorTestAccess::Results(calculator);
    ASSERT_FALSE(first.empty());

    EXPECT_FALSE(calculator.Calculate("default", true));
    EXPECT_EQ(MaskStatsCalculatorTestAccess::Results(calculator).size(), first.size());
    EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Finished);

    MaskStatsCalculator copy(calculator);
    EXPECT_EQ(copy.GetMaskStatisticsStatus(), MaskStatsStatus::Finished);
    EXPECT_EQ(MaskStatsCalculatorTestAccess::Results(copy).size(), first.size());
    MaskStatsCalculator moved(std::move(copy));
    EXPECT_EQ(MaskStatsCalculatorTestAccess::Results(moved).size(), first.size());
    MaskStatsCalculator assigned(project);
    assigned = moved;
    EXPECT_FALSE(assigned.Calculate("default", true));
    EXPECT_TRUE(assigned.ExportResultsToCSV((dir / "copy.csv").string()));
    EXPECT_TRUE(calculator.ExportResultsToCSV((dir / "first.csv").string()));
    EXPECT_EQ(ReadText(dir / "copy.csv"), ReadText(dir / "first.csv"));

    // Stopped before it ran, it never starts.
    MaskStatsCalculator stopped(project);
    stopped.Stop();
    EXPECT_FALSE(stopped.Calculate("default", true));
    EXPECT_EQ(stopped.GetMaskStatisticsStatus(), MaskStatsStatus::Stopped);
    EXPECT_TRUE(MaskStatsCalculatorTestAccess::Results(stopped).empty());
}

TEST(MaskStatsCalculator, StopFromAnotherThreadEndsTheRunAtARow)
{
    VeTest::TempDir dir;
    Volume v;
    v.blockSize = glm::ivec3(32);
    v.height = 2;
    v.image = Ramp(1.0);
    v.label = CellLabel;
    ProjectIO::Project project = Build(dir.Path(), v);
    MaskStatsCalculator calculator(project);
    std::atomic<bool> done{false};
    std::thread stopper(
        [&]
        {
            while (!done && calculator.GetNumVoxelsProcessed() == 0)
            {
                std::this_thread::yield();
            }
            calculator.Stop();
        });
    const bool result = calculator.Calculate("default", true);
    done = true;
    stopper.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::Stopped);
    const uint64_t processed = calculator.GetNumVoxelsProcessed();
    EXPECT_GT(processed, 0u);
    EXPECT_LT(processed, calculator.GetTotalVoxelCount());
    EXPECT_EQ(processed % 32u, 0u); // whole rows of a block
    // What was gathered is exported.
    uint64_t counted = 0;
    for (const MaskStat& s : MaskStatsCalculatorTestAccess::Results(calculator))
    {
        counted += s.voxelCount;
    }
    EXPECT_EQ(counted, processed);
    EXPECT_TRUE(calculator.ExportResultsToCSV((dir / "partial.csv").string()));
    EXPECT_TRUE(std::filesystem::exists(dir / "partial.csv"));
    EXPECT_FALSE(calculator.Calculate("default", true));
}

// What the calculator cannot measure is refused with a reason, without measuring.
TEST(MaskStatsCalculator, BadInputIsReportedNotMeasured)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    Volume v;
    v.image = Ramp(1.0);
    v.label = CellLabel;
    ProjectIO::Project project = Build(dir / "a", v);
    PutBox(project, 2, v.Extent(), {1, 1, 1}, {5, 5, 5});

    // A region that is not stored, or of an experiment that does not exist.
    MaskStatsCalculator calculator(project);
    EXPECT_FALSE(calculator.Calculate("default", false, 9));
    EXPECT_TRUE(log.Contains("there is no region of interest 9"));
    EXPECT_FALSE(calculator.Calculate("elsewhere", false, 2));
    EXPECT_TRUE(log.Contains("the experiment \"elsewhere\" does not exist"));
    EXPECT_EQ(calculator.GetMaskStatisticsStatus(), MaskStatsStatus::NotStarted);
    EXPECT_TRUE(MaskStatsCalculatorTestAccess::Results(calculator).empty());
    // Refusals leave it able to run.
    EXPECT_TRUE(calculator.Calculate("default", false, 2));
    EXPECT_FALSE(MaskStatsCalculatorTestAccess::Results(calculator).empty());

    // A mask file made for another tree (one level more) put in place of this one's.
    Volume other = v;
    other.height = 2;
    const std::filesystem::path mask = project.GetPathToVekFile();
    {
        ProjectIO::Project b = Build(dir / "b", other);
        std::filesystem::copy_file(b.GetPathToVekFile(), mask,
                                   std::filesystem::copy_options::overwrite_existing);
    }
    MaskStatsCalculator foreign(project);
    EXPECT_FALSE(foreign.Calculate("default", true));
    EXPECT_TRUE(log.Contains("was made for another block tree"));
    EXPECT_EQ(foreign.GetMaskStatisticsStatus(), MaskStatsStatus::NotStarted);
    EXPECT_TRUE(MaskStatsCalculatorTestAccess::Results(foreign).empty());

    // No mask file: nothing to measure, which is said, and no export claims a file.
    std::filesystem::remove(mask);
    MaskStatsCalculator none(project);
    EXPECT_FALSE(none.Calculate("default", true));
    EXPECT_EQ(none.GetMaskStatisticsStatus(), MaskStatsStatus::NotStarted);
    EXPECT_TRUE(MaskStatsCalculatorTestAccess::Results(none).empty());
    EXPECT_TRUE(log.Contains("there is no usable mask file"));
    EXPECT_TRUE(log.Contains("nothing was measured"));
    EXPECT_FALSE(none.ExportResultsToCSV((dir / "none.csv").string()));
    EXPECT_TRUE(log.Contains("there are no results to export"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.csv"));

    // A broken file: the reader's assertion, then the same.
    {
        std::ofstream broken(mask, std::ios::binary);
        broken << std::string(200, 'x');
    }
    MaskStatsCalculator damaged(project);
    EXPECT_FALSE(damaged.Calculate("default", true));
    EXPECT_TRUE(log.Contains("Vek file is broken."));
    EXPECT_TRUE(MaskStatsCalculatorTestAccess::Results(damaged).empty());

    // A mask file whose every frame lacks its root block holds no mask data either.
    Volume empty = v;
    empty.framesWithoutMask = {0};
    ProjectIO::Project bare = Build(dir / "c", empty);
    MaskStatsCalculator nothing(bare);
    log.Clear();
    EXPECT_FALSE(nothing.Calculate("default", true));
    EXPECT_TRUE(log.Contains("holds no mask data; nothing was measured")) << log.Text();
    EXPECT_EQ(nothing.GetMaskStatisticsStatus(), MaskStatsStatus::NotStarted);
}

// A box drawn between voxel centres, on both sides of the volume's centre, holds the voxels
// whose centres lie inside it, as a plain count over the voxel centres finds them.
TEST(MaskStatsCalculator, ARegionHoldsTheVoxelsWhoseCentresLieInItsBox)
{
    VeTest::TempDir dir;
    Volume v;
    v.image = Ramp(1.0);
    v.label = CellLabel;
    ProjectIO::Project project = Build(dir.Path(), v);
    const glm::vec3 extent(v.Extent());
    struct Box
    {
        glm::vec3 min, max;
    };
    // Corners relative to the centre of a 16-voxel cube: below it, across it, above it, on
    // voxel centres, and reaching out of the volume.
    const Box boxes[] = {
        {{-6.3f, -7.9f, -5.5f}, {-1.2f, -0.6f, -2.51f}},
        {{-3.7f, -2.2f, -4.4f}, {2.6f, 5.3f, 1.1f}},
        {{0.2f, 1.7f, 0.49f}, {6.6f, 7.2f, 3.5f}},
        {{-4.5f, -0.5f, 2.5f}, {3.5f, 0.5f, 6.5f}},
        {{-9.0f, 5.2f, -20.0f}, {-6.8f, 12.0f, 20.0f}},
    };
    int id = 10;
    for (const Box& box : boxes)
    {
        SCOPED_TRACE(testing::Message()
                     << "box from " << box.min.x << "," << box.min.y << "," << box.min.z << " to "
                     << box.max.x << "," << box.max.y << "," << box.max.z);
        PutRegion(project, id, box.min, box.max);
        // Voxel i's centre lies at i + 0.5 - extent / 2.
        glm::ivec3 first(0), last(-1);
        for (int a = 0; a < 3; ++a)
        {
            first[a] = int(extent[a]);
            for (int i = 0; i < int(extent[a]); ++i)
            {
                const float centre = float(i) + 0.5f - 0.5f * extent[a];
                if (centre >= box.min[a] && centre <= box.max[a])
                {
                    first[a] = std::min(first[a], i);
                    last[a] = std::max(last[a], i);
                }
            }
        }
        const glm::ivec3 size = last - first + 1;
        MaskStatsCalculator calculator(project);
        EXPECT_TRUE(calculator.Calculate("default", false, id));
        EXPECT_EQ(calculator.GetTotalVoxelCount(), uint64_t(size.x) * size.y * size.z);
        ExpectResults(Case{}, v, MaskStatsCalculatorTestAccess::Results(calculator), first, size);
        ++id;
    }
}

TEST(MaskStatsCalculator, UnknownVoxelTypesAreToldToTheUser)
{
    VeTest::MessageBoxScript boxes;
    std::vector<MaskStat> results;
    std::atomic<int32_t> status{int32_t(MaskStatsStatus::Calculating)};
    std::atomic<uint64_t> processed{0};
    MaskStatsDetail::MaskStatsAccumulator accumulator(results, status, processed, 1.0);
    accumulator.BeginFrame(0);
    Raster image = Raster::ConstructEmpty(Raster::R8, glm::ivec3(4));
    image.SetDataType(Raster::DataType(20));
    MaskStatsDetail::BlockPiece piece;
    piece.image = &image;
    EXPECT_FALSE(accumulator.AddBlock(piece));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(
        boxes.Shown()[0].text.find("The data type of this project is not supported for statistics"),
        std::string::npos);
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(processed.load(), 0u);
}

// A mask file cut anywhere (an interrupted copy) or with bytes overwritten is read as far
// as it holds; the run ends, whatever it reports, with every voxel it counted in a record.
TEST(MaskStatsCalculator, DamagedMaskFilesNeverCrashARun)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    Volume v;
    v.blockSize = glm::ivec3(4);
    v.image = Ramp(1.0);
    v.label = CellLabel;
    ProjectIO::Project project = Build(dir.Path(), v);
    const std::filesystem::path mask = project.GetPathToVekFile();
    const std::string whole = ReadText(mask);
    const auto check = [&](const std::string& bytes)
    {
        std::ofstream(mask, std::ios::binary | std::ios::trunc) << bytes;
        MaskStatsCalculator calculator(project);
        calculator.Calculate("default", true);
        uint64_t counted = 0;
        for (const MaskStat& s : MaskStatsCalculatorTestAccess::Results(calculator))
        {
            counted += s.voxelCount;
        }
        EXPECT_TRUE(counted == 0 || counted == 512u) << counted;
    };
    for (size_t cut = 0; cut < whole.size(); cut += 97)
    {
        check(whole.substr(0, cut));
    }
    for (size_t at = 0; at + 8 < whole.size(); at += 131)
    {
        std::string bytes = whole;
        bytes.replace(at, 8, "\xff\xff\xff\x7f\x01\x00\x00\x80");
        check(bytes);
    }
}
