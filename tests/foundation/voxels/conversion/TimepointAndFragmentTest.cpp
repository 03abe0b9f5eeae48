#include "ConversionTestUtil.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

using namespace ConversionTest;

namespace
{
// 30 x 26 x 22 16-bit voxels in 8^3 blocks, height 2 (padded 32^3): every level has
// overhang.
Volume SmallVolume(int frames)
{
    Volume v;
    v.size = glm::ivec3(30, 26, 22);
    v.frames = frames;
    return v;
}
constexpr uint64_t kSmallCap = 1024;
const glm::ivec3 kSmallBlock(8, 8, 8);

// Converts frame 0 of `volume` into dir/p and returns the open project.
ProjectIO::Project Convert(const VeTest::TempDir& dir, const Volume& volume, uint64_t cap)
{
    ProjectIO::Project project = ProjectIO::CreateProject(dir.Path(), "p", false);
    Volume first = volume;
    first.frames = 1;
    ConversionDriver driver;
    ConversionDriverTestAccess::State(driver).maxBlockVoxels = cap;
    RunConversion(driver, DataProvider(std::make_shared<SyntheticReader>(first, true)), project);
    EXPECT_FALSE(driver.HasFailed());
    return project;
}

class TimepointTest : public ::testing::TestWithParam<bool>
{
};

// A box input is read at the new frame's index, a plane input at its first frame; both
// become the project's next frame, and the frame count follows.
TEST_P(TimepointTest, EachTimepointBecomesTheNextFrame)
{
    const bool arbitraryReads = GetParam();
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    const Volume volume = SmallVolume(3);
    auto reader = std::make_shared<SyntheticReader>(volume, arbitraryReads);
    {
        ProjectIO::Project project = Convert(dir, volume, kSmallCap);
        ConversionDriver driver;
        driver.SetInput(DataProvider(reader));
        driver.SetOutput(project);
        driver.AddTimepoint();
        EXPECT_FALSE(driver.HasFailed()) << log.Text();
        EXPECT_EQ(driver.GetPercentage(), 100.0f);
        EXPECT_EQ(project.GetFrameCount(), 2);
        const auto& state = ConversionDriverTestAccess::State(driver);
        EXPECT_EQ(state.totalUnits, 2 * 73 - 73 / 8);
        EXPECT_EQ(state.doneUnits.load(), state.totalUnits - 1);
    }
    {
        ProjectIO::Project project = ProjectIO::OpenProject(VegPath(dir));
        ASSERT_EQ(project.GetFrameCount(), 2) << log.Text();
        ConversionDriver driver;
        driver.SetInput(DataProvider(reader));
        driver.SetOutput(project);
        driver.AddTimepoint();
        EXPECT_FALSE(driver.HasFailed());
        EXPECT_EQ(project.GetFrameCount(), 3);
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
    const std::map<int, int> frames = reader->FramesRead();
    EXPECT_EQ(frames.count(0), arbitraryReads ? 0u : 1u);
    EXPECT_EQ(frames.count(1), arbitraryReads ? 1u : 0u);

    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    ASSERT_EQ(reopened.GetFrameCount(), 3);
    for (int f = 0; f < 3; ++f)
    {
        const int source = arbitraryReads || f == 0 ? f : 0;
        const ReferencePyramid reference(volume, kSmallBlock, 2, source, false);
        EXPECT_TRUE(PyramidEquals(reopened, f, reference, volume)) << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Conversion, TimepointTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "boxes" : "planes"); });

// An input larger than the project's extent would lose voxels: the time point is refused.
TEST(TimepointTest, InputBeyondTheProjectsExtentIsRefused)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    Volume volume = SmallVolume(1);
    {
        ProjectIO::Project project = Convert(dir, volume, kSmallCap);
        Volume larger = volume;
        larger.size = glm::ivec3(33, 26, 22);
        ConversionDriver driver;
        driver.SetInput(DataProvider(std::make_shared<SyntheticReader>(larger, true)));
        driver.SetOutput(project);
        driver.AddTimepoint();
        EXPECT_TRUE(driver.HasFailed());
        EXPECT_EQ(driver.GetPercentage(), 100.0f);
        EXPECT_EQ(project.GetFrameCount(), 1);
    }
    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    EXPECT_EQ(reopened.GetFrameCount(), 1);
}

uint32_t FragmentValue(int x, int y, int z)
{
    return 50000u + uint32_t(x + 10 * y + 100 * z);
}

Raster MakeFragment(const glm::ivec3& size, Raster::DataType type = Raster::R16)
{
    Raster r = Raster::ConstructEmpty(type, size);
    const int bytes = int(r.GetBytesPerVoxel());
    for (int z = 0; z < size.z; ++z)
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                StoreChannel(r.GetScanLinePtr(y, z, true) + bytes * x, FragmentValue(x, y, z),
                             bytes);
            }
    return r;
}

// What a fragment insertion must leave: the voxels of [lo, hi) that `source` gives are
// written into the leaves; every leaf touching the closed box (even by a face only) counts
// as rewritten, and every node above the rewritten leaves is rebuilt with the plain mean
// and no border.
void ApplyFragment(ReferencePyramid& reference, const glm::ivec3& lo, const glm::ivec3& hi,
                   const std::function<bool(const glm::ivec3& p, uint32_t& value)>& source)
{
    const glm::ivec3 bs = reference.BlockSize();
    std::vector<std::set<int>> levels;
    for (int path = reference.FirstLeaf(); path < reference.Nodes(); ++path)
    {
        const glm::ivec3 o = reference.Offset(path);
        if (glm::any(glm::lessThan(hi, o)) || glm::any(glm::greaterThan(lo, o + bs)))
        {
            continue;
        }
        std::vector<uint32_t>& block = reference.Block(path);
        for (int z = 0; z < bs.z; ++z)
            for (int y = 0; y < bs.y; ++y)
                for (int x = 0; x < bs.x; ++x)
                {
                    const glm::ivec3 p = o + glm::ivec3(x, y, z);
                    uint32_t value = 0;
                    if (glm::all(glm::greaterThanEqual(p, lo)) && glm::all(glm::lessThan(p, hi)) &&
                        source(p, value))
                    {
                        block[reference.Index(x, y, z, 0)] = value;
                    }
                }
        size_t level = 0;
        for (int q = path; q != 0; ++level)
        {
            q = (q - 1) / 8;
            if (levels.size() <= level)
            {
                levels.resize(level + 1);
            }
            levels[level].insert(q);
        }
    }
    for (const std::set<int>& paths : levels)
    {
        for (const int p : paths)
        {
            reference.Rebuild(p, glm::ivec3(0), false);
        }
    }
}

int CountLeafLines(const VeTest::LogCapture& log)
{
    int n = 0;
    for (const std::string& call : log.Calls())
    {
        n += call.rfind("offset for path ", 0) == 0 ? 1 : 0;
    }
    return n;
}

struct TranslationCase
{
    const char* name;
    glm::ivec3 at;
    glm::ivec3 size;
};

void PrintTo(const TranslationCase& c, std::ostream* os)
{
    *os << c.name;
}

class TranslatedFragmentTest : public ::testing::TestWithParam<TranslationCase>
{
};

TEST_P(TranslatedFragmentTest, RewritesTheTouchedLeavesAndRebuildsTheirAncestors)
{
    const TranslationCase& c = GetParam();
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    const Volume volume = SmallVolume(1);
    {
        ProjectIO::Project project = Convert(dir, volume, kSmallCap);
        log.Clear();
        ConversionDriver driver;
        driver.SetOutput(project);
        glm::mat4 transform(1.0f);
        transform[3] = glm::vec4(glm::vec3(c.at), 1.0f);
        driver.AddImageFragment(MakeFragment(c.size), transform, 0);
        EXPECT_FALSE(driver.HasFailed()) << log.Text();
        EXPECT_EQ(driver.GetPercentage(), 100.0f);
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);
    EXPECT_EQ(CountLeafLines(log), 64);

    ReferencePyramid reference(volume, kSmallBlock, 2, 0, false);
    ApplyFragment(reference, c.at, c.at + c.size,
                  [&](const glm::ivec3& p, uint32_t& v)
                  {
                      const glm::ivec3 s = p - c.at;
                      v = FragmentValue(s.x, s.y, s.z);
                      return true;
                  });
    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    ASSERT_NE(reopened.GetStatus(), ProjectIO::PS_CLOSED) << log.Text();
    EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
}

INSTANTIATE_TEST_SUITE_P(
    Conversion, TranslatedFragmentTest,
    ::testing::Values(
        // Across the boundary of two leaves under one parent.
        TranslationCase{"two_leaves", {5, 2, 1}, {6, 5, 4}},
        // One block at the origin: the leaves on its far faces are read and written back.
        TranslationCase{"one_block_at_origin", {0, 0, 0}, {8, 8, 8}},
        // Reaching beyond the image into the padding, near the far corner.
        TranslationCase{"into_the_padding", {27, 20, 25}, {5, 9, 7}}),
    [](const ::testing::TestParamInfo<TranslationCase>& info)
    { return std::string(info.param.name); });

// A rotated fragment is resampled (nearest voxel, through the inverse transform) into the
// box of its transformed corners; voxels of that box it does not cover keep their values.
TEST(FragmentTest, RotatedFragmentIsResampledIntoItsBoundingBox)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    const Volume volume = SmallVolume(1);
    const glm::ivec3 size(5, 4, 3);
    const glm::ivec3 t(12, 3, 2);
    {
        ProjectIO::Project project = Convert(dir, volume, kSmallCap);
        ConversionDriver driver;
        driver.SetOutput(project);
        // A quarter turn about z: (x, y, z) -> (t.x - y, t.y + x, t.z + z).
        glm::mat4 transform(0.0f);
        transform[0] = glm::vec4(0, 1, 0, 0);
        transform[1] = glm::vec4(-1, 0, 0, 0);
        transform[2] = glm::vec4(0, 0, 1, 0);
        transform[3] = glm::vec4(glm::vec3(t), 1);
        driver.AddImageFragment(MakeFragment(size), transform, 0);
        EXPECT_FALSE(driver.HasFailed()) << log.Text();
    }
    EXPECT_EQ(boxes.AssertCount(), 0u);

    ReferencePyramid reference(volume, kSmallBlock, 2, 0, false);
    const glm::ivec3 lo(t.x - size.y, t.y, t.z);
    const glm::ivec3 hi(t.x, t.y + size.x, t.z + size.z);
    ApplyFragment(reference, lo, hi,
                  [&](const glm::ivec3& p, uint32_t& v)
                  {
                      const glm::ivec3 s(p.y - t.y, t.x - p.x, p.z - t.z);
                      if (glm::any(glm::lessThan(s, glm::ivec3(0))) ||
                          glm::any(glm::greaterThanEqual(s, size)))
                      {
                          return false;
                      }
                      v = FragmentValue(s.x, s.y, s.z);
                      return true;
                  });
    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
}

TEST(FragmentTest, OneBlockProjectRewritesOnlyTheRoot)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    Volume volume;
    volume.size = glm::ivec3(20, 18, 7);
    const glm::ivec3 at(3, 4, 1);
    const glm::ivec3 size(6, 5, 4);
    {
        ProjectIO::Project project = Convert(dir, volume, OctreeLayout::MaxBlockVoxels);
        ASSERT_EQ(project.GetPyramidHeight(), 0);
        ConversionDriver driver;
        driver.SetOutput(project);
        glm::mat4 transform(1.0f);
        transform[3] = glm::vec4(glm::vec3(at), 1.0f);
        driver.AddImageFragment(MakeFragment(size), transform, 0);
        EXPECT_FALSE(driver.HasFailed());
    }
    ReferencePyramid reference(volume, glm::ivec3(20, 20, 8), 0, 0, false);
    ApplyFragment(reference, at, at + size,
                  [&](const glm::ivec3& p, uint32_t& v)
                  {
                      const glm::ivec3 s = p - at;
                      v = FragmentValue(s.x, s.y, s.z);
                      return true;
                  });
    ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
    EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
    EXPECT_EQ(CountLeafLines(log), 1);
}

// A fragment of another voxel type, or for a frame the project does not have, is reported
// and writes nothing.
TEST(FragmentTest, FragmentOfAnotherTypeOrFrameChangesNothing)
{
    struct Case
    {
        Raster::DataType type;
        int frame;
    };
    for (const Case& c : {Case{Raster::R8, 0}, Case{Raster::R16, 1}, Case{Raster::R16, -1}})
    {
        VeTest::TempDir dir;
        VeTest::LogCapture log;
        VeTest::MessageBoxScript boxes;
        const Volume volume = SmallVolume(1);
        {
            ProjectIO::Project project = Convert(dir, volume, kSmallCap);
            ConversionDriver driver;
            driver.SetOutput(project);
            driver.AddImageFragment(MakeFragment({4, 4, 4}, c.type), glm::mat4(1.0f), c.frame);
            EXPECT_TRUE(driver.HasFailed());
            EXPECT_EQ(driver.GetPercentage(), 100.0f);
            EXPECT_EQ(project.GetFrameCount(), 1);
        }
        EXPECT_EQ(boxes.AssertCount(), 1u);
        const ReferencePyramid reference(volume, kSmallBlock, 2, 0, false);
        ProjectIO::Project reopened = ProjectIO::OpenProject(VegPath(dir));
        EXPECT_EQ(reopened.GetFrameCount(), 1);
        EXPECT_TRUE(PyramidEquals(reopened, 0, reference, volume));
    }
}
} // namespace
