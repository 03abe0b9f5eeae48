#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"

#include "ZipTestUtil.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace ZipTest;

// Hostile and damaged archives: every case must end in logged errors, an invalid
// reader or empty handles, and never in a crash or a read outside a buffer
// (these tests are meant to run under AddressSanitizer).

namespace
{
const char* k_password = "Pw";

// A small archive with every kind of entry; the layout positions below refer to it.
std::string SampleArchive()
{
    Qe::FileHandle archive = NewArchive();
    {
        Qe::ZipWriter writer(archive, k_password);
        writer.AddDirectory("dir/");
        writer.AddFile("dir/stored", Data(TextLike(300)), 0);
        writer.AddFile("dir/deflate", Data(TextLike(900)), 8);
        writer.AddFile("lz4", Data(TextLike(700)), 30, true);
        writer.AddFile("scrambled", Data(Noise(64)), 8, true);
    }
    return BytesOf(archive);
}

// Opens every entry by index and by name; what comes out must have sane sizes.
void Exercise(const std::string& bytes)
{
    Qe::ZipReader reader(FromBytes(bytes), k_password);
    for (int i = -1; i < 6; ++i)
    {
        Qe::FileHandle entry = reader.OpenFile(i);
        if (entry.Valid())
        {
            EXPECT_LE(entry.GetSize(), 1040u * bytes.size());
        }
    }
    for (const char* name : {"dir/stored", "dir/deflate", "lz4", "scrambled", "dir"})
        reader.OpenFile(name);
    reader.GetDirectory("dir/");
}

size_t LocalHeaderOf(const std::string& bytes, int entry)
{
    size_t at = 0;
    for (int i = 0; i < entry; ++i)
    {
        const uint16_t n = Read16(bytes, at + 26);
        const uint16_t m = Read16(bytes, at + 28);
        at += 30 + n + m + (m ? Read64(bytes, at + 30 + n + 12) : 0);
    }
    return at;
}

size_t CentralHeaderOf(const std::string& bytes, int entry)
{
    size_t at = Read64(bytes, bytes.size() - 98 + 48);
    for (int i = 0; i < entry; ++i)
        at += 46 + Read16(bytes, at + 28) + Read16(bytes, at + 30);
    return at;
}
} // namespace

TEST(ZipBadInput, TruncationAtAnyPointLeavesAnInvalidReader)
{
    const std::string bytes = SampleArchive();
    VeTest::LogCapture log;
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        const std::string cut = bytes.substr(0, length);
        Qe::ZipReader reader(FromBytes(cut), k_password);
        EXPECT_FALSE(reader.IsValid()) << length;
        Exercise(cut);
    }
}

TEST(ZipBadInput, FlippedBytesNeverBreakTheReader)
{
    const std::string bytes = SampleArchive();
    VeTest::LogCapture log;
    for (size_t at = 0; at < bytes.size(); ++at)
    {
        for (uint8_t mask : {0x01, 0x80, 0xFF})
        {
            std::string flipped = bytes;
            flipped[at] = static_cast<char>(flipped[at] ^ mask);
            Exercise(flipped);
        }
        std::string maxed = bytes;
        maxed[at] = static_cast<char>(0xFF);
        Exercise(maxed);
    }
}

TEST(ZipBadInput, AbsurdEntrySizesGiveDecompressionErrors)
{
    const std::string bytes = SampleArchive();
    struct Case
    {
        int entry;
        size_t field; // 0: uncompressed, 8: compressed (in the local ZIP64 block)
        uint64_t value;
        const char* name;
    };
    const Case cases[] = {
        {1, 0, 1ull << 62, "dir/stored"},
        {1, 0, bytes.size(), "dir/stored"},
        {2, 0, 1ull << 40, "dir/deflate"},
        {2, 8, 1ull << 62, "dir/deflate"},
        {2, 0, 10, "dir/deflate"},
        {2, 0, 5000, "dir/deflate"},
        {3, 0, 1ull << 35, "lz4"},
        {3, 8, ~0ull, "lz4"},
        {3, 0, 100, "lz4"},
        {3, 0, 5000, "lz4"},
    };
    for (const Case& c : cases)
    {
        std::string patched = bytes;
        const size_t header = LocalHeaderOf(bytes, c.entry);
        Write64(patched, header + 30 + Read16(bytes, header + 26) + 4 + c.field, c.value);
        VeTest::LogCapture log;
        Qe::ZipReader reader(FromBytes(patched), k_password);
        EXPECT_TRUE(reader.IsValid());
        EXPECT_FALSE(reader.OpenFile(c.name).Valid()) << c.name << " " << c.value;
        EXPECT_TRUE(log.Contains(std::string("E: Error decompressing ") + c.name + "\n")) << c.name;
        // The other entries stay readable.
        EXPECT_TRUE(reader.OpenFile("scrambled").Valid());
    }
}

TEST(ZipBadInput, BadNameLengthsDropTheEntryAndInvalidateTheArchive)
{
    const std::string bytes = SampleArchive();
    for (uint16_t length : {uint16_t{0}, uint16_t{1024}, uint16_t{0xFFFF}})
    {
        std::string patched = bytes;
        Write16(patched, LocalHeaderOf(bytes, 4) + 26, length);
        VeTest::LogCapture log;
        Qe::ZipReader reader(FromBytes(patched, "n.zip"), k_password);
        EXPECT_FALSE(reader.IsValid());
        EXPECT_TRUE(log.Contains("E: Zip file n.zip has a header with filename of length " +
                                 std::to_string(length) + ".\n"));
        EXPECT_FALSE(reader.FileExists("scrambled"));
        EXPECT_EQ(BytesOf(reader.OpenFile("lz4")), TextLike(700)); // entries before it remain
    }
}

TEST(ZipBadInput, WrongOffsetsAreReportedAndTheRestStaysUsable)
{
    const std::string bytes = SampleArchive();
    const size_t zip64End = bytes.size() - 98;
    {
        // A local header offset into the middle of some data.
        std::string patched = bytes;
        const size_t central = CentralHeaderOf(bytes, 2);
        Write64(patched, central + 46 + Read16(bytes, central + 28) + 20, 100);
        VeTest::LogCapture log;
        Qe::ZipReader reader(FromBytes(patched, "o.zip"), k_password);
        EXPECT_FALSE(reader.IsValid());
        EXPECT_TRUE(log.Contains("E: Zip file o.zip missing local header.\n"));
        EXPECT_TRUE(reader.FileExists("dir/stored"));
        EXPECT_FALSE(reader.FileExists("dir/deflate"));
        EXPECT_TRUE(reader.FileExists("scrambled"));
    }
    for (uint64_t offset : {uint64_t{7}, uint64_t{bytes.size() - 10}, ~uint64_t{0}})
    {
        // The central directory's own offset.
        std::string patched = bytes;
        Write64(patched, zip64End + 48, offset);
        VeTest::LogCapture log;
        Qe::ZipReader reader(FromBytes(patched, "c.zip"), k_password);
        EXPECT_FALSE(reader.IsValid());
        EXPECT_TRUE(log.Contains("E: Zip file c.zip missing central directory file header.\n"));
    }
    {
        // A huge entry count must end at the end of the data, not loop on.
        std::string patched = bytes;
        Write64(patched, zip64End + 32, 1ull << 60);
        VeTest::LogCapture log;
        Qe::ZipReader reader(FromBytes(patched), k_password);
        EXPECT_FALSE(reader.IsValid());
        EXPECT_TRUE(reader.FileExists("scrambled"));
        EXPECT_LT(log.Calls().size(), 100u);
    }
    {
        // A locator pointing nowhere leaves the central directory unfound.
        std::string patched = bytes;
        Write64(patched, bytes.size() - 42 + 8, 1ull << 50);
        VeTest::LogCapture log;
        EXPECT_FALSE(Qe::ZipReader(FromBytes(patched), k_password).IsValid());
        EXPECT_TRUE(log.Contains("missing central directory file header."));
    }
    {
        // A damaged central header signature: reported, and reading goes on.
        std::string patched = bytes;
        Write32(patched, CentralHeaderOf(bytes, 1), 0x12345678);
        VeTest::LogCapture log;
        Qe::ZipReader reader(FromBytes(patched, "s.zip"), k_password);
        EXPECT_FALSE(reader.IsValid());
        EXPECT_TRUE(log.Contains("E: Zip file s.zip missing central directory file header.\n"));
        EXPECT_FALSE(reader.FileExists("dir/stored"));
        EXPECT_TRUE(reader.FileExists("dir/deflate"));
    }
}

TEST(ZipBadInput, CorruptCompressedDataIsAnError)
{
    const std::string bytes = SampleArchive();
    for (int entry : {2, 3})
    {
        std::string patched = bytes;
        const size_t header = LocalHeaderOf(bytes, entry);
        const size_t data = header + 30 + Read16(bytes, header + 26) + 20;
        for (size_t i = 0; i < 16; ++i)
            patched[data + i] = static_cast<char>(0xA5 ^ i);
        VeTest::LogCapture log;
        Qe::ZipReader reader(FromBytes(patched), k_password);
        EXPECT_FALSE(reader.OpenFile(entry - 1).Valid());
        EXPECT_TRUE(log.Contains("E: Error decompressing "));
    }
}
