#include "ProjectTestUtil.h"
#include "projectfileio/detail/FileFormat.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

using namespace ProjectIO;
using namespace ProjectTest;

TEST(ProjectIOMaskMode, CreatesAMaskFileBesideTheContainer)
{
    VeTest::TempDir dir;
    const glm::ivec3 size(3, 5, 2);
    {
        Project mask = CreateProject(dir.Path(), "brain", true);
        ASSERT_EQ(mask.GetStatus(), PS_CREATED);
        EXPECT_EQ(mask.GetPathToVegFile(), dir / "brain.vek");
        EXPECT_FALSE(std::filesystem::exists(dir / "brain_meta"));
        mask.Init(UINT16, SingleChannel, size, 1, 0);
        ASSERT_EQ(mask.GetStatus(), PS_CONVERTING);
        ASSERT_TRUE(mask.AddBlock(MakeBlock(Raster::R16, size, 0, 0), 0, 0, {}, false));
        mask.FinilizeConversion();
    }
    const std::vector<uint8_t> bytes = ReadAll(dir / "brain.vek");
    // Header, one record of S = 80 at 36, then the index (C = B = N = 1).
    ASSERT_EQ(bytes.size(), 36u + 24 + 80 + 32);
    EXPECT_EQ(At<uint32_t>(bytes, 0), IO_MAGIC_INT_MASK);
    EXPECT_EQ(At<uint32_t>(bytes, 4), 2u);
    const int32_t header[7] = {3, 5, 2, 1, 0, 1, 1};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(At<int32_t>(bytes, 8 + 4 * size_t(i)), header[i]);
    }
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "fvgu", 4), 0);
    EXPECT_EQ(At<int32_t>(bytes, 40), 80);
    EXPECT_EQ(At<int32_t>(bytes, 52), IO_KIND_MASK);
    const Raster expected = MakeBlock(Raster::R16, size, 0, 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 56, expected.GetData(), 80), 0); // raw labels
    const size_t index = 36 + 24 + 80;
    EXPECT_EQ(At<int32_t>(bytes, index), 1);
    EXPECT_EQ(At<int32_t>(bytes, index + 4), 1);
    EXPECT_EQ(At<int32_t>(bytes, index + 8), 1);
    EXPECT_EQ(At<uint64_t>(bytes, index + 12), 36u);
    EXPECT_EQ(At<uint64_t>(bytes, index + 20), index);
    EXPECT_EQ(std::memcmp(bytes.data() + index + 28, "INDX", 4), 0);

    Project reopened = OpenProject(dir / "brain.vek");
    ASSERT_EQ(reopened.GetStatus(), PS_OPEN);
    EXPECT_TRUE(SameVoxels(reopened.GetBlockSynchronous(0, 0, {}, false), expected));
}

TEST(ProjectIOMaskMode, EightBitLabelsAreStoredAsSixteen)
{
    VeTest::TempDir dir;
    const glm::ivec3 size(4, 4, 4);
    Project mask = CreateProject(dir.Path(), "labels", true);
    mask.Init(UINT8, SingleChannel, size, 1, 0);
    EXPECT_EQ(mask.GetDataType(), UINT16);
    const Raster labels = MakeBlock(Raster::R8, size, 0, 0);
    ASSERT_TRUE(mask.AddBlock(labels, 0, 0, {}, false));
    mask.FinilizeConversion();
    EXPECT_TRUE(SameVoxels(mask.GetBlockSynchronous(0, 0, {}, false), labels.ConvertTo16Bit()));
    // Colour or float data is no mask.
    Project other = CreateProject(dir.Path(), "rgb", true);
    other.Init(UINT8, ThreeChannels, size, 1, 0);
    EXPECT_EQ(other.GetStatus(), PS_CREATED);
}

TEST(ProjectIOMaskMode, OpeningChecksMagicVersionIndexAndFirstRecord)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const glm::ivec3 size(4, 4, 4);
    {
        Project mask = CreateProject(dir.Path(), "m", true);
        mask.Init(UINT16, SingleChannel, size, 1, 1);
        for (int p = 8; p >= 0; --p)
        {
            mask.AddBlock(MakeBlock(Raster::R16, size, 0, p), 0, p, {}, false);
        }
        mask.FinilizeConversion();
    }
    const std::vector<uint8_t> good = ReadAll(dir / "m.vek");
    const std::filesystem::path path = dir / "x.vek";
    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    const size_t index = At<uint64_t>(good, good.size() - 12);
    const Case cases[] = {
        {"magic", [](auto& b) { b[0] ^= 1; }, "Mask file did not have mask magic int."},
        {"version", [](auto& b) { b[4] = 3; },
         "The file was created by a newer version of Veltrin."},
        {"flags", [](auto& b) { b[6] = 1; }, "The file was created by a newer version of Veltrin."},
        {"trailer", [](auto& b) { b.pop_back(); },
         "The file is invalid. Conversion process was interrupted."},
        {"index offset", [&](auto& b) { b[b.size() - 12] ^= 8; },
         "The file is invalid. Conversion process was interrupted."},
        {"first record", [&](auto& b) { std::memset(b.data() + index + 12, 0, 8); },
         "Specified file is corrupted."},
        {"record marker", [&](auto& b) { b[At<uint64_t>(b, index + 12)] ^= 1; },
         "Specified file is corrupted."},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        WriteAll(path, bytes);
        log.Clear();
        EXPECT_EQ(OpenProject(path).GetStatus(), PS_CLOSED) << c.what;
        EXPECT_TRUE(log.Contains(c.message)) << c.what;
    }
    // A mask file is never searched for an earlier index: every cut fails.
    for (size_t cut = 0; cut < good.size(); cut += 7)
    {
        WriteAll(path, std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        EXPECT_EQ(OpenProject(path).GetStatus(), PS_CLOSED) << cut;
    }
}

// A new mask is written beside the saved one and takes its place only once it is whole: a
// mask that is not finished, or that a crash cut, leaves the saved one as it was.
TEST(ProjectIOMaskMode, ReplacesAnExistingMaskFileOnlyWhenTheNewOneIsWhole)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const glm::ivec3 size(4, 4, 4);
    const auto write = [&](uint32_t seed, bool finish)
    {
        Project mask = CreateProject(dir.Path(), "old", true);
        ASSERT_EQ(mask.GetStatus(), PS_CREATED);
        mask.Init(UINT16, SingleChannel, size, 1, 0);
        ASSERT_TRUE(mask.AddBlock(MakeBlock(Raster::R16, size, 0, 0, true, seed), 0, 0, {}, false));
        if (finish)
        {
            mask.FinilizeConversion();
        }
    };
    write(1, true);
    const std::vector<uint8_t> saved = ReadAll(dir / "old.vek");
    {
        // While the new one is written the saved one is untouched.
        Project mask = CreateProject(dir.Path(), "old", true);
        EXPECT_EQ(ReadAll(dir / "old.vek"), saved);
        mask.Init(UINT16, SingleChannel, size, 1, 0);
        ASSERT_TRUE(mask.AddBlock(MakeBlock(Raster::R16, size, 0, 0, true, 2), 0, 0, {}, false));
        EXPECT_EQ(ReadAll(dir / "old.vek"), saved);
        mask.Close();
    }
    EXPECT_EQ(ReadAll(dir / "old.vek"), saved);
    EXPECT_TRUE(log.Contains("the mask file that was there is kept")) << log.Text();
    write(3, false);
    EXPECT_EQ(ReadAll(dir / "old.vek"), saved);
    write(4, true);
    Project reopened = OpenProject(dir / "old.vek");
    ASSERT_EQ(reopened.GetStatus(), PS_OPEN);
    EXPECT_TRUE(SameVoxels(reopened.GetBlockSynchronous(0, 0, {}, false),
                           MakeBlock(Raster::R16, size, 0, 0, true, 4)));
    reopened.Close();
    // Nothing of the unfinished ones is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"old.vek"});

    // A mask file whose header still says it is being written is refused with the reason.
    std::vector<uint8_t> marked = ReadAll(dir / "old.vek");
    marked[7] |= 0x01;
    WriteAll(dir / "marked.vek", marked);
    log.Clear();
    EXPECT_EQ(OpenProject(dir / "marked.vek").GetStatus(), PS_CLOSED);
    EXPECT_TRUE(log.Contains("was not finished: its writer stopped before it was whole"))
        << log.Text();
}
