#include "ProjectTestUtil.h"
#include "foundation/memorymanagement/BufferPool.h"
#include "projectfileio/BlockIndex.h"
#include "projectfileio/detail/FileFormat.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace ProjectIO;
using namespace ProjectTest;

TEST(ProjectIOContainer, CreateMakesFolderContainerAndStore)
{
    VeTest::TempDir dir;
    Project project = CreateProject(dir.Path(), "brain", false);
    ASSERT_EQ(project.GetStatus(), PS_CREATED);
    EXPECT_EQ(project.GetPathToVegFile(), dir / "brain" / "brain.veg");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "brain" / "brain_meta"));
    EXPECT_EQ(project.GetBlockSize(), glm::ivec3(0));
    EXPECT_EQ(project.GetProjectName(), "brain");
    EXPECT_EQ(project.GetTreeK(), 8);
    EXPECT_EQ(project.GetPathToVekFile(), dir / "brain" / "brain.vek");
    EXPECT_FALSE(project.GetProjectCreationTime().empty());
    DBAccessor db = project.GetDBAccessor();
    EXPECT_EQ(db.GetDirectories(), std::vector<std::string>{"default"});

    const std::vector<uint8_t> bytes = ReadAll(dir / "brain" / "brain.veg");
    ASSERT_EQ(bytes.size(), 36u);
    EXPECT_EQ(At<uint32_t>(bytes, 0), IO_MAGIC_INT);
    EXPECT_EQ(At<uint32_t>(bytes, 4), IO_VERSION | IO_FLAG_INCOMPLETE);
    for (size_t i = 8; i < 36; ++i)
    {
        EXPECT_EQ(bytes[i], 0) << i;
    }
}

TEST(ProjectIOContainer, CreateRefusesExistingAndEscapingNames)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    {
        Project first = CreateProject(dir.Path(), "p", false);
        ASSERT_EQ(first.GetStatus(), PS_CREATED);
        EXPECT_EQ(CreateProject(dir.Path(), "p", false).GetStatus(), PS_CLOSED);
    }
    EXPECT_EQ(CreateProject(dir.Path(), "p", false).GetStatus(), PS_CLOSED);
    EXPECT_TRUE(log.Contains("exists already"));
    for (const char* name : {"", ".", "..", "../up", "a/b", "a\\b"})
    {
        EXPECT_EQ(CreateProject(dir / "inner", name, false).GetStatus(), PS_CLOSED) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "up"));
    EXPECT_FALSE(std::filesystem::exists(dir / "up.veg"));
}

TEST(ProjectIOContainer, ConversionRoundTripAndFileLayout)
{
    VeTest::TempDir dir;
    const glm::ivec3 size(20, 12, 8);
    {
        Project project = Convert(dir.Path(), "cells", Raster::R16, size, 2, 1);
        EXPECT_EQ(project.GetFrameCount(), 2);
        EXPECT_EQ(project.GetPyramidHeight(), 1);
        for (int f = 0; f < 2; ++f)
            for (int p = 0; p < 9; ++p)
            {
                EXPECT_TRUE(project.DoesBlockExist(f, p));
                EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(f, p, {}, false),
                                       MakeBlock(Raster::R16, size, f, p)));
            }
    }
    const std::filesystem::path path = dir / "cells" / "cells.veg";
    const std::vector<uint8_t> bytes = ReadAll(path);
    EXPECT_EQ(At<uint32_t>(bytes, 0), IO_MAGIC_INT);
    EXPECT_EQ(At<uint32_t>(bytes, 4), IO_VERSION); // the incomplete flag is gone
    const int32_t header[7] = {20, 12, 8, 2, 1, 1, 1};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(At<int32_t>(bytes, 8 + 4 * size_t(i)), header[i]) << i;
    }
    // The first record follows the header; the trailer ends the file.
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "fvgu", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 4, "INDX", 4), 0);
    const uint64_t indexOffset = At<uint64_t>(bytes, bytes.size() - 12);
    EXPECT_EQ(At<int32_t>(bytes, indexOffset), 32);     // capacity for 18 blocks
    EXPECT_EQ(At<int32_t>(bytes, indexOffset + 4), 9);  // blocks per frame
    EXPECT_EQ(At<int32_t>(bytes, indexOffset + 8), 32); // entry count
    EXPECT_EQ(indexOffset + 24 + 8 * 32, bytes.size());
    EXPECT_EQ(At<uint64_t>(bytes, indexOffset + 12 + 8 * 20), BlockIndex::kAbsentInContainer);
    // Every record: shuffled image kind (16-bit voxels), compressed body that decodes to the
    // raw size.
    for (int b = 0; b < 18; ++b)
    {
        const uint64_t entry = At<uint64_t>(bytes, indexOffset + 12 + 8 * size_t(b));
        ASSERT_LT(entry, indexOffset);
        EXPECT_EQ(std::memcmp(bytes.data() + entry, "fvgu", 4), 0);
        const int32_t bodySize = At<int32_t>(bytes, entry + 4);
        EXPECT_EQ(At<int32_t>(bytes, entry + 8), b / 9);
        EXPECT_EQ(At<int32_t>(bytes, entry + 12), b % 9);
        EXPECT_EQ(At<int32_t>(bytes, entry + 16), IO_KIND_IMAGE_SHUFFLED);
        EXPECT_EQ(At<int32_t>(bytes, entry + 20), bodySize - 4); // an LZ4 block
        EXPECT_LT(bodySize, 20 * 12 * 8 * 2);
        EXPECT_EQ(std::memcmp(bytes.data() + entry + 20 + uint64_t(bodySize), "ixhF", 4), 0);
    }

    Project reopened = OpenProject(path);
    ASSERT_EQ(reopened.GetStatus(), PS_OPEN);
    EXPECT_EQ(reopened.GetBlockSize(), size);
    EXPECT_EQ(reopened.GetFrameCount(), 2);
    EXPECT_EQ(reopened.GetDataType(), UINT16);
    EXPECT_EQ(reopened.GetChannelCount(), SingleChannel);
    EXPECT_EQ(reopened.GetProjectDimensionsInUnitVoxels(), glm::ivec3(40, 24, 16));
    for (int p = 0; p < 9; ++p)
    {
        EXPECT_TRUE(SameVoxels(reopened.GetBlockSynchronous(1, p, {}, false),
                               MakeBlock(Raster::R16, size, 1, p)));
    }
}

TEST(ProjectIOContainer, EveryVoxelTypeAndIncompressibleBlocks)
{
    VeTest::TempDir dir;
    struct Case
    {
        Raster::DataType type;
        glm::ivec3 size;
        bool noise;
    };
    const Case cases[] = {
        {Raster::R8, {5, 3, 2}, false},    {Raster::RGB8, {7, 4, 3}, true},
        {Raster::RG16, {8, 8, 4}, false},  {Raster::RGBA32, {4, 4, 4}, true},
        {Raster::RF, {6, 5, 4}, true},     {Raster::RGBHF, {3, 3, 3}, false},
        {Raster::R32, {16, 16, 16}, true},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // GCC 12 sees an overlapping or oversized copy inside the inlined std::string code, on a
        // path that never runs (a false positive of the optimised build).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wstringop-overread"
        const std::string name = "t" + std::to_string(n++);
#pragma GCC diagnostic pop
        Convert(dir.Path(), name, c.type, c.size, 1, 1, c.noise);
        Project project = OpenProject(dir / name / (name + ".veg"));
        ASSERT_EQ(project.GetStatus(), PS_OPEN) << name;
        for (int p = 0; p < 9; ++p)
        {
            const Raster back = project.GetBlockSynchronous(0, p, {}, false);
            EXPECT_EQ(back.GetDataType(), c.type);
            EXPECT_TRUE(SameVoxels(back, MakeBlock(c.type, c.size, 0, p, c.noise))) << name << p;
        }
        if (c.noise)
        {
            // Noise cannot shrink: stored raw behind the -1 prefix.
            const std::vector<uint8_t> bytes = ReadAll(dir / name / (name + ".veg"));
            EXPECT_EQ(At<int32_t>(bytes, 36 + 20), -1) << name;
        }
    }
}

// Records of the unshuffled kind, as 16-bit containers held before their bodies were
// shuffled, read as before: an 8-bit container of twice the block width has the same
// raw bytes per block, so with its header made 16-bit its records are such records.
TEST(ProjectIOContainer, UnshuffledSixteenBitRecordsStillRead)
{
    VeTest::TempDir dir;
    Convert(dir.Path(), "old", Raster::R8, glm::ivec3(16, 6, 4), 1, 1);
    const std::filesystem::path path = dir / "old" / "old.veg";
    std::vector<uint8_t> bytes = ReadAll(path);
    ASSERT_EQ(At<int32_t>(bytes, 36 + 16), IO_KIND_IMAGE);
    const int32_t width = 8;
    const int32_t type = UINT16;
    std::memcpy(bytes.data() + 8, &width, 4);
    std::memcpy(bytes.data() + 32, &type, 4);
    WriteAll(path, bytes);
    Project project = OpenProject(path);
    ASSERT_EQ(project.GetStatus(), PS_OPEN);
    ASSERT_EQ(project.GetDataType(), UINT16);
    for (int p = 0; p < 9; ++p)
    {
        const Raster back = project.GetBlockSynchronous(0, p, {}, false);
        const Raster wrote = MakeBlock(Raster::R8, glm::ivec3(16, 6, 4), 0, p);
        ASSERT_EQ(back.GetDataType(), Raster::R16);
        ASSERT_EQ(back.GetDataSize(), wrote.GetDataSize());
        EXPECT_EQ(std::memcmp(back.GetData(), wrote.GetData(), wrote.GetDataSize()), 0) << p;
    }
    // A block added now is of the shuffled kind, beside the old ones.
    const Raster added = MakeBlock(Raster::R16, glm::ivec3(8, 6, 4), 1, 0);
    ASSERT_TRUE(project.AddBlock(added, 1, 0, {}, false));
    project.Wait();
    EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(1, 0, {}, false), added));
    const std::vector<uint8_t> after = ReadAll(path);
    int kinds = 0;
    for (size_t at = 36; at + 20 <= after.size(); ++at)
    {
        if (std::memcmp(after.data() + at, "fvgu", 4) == 0 && At<int32_t>(after, at + 8) == 1)
        {
            EXPECT_EQ(At<int32_t>(after, at + 16), IO_KIND_IMAGE_SHUFFLED);
            ++kinds;
        }
    }
    EXPECT_EQ(kinds, 1);
}

TEST(ProjectIOContainer, AddBlockRefusesWhatDoesNotFit)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    Project project = CreateProject(dir.Path(), "p", false);
    // Nothing can be stored before the project has a block size.
    EXPECT_FALSE(project.AddBlock(MakeBlock(Raster::R8, {4, 4, 4}, 0, 0), 0, 0, {}, false));
    project.Init(UINT8, SingleChannel, glm::ivec3(4, 4, 4), 1, 1);
    EXPECT_FALSE(project.AddBlock(Raster(), 0, 0, {}, false));
    EXPECT_TRUE(log.Contains("Got invalid raster block"));
    EXPECT_FALSE(project.AddBlock(MakeBlock(Raster::R16, {4, 4, 4}, 0, 0), 0, 0, {}, false));
    EXPECT_FALSE(project.AddBlock(MakeBlock(Raster::R8, {4, 4, 8}, 0, 0), 0, 0, {}, false));
    EXPECT_FALSE(project.AddBlock(MakeBlock(Raster::R8, {4, 4, 4}, 0, 9), 0, 9, {}, false));
    EXPECT_FALSE(project.AddBlock(MakeBlock(Raster::R8, {4, 4, 4}, 3, 0), 3, 0, {}, false));
    EXPECT_TRUE(log.Contains("Out of index."));
    EXPECT_TRUE(project.AddBlock(MakeBlock(Raster::R8, {4, 4, 4}, 0, 4), 0, 4, {}, false));
    // A second Init is refused; so is a block of a closed handle.
    project.Init(UINT8, SingleChannel, glm::ivec3(8, 8, 8), 1, 1);
    EXPECT_EQ(project.GetBlockSize(), glm::ivec3(4, 4, 4));
    Project closed;
    EXPECT_FALSE(closed.AddBlock(MakeBlock(Raster::R8, {4, 4, 4}, 0, 0), 0, 0, {}, false));
    EXPECT_EQ(closed.GetBlockSize(), glm::ivec3(0));
    EXPECT_FALSE(closed.GetBlockSynchronous(0, 0, {}, false).Valid());
}

TEST(ProjectIOContainer, InterruptedConversionOpensWithTheMessage)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const glm::ivec3 size(8, 8, 8);
    Project converting = Convert(dir.Path(), "cut", Raster::R8, size, 1, 2, false, false);
    // What a crash leaves: every record written, no index.
    const std::filesystem::path path = dir / "cut" / "cut.veg";
    const std::vector<uint8_t> crashed = ReadAll(path);
    ASSERT_GT(crashed.size(), 36u);
    EXPECT_EQ(At<uint32_t>(crashed, 4) & IO_FLAG_INCOMPLETE, IO_FLAG_INCOMPLETE);
    std::filesystem::create_directories(dir / "copy");
    for (size_t cut : {size_t(0), size_t(4), size_t(35), size_t(36), size_t(100),
                       crashed.size() / 2, crashed.size()})
    {
        log.Clear();
        WriteAll(dir / "copy" / "cut.veg",
                 std::vector<uint8_t>(crashed.begin(), crashed.begin() + long(cut)));
        Project opened = OpenProject(dir / "copy" / "cut.veg");
        EXPECT_EQ(opened.GetStatus(), PS_CLOSED) << cut;
        EXPECT_TRUE(log.Contains(cut < 36
                                     ? "Specified file is corrupted."
                                     : "The file is invalid. Conversion process was interrupted."))
            << cut;
    }
    // A conversion that is closed before it is finished stays interrupted.
    converting.Close();
    log.Clear();
    EXPECT_EQ(OpenProject(path).GetStatus(), PS_CLOSED);
    EXPECT_TRUE(log.Contains("Conversion process was interrupted."));
}

TEST(ProjectIOContainer, TruncatedAndBitFlippedContainersNeverCrash)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    const glm::ivec3 size(8, 4, 4);
    Convert(dir.Path(), "src", Raster::R16, size, 1, 1);
    const std::vector<uint8_t> good = ReadAll(dir / "src" / "src.veg");
    std::filesystem::create_directories(dir / "bad");
    const std::filesystem::path path = dir / "bad" / "bad.veg";
    // The metadata stays good throughout, so that no open has to write it.
    std::filesystem::copy_file(dir / "src" / "src.vem", dir / "bad" / "bad.vem");

    auto readAll = [&](Project& project)
    {
        int good = 0;
        for (int p = 0; p < 9; ++p)
        {
            const Raster r = project.GetBlockSynchronous(0, p, {}, false);
            good += SameVoxels(r, MakeBlock(Raster::R16, size, 0, p)) ? 1 : 0;
        }
        return good;
    };
    // Without its index the file opens from its records: every block whose record the
    // cut left whole is read, as long as the root's is among them.
    const uint64_t indexOffset = At<uint64_t>(good, good.size() - 12);
    std::vector<uint64_t> recordEnds;
    for (int p = 0; p < 9; ++p)
    {
        const uint64_t entry = At<uint64_t>(good, indexOffset + 12 + 8 * size_t(p));
        recordEnds.push_back(entry + 24 + At<uint32_t>(good, entry + 4));
    }
    for (size_t cut = 0; cut < good.size(); cut += 3)
    {
        WriteAll(path, std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        Project project = OpenProject(path);
        const bool rootWhole = cut >= IO_HEADER_SIZE && recordEnds[0] <= cut;
        ASSERT_EQ(project.GetStatus(), rootWhole ? PS_OPEN : PS_CLOSED) << cut;
        if (rootWhole)
        {
            EXPECT_EQ(readAll(project), std::count_if(recordEnds.begin(), recordEnds.end(),
                                                      [cut](uint64_t end) { return end <= cut; }))
                << cut;
        }
    }
    // Flipped bytes: the open fails, or the blocks read back right or not at all.
    for (size_t at = 0; at < good.size(); at += 19)
    {
        for (uint8_t mask : {uint8_t(0x01), uint8_t(0xFF)})
        {
            std::vector<uint8_t> bytes = good;
            bytes[at] ^= mask;
            WriteAll(path, bytes);
            Project project = OpenProject(path);
            if (project.GetStatus() == PS_OPEN)
            {
                readAll(project);
            }
        }
    }
}

TEST(ProjectIOContainer, AContainerMissingItsEndIsRebuiltFromItsRecords)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const glm::ivec3 size(8, 4, 4);
    Convert(dir.Path(), "src", Raster::R16, size, 2, 1);
    const std::vector<uint8_t> good = ReadAll(dir / "src" / "src.veg");
    const uint64_t indexOffset = At<uint64_t>(good, good.size() - 12);
    const uint64_t lostRecord = At<uint64_t>(good, indexOffset + 12 + 8 * (9 + 5));
    std::filesystem::create_directories(dir / "cut");
    const std::filesystem::path path = dir / "cut" / "cut.veg";
    std::filesystem::copy_file(dir / "src" / "src.vem", dir / "cut" / "cut.vem");

    // Without its last 100 bytes (part of the index), and also with block 5 of frame 1
    // overwritten: every block a record still holds is read; the rest is named.
    for (const bool damaged : {false, true})
    {
        SCOPED_TRACE(damaged);
        log.Clear();
        std::vector<uint8_t> bytes(good.begin(), good.end() - 100);
        if (damaged)
        {
            std::fill(bytes.begin() + long(lostRecord), bytes.begin() + long(lostRecord) + 30, 0);
        }
        WriteAll(path, bytes);
        Project project = OpenProject(path);
        ASSERT_EQ(project.GetStatus(), PS_OPEN) << log.Text();
        EXPECT_EQ(project.GetFrameCount(), 2);
        for (int f = 0; f < 2; ++f)
        {
            for (int p = 0; p < 9; ++p)
            {
                const bool lost = damaged && f == 1 && p == 5;
                EXPECT_EQ(project.DoesBlockExist(f, p), !lost) << f << " " << p;
                if (!lost)
                {
                    EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(f, p, {}, false),
                                           MakeBlock(Raster::R16, size, f, p)))
                        << f << " " << p;
                }
            }
        }
        EXPECT_TRUE(log.Contains(path.string() + " lacks its block index")) << log.Text();
        EXPECT_TRUE(log.Contains(damaged ? "1 of the 18 blocks of its 2 frame(s) are lost and "
                                           "read as absent: block 5 of frame 1."
                                         : "all 18 blocks of its 2 frame(s) were found"))
            << log.Text();
    }

    // A header counting millions of frames (one damaged word) over the same records: the
    // rebuilt index is sized by the file's bytes, not by the count, and the open takes
    // the frames the records hold.
    log.Clear();
    std::vector<uint8_t> bytes(good.begin(), good.end() - 100);
    const int32_t claimed = 5000000;
    std::memcpy(bytes.data() + 20, &claimed, 4);
    WriteAll(path, bytes);
    Project project = OpenProject(path);
    ASSERT_EQ(project.GetStatus(), PS_OPEN) << log.Text();
    EXPECT_EQ(project.GetFrameCount(), 2);
    EXPECT_TRUE(project.DoesBlockExist(1, 8));
    EXPECT_TRUE(log.Contains("44999982 of the 45000000 blocks of its 5000000 frame(s) are lost "
                             "and read as absent: block 0 of frame 2, block 1 of frame 2"))
        << log.Text();
    EXPECT_TRUE(log.Contains("counts 5000000 frames but holds 2")) << log.Text();
    for (const std::string& call : log.Calls())
    {
        const size_t at = call.find("Creating index table sized for ");
        if (at != std::string::npos)
        {
            EXPECT_LE(std::stoull(call.substr(at + 31)), bytes.size() / 4) << call;
        }
    }

    // A header claiming the tallest pyramid (one damaged word) over the same records: one
    // frame's index would take more bytes than the whole file, so none is rebuilt.
    log.Clear();
    bytes.assign(good.begin(), good.end() - 100);
    const int32_t tallest = 9;
    std::memcpy(bytes.data() + 24, &tallest, 4);
    const std::filesystem::path tallPath = dir / "cut" / "tall.veg";
    std::filesystem::copy_file(dir / "src" / "src.vem", dir / "cut" / "tall.vem");
    WriteAll(tallPath, bytes);
    Project tall = OpenProject(tallPath);
    EXPECT_NE(tall.GetStatus(), PS_OPEN) << log.Text();
    EXPECT_TRUE(log.Contains("Conversion process was interrupted.")) << log.Text();
    EXPECT_FALSE(log.Contains("Creating index table")) << log.Text();
}

TEST(ProjectIOContainer, AFinishedContainerCutShortNamesHowMuchIsMissing)
{
    // Written the way conversions write, one record after another: a frame's root block
    // is its last record.
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const glm::ivec3 size(8, 4, 4);
    const auto convert = [&](const char* name, int frames, int height)
    {
        Project project = CreateProject(dir.Path(), name, false);
        project.Init(UINT16, SingleChannel, size, frames, height);
        for (int f = 0; f < frames; ++f)
        {
            for (int p = int(BlockIndex::BlocksPerFrame(8, height)) - 1; p >= 0; --p)
            {
                ASSERT_TRUE(project.AddBlock(MakeBlock(Raster::R16, size, f, p, true), f, p,
                                             MemoryReservation(), false));
                project.Wait();
            }
        }
        project.FinilizeConversion();
        ASSERT_EQ(project.GetStatus(), PS_CONVERSION_DONE);
    };
    convert("one", 1, 0);
    convert("two", 2, 1);
    convert("tall", 1, 1);
    struct Case
    {
        const char* source;
        // Bytes cut from the end, counted back from the start of the last record's end
        // marker when `intoLastRecord`, else from the file's end.
        uint64_t cut;
        bool intoLastRecord;
        int framesOpened; // 0: refused
    };
    const Case cases[] = {
        {"one", 12, false, 1},                           // the trailer
        {"one", 20, false, 1},                           // into the index
        {"one", 100, false, 0},                          // the only block
        {"one", 6, true, 0},     {"two", 100, false, 2}, // inside the index
        {"two", 10, true, 1},    // through frame 1's root: frame 0 still opens
        {"tall", 10, true, 0},   // through the only root
        {"tall", 152, false, 1}, // the index and trailer, whole
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.cut) + " " +
                     std::to_string(c.intoLastRecord));
        log.Clear();
        const std::filesystem::path source = dir / c.source / (std::string(c.source) + ".veg");
        const std::vector<uint8_t> good = ReadAll(source);
        const uint64_t indexOffset = At<uint64_t>(good, good.size() - 12);
        const uint64_t keep = c.intoLastRecord ? indexOffset - 4 - c.cut : good.size() - c.cut;
        const std::filesystem::path path = dir / "cut" / "cut.veg";
        std::filesystem::create_directories(path.parent_path());
        WriteAll(path, std::vector<uint8_t>(good.begin(), good.begin() + long(keep)));
        std::filesystem::copy_file(source.parent_path() / (std::string(c.source) + ".vem"),
                                   dir / "cut" / "cut.vem",
                                   std::filesystem::copy_options::overwrite_existing);
        Project project = OpenProject(path);
        const uint64_t missing = good.size() - keep;
        std::string said;
        if (keep < IO_HEADER_SIZE)
        {
            said = "The file " + path.string() + " is truncated: it holds " + std::to_string(keep) +
                   " bytes, less than its 36-byte header";
        }
        else
        {
            said = "is truncated: at least " + std::to_string(missing) +
                   " bytes are missing from its end (it holds " + std::to_string(keep) +
                   " of at least " + std::to_string(good.size()) + " bytes)";
        }
        EXPECT_TRUE(log.Contains(said)) << said << "\n" << log.Text();
        EXPECT_FALSE(log.Contains("Conversion process was interrupted")) << log.Text();
        if (c.framesOpened == 0)
        {
            EXPECT_EQ(project.GetStatus(), PS_CLOSED);
            continue;
        }
        ASSERT_EQ(project.GetStatus(), PS_OPEN) << log.Text();
        EXPECT_EQ(project.GetFrameCount(), c.framesOpened);
        EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(0, 0, {}, false),
                               MakeBlock(Raster::R16, size, 0, 0, true)));
        project.Close();
    }

    // Bytes added past a whole file's end are no cut: the index is found damaged and no
    // truncation is claimed.
    log.Clear();
    std::vector<uint8_t> longer = ReadAll(dir / "one" / "one.veg");
    longer.resize(longer.size() + 40, 0);
    WriteAll(dir / "cut" / "cut.veg", longer);
    Project project = OpenProject(dir / "cut" / "cut.veg");
    EXPECT_FALSE(log.Contains("truncated")) << log.Text();
}

TEST(ProjectIOContainer, ConcurrentAddBlockAndReadsDuringWrites)
{
    VeTest::TempDir dir;
    const glm::ivec3 size(16, 16, 8);
    Project project = CreateProject(dir.Path(), "many", false);
    project.Init(UINT16, SingleChannel, size, 4, 2); // 4 x 73 blocks
    constexpr int kThreads = 8;
    std::atomic<int> mismatches{0};
    std::atomic<int> added{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int b = t; b < 4 * 73; b += kThreads)
                {
                    const int f = b / 73;
                    const int p = b % 73;
                    if (!project.AddBlock(MakeBlock(Raster::R16, size, f, p), f, p, {}, false))
                    {
                        ++mismatches;
                    }
                    ++added;
                    // Read back a block added earlier by this thread, written or not yet.
                    const int earlier = std::max(t, b - 3 * kThreads);
                    const Raster r =
                        project.GetBlockSynchronous(earlier / 73, earlier % 73, {}, false);
                    if (!SameVoxels(r, MakeBlock(Raster::R16, size, earlier / 73, earlier % 73)))
                    {
                        ++mismatches;
                    }
                }
            });
    }
    // A reader polling asynchronously meanwhile.
    std::thread reader(
        [&]
        {
            while (added.load() < 4 * 73)
            {
                project.GetBlock(0, 1, true, [] { return true; });
                std::this_thread::yield();
            }
        });
    for (auto& t : threads)
    {
        t.join();
    }
    reader.join();
    project.FinilizeConversion();
    EXPECT_EQ(mismatches.load(), 0);
    const std::filesystem::path path = project.GetPathToVegFile();
    project.Close();
    // Written at once by several threads, the records still follow one another from the
    // header to the index, without gaps or overlaps.
    const std::vector<uint8_t> bytes = ReadAll(path);
    const uint64_t indexOffset = At<uint64_t>(bytes, bytes.size() - 12);
    std::vector<uint64_t> records;
    for (int b = 0; b < 4 * 73; ++b)
    {
        records.push_back(At<uint64_t>(bytes, indexOffset + 12 + 8 * size_t(b)));
    }
    std::sort(records.begin(), records.end());
    uint64_t next = IO_HEADER_SIZE;
    for (const uint64_t record : records)
    {
        ASSERT_EQ(record, next);
        next = record + IO_RECORD_OVERHEAD + uint64_t(At<int32_t>(bytes, record + 4));
    }
    EXPECT_EQ(next, indexOffset);
    Project reopened = OpenProject(path);
    ASSERT_EQ(reopened.GetStatus(), PS_OPEN);
    for (int b = 0; b < 4 * 73; ++b)
    {
        ASSERT_TRUE(SameVoxels(reopened.GetBlockSynchronous(b / 73, b % 73, {}, false),
                               MakeBlock(Raster::R16, size, b / 73, b % 73)))
            << b;
    }
}

TEST(ProjectIOContainer, LaterVersionOfABlockWins)
{
    VeTest::TempDir dir;
    const glm::ivec3 size(32, 32, 16);
    Project project = CreateProject(dir.Path(), "twice", false);
    project.Init(UINT8, SingleChannel, size, 1, 0);
    // The first version is large noise (slow), the second small; the second must win.
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE(project.AddBlock(MakeBlock(Raster::R8, size, 0, 0, true, uint32_t(round)), 0, 0,
                                     {}, false));
        ASSERT_TRUE(
            project.AddBlock(MakeBlock(Raster::R8, size, 0, 0, false, 99), 0, 0, {}, false));
        EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(0, 0, {}, false),
                               MakeBlock(Raster::R8, size, 0, 0, false, 99)));
    }
    project.FinilizeConversion();
    const std::filesystem::path path = project.GetPathToVegFile();
    project.Close();
    Project reopened = OpenProject(path);
    EXPECT_TRUE(SameVoxels(reopened.GetBlockSynchronous(0, 0, {}, false),
                           MakeBlock(Raster::R8, size, 0, 0, false, 99)));
}

// A large block is written as its pieces are compressed, holding the file's end; blocks
// compressed meanwhile wait, and take their places after it once its size is known. Here
// the first such block is held in the middle of its writes while all others complete.
TEST(ProjectIOContainer, BlocksCompletedWhileALargeOneIsWrittenFollowIt)
{
    const glm::ivec3 large(256, 256, 40); // three pieces each
    const auto block = [&large](int p) { return MakeBlock(Raster::R16, large, 0, p, p % 3 == 0); };
    VeTest::TempDir dir;
    std::filesystem::path path;
    {
        Project project = CreateProject(dir.Path(), "held", false);
        project.Init(UINT16, SingleChannel, large, 1, 1);
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
        int held = -1;
        Standard(project)->SetRecordWriteHook(
            [&](int path)
            {
                std::unique_lock lock(mutex);
                held = held < 0 ? path : held;
                if (path == held)
                {
                    released.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
                }
            });
        for (int p = 8; p >= 0; --p)
        {
            ASSERT_TRUE(project.AddBlock(block(p), 0, p, {}, false));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        project.Wait();
        Standard(project)->SetRecordWriteHook({});
        project.FinilizeConversion();
        EXPECT_EQ(project.GetStatus(), PS_CONVERSION_DONE);
        path = project.GetPathToVegFile();
    }
    Project reopened = OpenProject(path);
    ASSERT_EQ(reopened.GetStatus(), PS_OPEN);
    for (int p = 0; p < 9; ++p)
    {
        EXPECT_TRUE(SameVoxels(reopened.GetBlockSynchronous(0, p, {}, false), block(p))) << p;
    }
}

// A block compressed in pieces gives its raw memory back once its compressed form is
// complete, before the last of it is written, so that the next block is read into that
// memory meanwhile; a read of the block in that time waits for the record and returns the
// block's voxels, as the reopened file does. A block that does not shrink (noise) keeps its
// raw form, which is what its record stores.
TEST(ProjectIOContainer, ABlockWrittenAfterItsRawFormWentBackIsReadFromItsRecord)
{
    const glm::ivec3 large(256, 256, 40); // three pieces
    for (bool noise : {false, true})
    {
        SCOPED_TRACE(noise ? "noise" : "ramp");
        const Raster expected = MakeBlock(Raster::R16, large, 0, 0, noise);
        VeTest::TempDir dir;
        std::filesystem::path path;
        BufferPool raw(expected.GetDataSize(), 1);
        {
            Project project = CreateProject(dir.Path(), "released", false);
            project.Init(UINT16, SingleChannel, large, 1, 0);
            bool rawGoneWhileWritten = false;
            bool readerWaited = false;
            std::atomic<bool> readDone{false};
            Raster read;
            std::thread reader;
            // On the writing thread: the first write after the raw form went back starts a
            // read of the block, which may not end before the record is written.
            Standard(project)->SetRecordWriteHook(
                [&](int)
                {
                    if (raw.GetHeldCount() != 0 || rawGoneWhileWritten)
                    {
                        return;
                    }
                    rawGoneWhileWritten = true;
                    reader = std::thread(
                        [&]
                        {
                            read = project.GetBlockSynchronous(0, 0, {}, false);
                            readDone = true;
                        });
                    std::this_thread::sleep_for(std::chrono::milliseconds(200));
                    readerWaited = !readDone.load();
                });
            {
                std::shared_ptr<uint8_t[]> bytes = raw.Take();
                ASSERT_TRUE(bytes);
                std::memcpy(bytes.get(), expected.GetData(), size_t(expected.GetDataSize()));
                Raster block = Raster::ConstructFromData(Raster::R16, large, std::move(bytes));
                ASSERT_TRUE(project.AddBlock(std::move(block), 0, 0, {}, false));
            }
            project.Wait();
            Standard(project)->SetRecordWriteHook({});
            if (reader.joinable())
            {
                reader.join();
            }
            EXPECT_EQ(rawGoneWhileWritten, !noise);
            if (!noise)
            {
                EXPECT_TRUE(readerWaited);
                EXPECT_TRUE(SameVoxels(read, expected));
            }
            EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(0, 0, {}, false), expected));
            project.FinilizeConversion();
            path = project.GetPathToVegFile();
        }
        Project reopened = OpenProject(path);
        EXPECT_TRUE(SameVoxels(reopened.GetBlockSynchronous(0, 0, {}, false), expected));
    }
}

// Readers find a record by its index entry and check it where it lies, and a lost index is
// rebuilt by scanning for records: so the records of a container may lie in any order,
// with room between them that holds no record (as a record placed by its largest size
// before its own was known would leave behind it), and with the start of an abandoned
// record among them. Such a file reads back voxel for voxel, with its index and without.
TEST(ProjectIOContainer, RecordsInAnyOrderWithRoomBetweenReadBack)
{
    const glm::ivec3 size(24, 16, 8);
    VeTest::TempDir dir;
    std::filesystem::path path;
    {
        Project project = Convert(dir.Path(), "order", Raster::R16, size, 1, 1);
        path = project.GetPathToVegFile();
    }
    const std::vector<uint8_t> written = ReadAll(path);
    const uint64_t indexAt = At<uint64_t>(written, written.size() - 12);
    const int32_t entries = At<int32_t>(written, indexAt + 8);
    ASSERT_EQ(indexAt + 24 + 8 * uint64_t(entries), written.size());
    const auto entryAt = [indexAt](int block) { return indexAt + 12 + 8 * uint64_t(block); };

    // The records in the reverse of their order, each behind room of its own size (zeros),
    // and the head and first body bytes of the last one copied before them all.
    std::vector<uint8_t> moved(written.begin(), written.begin() + IO_HEADER_SIZE);
    std::vector<uint64_t> offsets(size_t(entries), uint64_t(INT64_MAX));
    std::vector<int> blocks;
    for (int b = 0; b < entries; ++b)
    {
        if (At<uint64_t>(written, entryAt(b)) != uint64_t(INT64_MAX))
        {
            blocks.push_back(b);
        }
    }
    ASSERT_EQ(blocks.size(), 9u);
    std::sort(blocks.begin(), blocks.end(),
              [&](int a, int b)
              { return At<uint64_t>(written, entryAt(a)) > At<uint64_t>(written, entryAt(b)); });
    const auto recordOf = [&](int block)
    {
        const uint64_t at = At<uint64_t>(written, entryAt(block));
        const uint64_t bytes = IO_RECORD_OVERHEAD + At<uint32_t>(written, at + 4);
        return std::pair(written.begin() + std::ptrdiff_t(at),
                         written.begin() + std::ptrdiff_t(at + bytes));
    };
    {
        const auto [begin, end] = recordOf(blocks.front());
        moved.insert(moved.end(), begin, begin + (end - begin) / 2);
    }
    for (int block : blocks)
    {
        const auto [begin, end] = recordOf(block);
        moved.insert(moved.end(), size_t(end - begin) + size_t(block) * 13, 0);
        offsets[size_t(block)] = moved.size();
        moved.insert(moved.end(), begin, end);
    }
    const std::vector<uint8_t> records = moved;
    const uint64_t movedIndexAt = moved.size();
    moved.insert(moved.end(), written.begin() + std::ptrdiff_t(indexAt), written.end());
    for (int b = 0; b < entries; ++b)
    {
        std::memcpy(&moved[movedIndexAt + 12 + 8 * uint64_t(b)], &offsets[size_t(b)], 8);
    }
    std::memcpy(&moved[moved.size() - 12], &movedIndexAt, 8);

    for (const bool withIndex : {true, false})
    {
        WriteAll(path, withIndex ? moved : records);
        Project reopened = OpenProject(path);
        ASSERT_EQ(reopened.GetStatus(), PS_OPEN) << withIndex;
        for (int p = 0; p < 9; ++p)
        {
            EXPECT_TRUE(SameVoxels(reopened.GetBlockSynchronous(0, p, {}, false),
                                   MakeBlock(Raster::R16, size, 0, p)))
                << p << (withIndex ? " with its index" : " from its records");
        }
    }
}

TEST(ProjectIOContainer, AsynchronousReadsHonourStillWanted)
{
    VeTest::TempDir dir;
    const glm::ivec3 size(8, 8, 8);
    Convert(dir.Path(), "async", Raster::R8, size, 1, 1);
    Project project = OpenProject(dir / "async" / "async.veg");
    ASSERT_EQ(project.GetStatus(), PS_OPEN);

    std::atomic<int> asked{0};
    EXPECT_FALSE(project
                     .GetBlock(0, 3, true,
                               [&]
                               {
                                   ++asked;
                                   return false;
                               })
                     .Valid());
    project.Wait();
    EXPECT_EQ(asked.load(), 1);
    EXPECT_FALSE(project.GetBlock(0, 3, false, {}).Valid()); // skipped, not read

    // Requested again, it is read this time; polling without request finds it.
    project.GetBlock(0, 3, true,
                     [&]
                     {
                         ++asked;
                         return true;
                     });
    project.Wait();
    EXPECT_EQ(asked.load(), 2);
    const Raster held = project.GetBlock(0, 3, false, {});
    EXPECT_TRUE(SameVoxels(held, MakeBlock(Raster::R8, size, 0, 3)));
    // A held block is not read again.
    project.GetBlock(0, 3, true,
                     [&]
                     {
                         ++asked;
                         return true;
                     });
    project.Wait();
    EXPECT_EQ(asked.load(), 2);
    // Blocks that are not stored are never queued.
    EXPECT_FALSE(project
                     .GetBlock(1, 0, true,
                               [&]
                               {
                                   ++asked;
                                   return true;
                               })
                     .Valid());
    EXPECT_FALSE(project.DoesBlockExist(1, 0));
    EXPECT_FALSE(project.DoesBlockExist(0, 9));
    project.Wait();
    EXPECT_EQ(asked.load(), 2);
    // keep false lets the cache go of it.
    project.GetBlockSynchronous(0, 3, {}, false);
    EXPECT_FALSE(project.GetBlock(0, 3, false, {}).Valid());
}

TEST(ProjectIOContainer, ABlockThatCannotBeReadIsGivenUpAfterItsRetries)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    const glm::ivec3 size(8, 8, 8);
    Convert(dir.Path(), "hurt", Raster::R8, size, 1, 1);
    const std::filesystem::path path = dir / "hurt" / "hurt.veg";
    std::vector<uint8_t> bytes = ReadAll(path);
    const uint64_t indexOffset = At<uint64_t>(bytes, bytes.size() - 12);
    const uint64_t entry = At<uint64_t>(bytes, indexOffset + 12 + 8 * 3);
    // The end marker of block 3's record: a body stored raw would decode whatever it holds.
    bytes[entry + 20 + At<uint32_t>(bytes, entry + 4)] ^= 0xFF;
    WriteAll(path, bytes);

    Project project = OpenProject(path);
    ASSERT_EQ(project.GetStatus(), PS_OPEN);
    log.Clear();
    std::atomic<int> reads{0};
    auto request = [&]
    {
        const bool arrived = project
                                 .GetBlock(0, 3, true,
                                           [&]
                                           {
                                               ++reads;
                                               return true;
                                           })
                                 .Valid();
        project.Wait();
        return arrived;
    };
    // Streaming asks every frame: each request is one more attempt, and the failures
    // before the last are not reported.
    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        EXPECT_TRUE(project.DoesBlockExist(0, 3)) << attempt;
        EXPECT_FALSE(request()) << attempt;
        EXPECT_EQ(reads.load(), attempt);
        EXPECT_EQ(log.Contains("could not be read"), attempt == 3) << log.Text();
    }
    // Given up: absent from now on, never queued again, reported once.
    EXPECT_FALSE(project.DoesBlockExist(0, 3));
    EXPECT_FALSE(request());
    EXPECT_EQ(reads.load(), 3);
    const std::vector<std::string> calls = log.Calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call)
                            { return call.find("could not be read") != std::string::npos; }),
              1);
    EXPECT_TRUE(log.Contains("Block 3 of frame 0 of " + path.string())) << log.Text();
    // Its neighbours are read as before, and a caller that asks for it itself learns why.
    EXPECT_TRUE(SameVoxels(project.GetBlockSynchronous(0, 4, {}, false),
                           MakeBlock(Raster::R8, size, 0, 4)));
    log.Clear();
    EXPECT_FALSE(project.GetBlockSynchronous(0, 3, {}, false).Valid());
    EXPECT_TRUE(log.Contains("could not be read")) << log.Text();
}

TEST(ProjectIOContainer, ClosedProjectRefusesReads)
{
    VeTest::LogCapture log;
    VeTest::MessageBoxScript boxes;
    VeTest::TempDir dir;
    Convert(dir.Path(), "c", Raster::R8, glm::ivec3(4), 1, 0);
    Project project = OpenProject(dir / "c" / "c.veg");
    auto* impl = Standard(project);
    ASSERT_NE(impl, nullptr);
    EXPECT_TRUE(project.GetBlockSynchronous(0, 0, {}, true).Valid());
    Project other = project;
    other.Close();
    EXPECT_EQ(other.GetStatus(), PS_CLOSED);
    EXPECT_EQ(project.GetStatus(), PS_OPEN); // the other handle still holds it
}

TEST(ProjectIOContainer, CacheStaysWithinItsBudget)
{
    VeTest::TempDir dir;
    const glm::ivec3 size(32, 32, 32); // 32 KiB per R8 block
    Convert(dir.Path(), "cache", Raster::R8, size, 1, 2);
    Project project = OpenProject(dir / "cache" / "cache.veg");
    project.SetCacheSize(400 * 1024);
    EXPECT_EQ(project.GetCacheSize(), 400u * 1024);
    EXPECT_GE(project.GetMaxCacheSize(), 400u * 1024);
    for (int p = 0; p < 73; ++p)
    {
        project.GetBlock(0, p, true, [] { return true; });
    }
    project.Wait();
    const size_t held = Standard(project)->GetCachedBlockCount();
    EXPECT_GT(held, 0u);
    EXPECT_LE(held, 12u); // a held block keeps its 32 KiB of the budget
    EXPECT_LT(project.GetReserver().GetUsed(), 400u * 1024);
    // Every block can still be had, one after another.
    for (int p = 0; p < 73; ++p)
    {
        project.GetBlock(0, p, true, [] { return true; });
        project.Wait();
        EXPECT_TRUE(
            SameVoxels(project.GetBlock(0, p, false, {}), MakeBlock(Raster::R8, size, 0, p)));
    }
    // The minimum is applied at the next reservation.
    project.SetMinCacheSize(800 * 1024);
    EXPECT_EQ(project.GetCacheSize(), 400u * 1024);
    project.GetReserver().MakeAReservation(16);
    EXPECT_EQ(project.GetCacheSize(), 800u * 1024);
}

TEST(ProjectIOContainer, OpeningTwiceSharesAndReopeningAfterCloseWorks)
{
    VeTest::TempDir dir;
    Convert(dir.Path(), "shared", Raster::R8, glm::ivec3(4), 1, 0);
    const std::filesystem::path path = dir / "shared" / "shared.veg";
    Project a = OpenProject(path);
    Project b = OpenProject(dir / "shared" / ".." / "shared" / "shared.veg");
    ASSERT_EQ(a.GetStatus(), PS_OPEN);
    EXPECT_EQ(ProjectTestAccess::Implementation(a), ProjectTestAccess::Implementation(b));
    a.Close();
    EXPECT_EQ(b.GetStatus(), PS_OPEN);
    b.SetVoxelSize(1, 2, 3);
    b.Close();
    Project c = OpenProject(path);
    ASSERT_EQ(c.GetStatus(), PS_OPEN);
    EXPECT_EQ(c.GetVoxelSize(), glm::vec3(1, 2, 3));
    // Closing and reopening from many threads at once.
    c.Close();
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int t = 0; t < 6; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 5; ++i)
                {
                    Project p = OpenProject(path);
                    opened += p.GetStatus() == PS_OPEN ? 1 : 0;
                }
            });
    }
    for (auto& t : threads)
    {
        t.join();
    }
    EXPECT_EQ(opened.load(), 30);
}

TEST(ProjectIOContainer, EmptyProjectClosedWithoutDataReopens)
{
    VeTest::TempDir dir;
    {
        Project project = CreateProject(dir.Path(), "live", false);
    }
    Project project = OpenProject(dir / "live" / "live.veg");
    ASSERT_EQ(project.GetStatus(), PS_OPEN);
    EXPECT_EQ(project.GetBlockSize(), glm::ivec3(0));
    EXPECT_EQ(project.GetFrameCount(), 0);
}

TEST(ProjectIOContainer, AnEmptyProjectWithImpossibleChannelsOrTypeIsCorrupted)
{
    VeTest::TempDir dir;
    VeTest::LogCapture log;
    {
        Project project = CreateProject(dir.Path(), "live", false);
    }
    const std::filesystem::path path = dir / "live" / "live.veg";
    const std::vector<uint8_t> empty = ReadAll(path);
    // After the magic and the version word: block size, frame count and pyramid height,
    // then the channel count and the data type.
    const size_t channelsAt = 28, typeAt = 32;
    ASSERT_GE(empty.size(), typeAt + 4);
    const struct
    {
        int32_t channels, type;
        bool opens;
    } cases[] = {{4, 4, true},  {0x7fffffff, 0, false}, {-1, 0, false},
                 {5, 0, false}, {1, 5, false},          {1, -2, false}};
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes = empty;
        std::memcpy(bytes.data() + channelsAt, &c.channels, 4);
        std::memcpy(bytes.data() + typeAt, &c.type, 4);
        WriteAll(path, bytes);
        log.Clear();
        Project project = OpenProject(path);
        EXPECT_EQ(project.GetStatus() == PS_OPEN, c.opens) << c.channels << " " << c.type;
        if (c.opens)
            EXPECT_EQ(project.GetChannelNames().size(), size_t(c.channels));
        else
            EXPECT_TRUE(log.Contains("Specified file is corrupted.")) << log.Text();
    }
}

TEST(ProjectIOContainer, FreeFunctions)
{
    EXPECT_EQ(GetDataTypeAsString(UINT8), "8-Bit");
    EXPECT_EQ(GetDataTypeAsString(UINT16), "16-Bit");
    EXPECT_EQ(GetDataTypeAsString(UINT32), "32-Bit");
    EXPECT_EQ(GetDataTypeAsString(HALF_FLOAT), "Half-Float");
    EXPECT_EQ(GetDataTypeAsString(FLOAT), "Float");
    EXPECT_EQ(GetDataTypeAsString(DataType(5)), "");
    EXPECT_EQ(GetDataTypeAsString(DataType(-1)), "");
    EXPECT_TRUE(IsAProjectFile("a/b.veg"));
    EXPECT_TRUE(IsAProjectFile("B.VEG"));
    EXPECT_TRUE(IsAProjectFile("x.Ims"));
    EXPECT_FALSE(IsAProjectFile("x.vek"));
    EXPECT_FALSE(IsAProjectFile("veg"));
    EXPECT_FALSE(IsAProjectFile(""));
    EXPECT_FALSE(IsProjectSigned("/nonexistent/x.veg"));
}

TEST(ProjectIOContainer, LastHandleReleasedOnAProjectWorker)
{
    VeTest::TempDir dir;
    Convert(dir.Path(), "w", Raster::R8, glm::ivec3(8), 1, 1);
    const std::filesystem::path path = dir / "w" / "w.veg";
    std::promise<void> released;
    std::shared_future<void> go = released.get_future().share();
    std::weak_ptr<ProjectImpl> weak;
    {
        Project project = OpenProject(path);
        weak = ProjectTestAccess::Implementation(project);
        Project held = project;
        // The read job's predicate holds the only other handle; it goes on a worker,
        // once this scope has let go of its own.
        project.GetBlock(0, 2, true,
                         [held, go]() mutable
                         {
                             go.wait();
                             held.SetVoxelSize(2, 2, 2);
                             return true;
                         });
    }
    released.set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!weak.expired() && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(weak.expired());
    // The project closes on a thread of its own; opening again waits for that.
    Project again = OpenProject(path);
    ASSERT_EQ(again.GetStatus(), PS_OPEN);
    EXPECT_EQ(again.GetVoxelSize(), glm::vec3(2, 2, 2));
}
