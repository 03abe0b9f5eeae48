#include "platform/PositionalFile.h"
#include "projectfileio/detail/BlockRecord.h"
#include "projectfileio/detail/FileFormat.h"
#include "projectfileio/detail/ProjectHeader.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace ProjectIO;

namespace
{
Qe::FileHandle Over(std::vector<uint8_t>& bytes)
{
    return Qe::FileHandle(std::make_unique<MemoryFileNoCopy>(bytes.data(), bytes.size()), {});
}

std::vector<uint8_t> Record(int32_t size, int32_t frame, int32_t block, int32_t kind, uint8_t fill)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), {});
    std::vector<uint8_t> body(size_t(size), fill);
    EXPECT_TRUE(BlockRecord::Write(file, frame, block, kind, body.data(), size));
    const auto* p = reinterpret_cast<const uint8_t*>(file.GetPointerConst());
    return std::vector<uint8_t>(p, p + file.GetSize());
}
} // namespace

TEST(ProjectIOHeader, SevenIntsInOrderAndBack)
{
    ProjectHeader header;
    header.blockSize = glm::ivec3(64, 32, 16);
    header.frameCount = 3;
    header.pyramidHeight = 2;
    header.channels = ThreeChannels;
    header.dataType = UINT16;
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), {});
    QeSerialisation::WriteProjectHeader(file, header);
    ASSERT_EQ(file.GetSize(), 28u);
    int32_t ints[7];
    std::memcpy(ints, file.GetPointerConst(), sizeof(ints));
    const int32_t expected[7] = {64, 32, 16, 3, 2, 3, 1};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(ints[i], expected[i]) << i;
    }
    file.Seek(0);
    ProjectHeader back;
    QeSerialisation::ReadProjectHeader(file, back);
    EXPECT_EQ(back, header);
}

TEST(ProjectIOHeader, FailuresThrowTheSerialisationTexts)
{
    std::vector<uint8_t> small(10);
    try
    {
        QeSerialisation::WriteProjectHeader(Over(small), ProjectHeader{});
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "IO Error. Failed on WriteInt in QeSerialisation.h line 78");
    }
    try
    {
        ProjectHeader h;
        QeSerialisation::ReadProjectHeader(Over(small), h);
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "IO Error. Failed on ReadInt in QeSerialisation.h line 191");
    }
}

TEST(ProjectIORecord, MaskBodyOfThreeByFiveByTwoIsEightyBytes)
{
    // Rows of 3 uint16 padded to 8 bytes: S = 8 * 5 * 2.
    const int32_t s = ((2 * 3 + 3) & ~3) * 5 * 2;
    EXPECT_EQ(s, 80);
    std::vector<uint8_t> bytes = Record(s, 0, 0, IO_KIND_MASK, 0);
    ASSERT_EQ(bytes.size(), size_t(s) + IO_RECORD_OVERHEAD);
    EXPECT_EQ(std::memcmp(bytes.data(), "fvgu", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 20 + s, "ixhF", 4), 0);

    BlockRecord record;
    Qe::FileHandle file = Over(bytes);
    ASSERT_TRUE(record.ReadHeader(file));
    EXPECT_EQ(record.bodySize, 80);
    EXPECT_EQ(record.kind, 2);
    ASSERT_TRUE(record.ReadBody(file));
    EXPECT_EQ(file.Tell(), bytes.size());
}

TEST(ProjectIORecord, BadMarkersAndSizesAreRefused)
{
    VeTest::LogCapture log;
    const std::vector<uint8_t> good = Record(16, 3, 7, IO_KIND_IMAGE, 0xAB);
    {
        std::vector<uint8_t> bytes = good;
        bytes[0] = 'x';
        BlockRecord record;
        EXPECT_FALSE(record.ReadHeader(Over(bytes)));
        EXPECT_TRUE(log.Contains(
            "Attempt to read header from file at position 0, but BlockStart marker not found."));
    }
    for (int32_t size : {0, -1, (1 << 30) + 1, INT32_MIN})
    {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + 4, &size, 4);
        BlockRecord record;
        EXPECT_FALSE(record.ReadHeader(Over(bytes))) << size;
        EXPECT_TRUE(log.Contains("but bad block size " + std::to_string(size) + " found."));
    }
    {
        // A size that the file cannot hold is not allocated.
        std::vector<uint8_t> bytes = good;
        const int32_t size = 1 << 30;
        std::memcpy(bytes.data() + 4, &size, 4);
        BlockRecord record;
        Qe::FileHandle file = Over(bytes);
        ASSERT_TRUE(record.ReadHeader(file));
        EXPECT_FALSE(record.ReadBody(file));
        EXPECT_EQ(record.body, nullptr);
    }
    {
        std::vector<uint8_t> bytes = good;
        bytes[bytes.size() - 1] = 'G';
        BlockRecord record;
        Qe::FileHandle file = Over(bytes);
        ASSERT_TRUE(record.ReadHeader(file));
        EXPECT_EQ(record.frame, 3);
        EXPECT_EQ(record.block, 7);
        EXPECT_FALSE(record.ReadBody(file));
    }
    // A header that ends inside its fields throws the serialisation error.
    std::vector<uint8_t> cut(good.begin(), good.begin() + 10);
    BlockRecord record;
    EXPECT_THROW(record.ReadHeader(Over(cut)), std::runtime_error);
}

TEST(ProjectIORecord, BodyOfPartsAcrossWritePiecesIsWrittenWhole)
{
    // Parts that end inside a write piece, one shorter than a piece and one that spans
    // two, behind a record already in the file.
    constexpr size_t piece = size_t(BlockRecord::WritePieceBytes);
    const std::vector<size_t> lengths = {piece + 3, 5, 2 * piece - 1, 1};
    std::vector<std::vector<char>> parts;
    for (size_t p = 0; p < lengths.size(); ++p)
    {
        std::vector<char>& part = parts.emplace_back(lengths[p]);
        for (size_t i = 0; i < part.size(); ++i)
        {
            part[i] = char((i * 131 + p * 17) % 251);
        }
    }
    std::vector<std::pair<const char*, size_t>> views;
    size_t total = 0;
    for (const std::vector<char>& part : parts)
    {
        views.emplace_back(part.data(), part.size());
        total += part.size();
    }
    VeTest::TempDir dir;
    const auto path = dir / "records";
    {
        std::ofstream create(path);
    }
    Platform::PositionalFile file;
    ASSERT_TRUE(file.Open(path, true));
    ASSERT_TRUE(BlockRecord::WriteAt(file, 0, 0, 1, IO_KIND_MASK, "abc", 3));
    const uint64_t at = 3 + IO_RECORD_OVERHEAD;
    ASSERT_TRUE(BlockRecord::WriteAt(file, at, 2, 9, IO_KIND_IMAGE, views, int32_t(total)));

    BlockRecord record;
    ASSERT_TRUE(record.ReadHeaderAt(file, at));
    EXPECT_EQ(record.bodySize, int32_t(total));
    EXPECT_EQ(record.frame, 2);
    EXPECT_EQ(record.block, 9);
    ASSERT_TRUE(record.ReadBodyAt(file, at));
    EXPECT_EQ(file.GetSize(), at + IO_RECORD_OVERHEAD + total);
    size_t offset = 0;
    for (const std::vector<char>& part : parts)
    {
        EXPECT_EQ(std::memcmp(record.body.get() + offset, part.data(), part.size()), 0)
            << "part at " << offset;
        offset += part.size();
    }
    // The record before is untouched.
    ASSERT_TRUE(record.ReadHeaderAt(file, 0));
    ASSERT_TRUE(record.ReadBodyAt(file, 0));
    EXPECT_EQ(std::memcmp(record.body.get(), "abc", 3), 0);

    // The same body written in two steps inside its frame, as a conversion writes a body
    // as it is made, is the same record.
    const uint64_t second = at + IO_RECORD_OVERHEAD + total;
    const size_t split = 2;
    ASSERT_TRUE(BlockRecord::WriteFrameAt(file, second, 2, 9, IO_KIND_IMAGE, int32_t(total)));
    const size_t firstBytes = lengths[0] + lengths[1];
    ASSERT_TRUE(BlockRecord::WriteBodyAt(file, second + IO_RECORD_HEADER_SIZE + firstBytes,
                                         {views.begin() + split, views.end()}));
    ASSERT_TRUE(BlockRecord::WriteBodyAt(file, second + IO_RECORD_HEADER_SIZE,
                                         {views.begin(), views.begin() + split}));
    BlockRecord stepped;
    ASSERT_TRUE(stepped.ReadHeaderAt(file, second));
    ASSERT_TRUE(stepped.ReadBodyAt(file, second));
    ASSERT_TRUE(record.ReadHeaderAt(file, at) && record.ReadBodyAt(file, at));
    EXPECT_EQ(stepped.bodySize, record.bodySize);
    EXPECT_EQ(std::memcmp(stepped.body.get(), record.body.get(), total), 0);
}
