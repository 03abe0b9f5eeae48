#include "qeframework/qefilesystem/zip/ZipWriter.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"

#include "ZipTestUtil.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <zlib.h>

using namespace ZipTest;

namespace
{
// Writes the archive and gives back its bytes (the writer finishes when destroyed).
template <typename Fill> std::string Write(Fill fill, const char* password = "")
{
    Qe::FileHandle archive = NewArchive();
    {
        Qe::ZipWriter writer(archive, password);
        fill(writer);
    }
    return BytesOf(archive);
}

uint32_t Crc(const std::string& s)
{
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), s.size()));
}
} // namespace

TEST(ZipWriter, EmptyArchiveHoldsOnlyTheEndRecordsAndIsNotReadable)
{
    const std::string bytes = Write([](Qe::ZipWriter&) {});
    ASSERT_EQ(bytes.size(), 98u);
    EXPECT_EQ(Read32(bytes, 0), 0x06064B50u);
    EXPECT_EQ(Read64(bytes, 4), 44u);
    EXPECT_EQ(Read64(bytes, 32), 0u); // entries
    EXPECT_EQ(Read64(bytes, 48), 0u); // central directory offset
    EXPECT_EQ(Read32(bytes, 56), 0x07064B50u);
    EXPECT_EQ(Read64(bytes, 64), 0u); // offset of the ZIP64 end record
    EXPECT_EQ(Read32(bytes, 72), 1u);
    EXPECT_EQ(Read32(bytes, 76), 0x06054B50u);

    VeTest::LogCapture log;
    Qe::ZipReader reader(FromBytes(bytes));
    EXPECT_FALSE(reader.IsValid());
    EXPECT_EQ(log.Text(), ""); // an archive not starting with a local header is refused silently
}

TEST(ZipWriter, StoredFileHasTheExactLayout)
{
    const std::string bytes = Write([](Qe::ZipWriter& w) { w.AddFile("a.txt", Data("hello"), 0); });

    // Local header, name, ZIP64 block and data: n + k + 50 bytes.
    EXPECT_EQ(Read32(bytes, 0), 0x04034B50u);
    EXPECT_EQ(Read16(bytes, 4), 62);
    EXPECT_EQ(Read16(bytes, 6), 0);
    EXPECT_EQ(Read16(bytes, 8), 0);
    EXPECT_EQ(Read32(bytes, 10), 0u); // time and date
    EXPECT_EQ(Read32(bytes, 14), Crc("hello"));
    EXPECT_EQ(Read32(bytes, 18), 0xFFFFFFFFu);
    EXPECT_EQ(Read32(bytes, 22), 0xFFFFFFFFu);
    EXPECT_EQ(Read16(bytes, 26), 5);
    EXPECT_EQ(Read16(bytes, 28), 20);
    EXPECT_EQ(bytes.substr(30, 5), "a.txt");
    EXPECT_EQ(Read16(bytes, 35), 1);
    EXPECT_EQ(Read16(bytes, 37), 16);
    EXPECT_EQ(Read64(bytes, 39), 5u);
    EXPECT_EQ(Read64(bytes, 47), 5u);
    EXPECT_EQ(bytes.substr(55, 5), "hello");

    const size_t central = 5 + 5 + 50;
    EXPECT_EQ(Read32(bytes, central), 0x02014B50u);
    EXPECT_EQ(Read16(bytes, central + 4), 62);
    EXPECT_EQ(Read16(bytes, central + 6), 62);
    EXPECT_EQ(Read32(bytes, central + 16), Crc("hello"));
    EXPECT_EQ(Read32(bytes, central + 20), 0xFFFFFFFFu);
    EXPECT_EQ(Read32(bytes, central + 24), 0xFFFFFFFFu);
    EXPECT_EQ(Read16(bytes, central + 28), 5);
    EXPECT_EQ(Read16(bytes, central + 30), 28);
    EXPECT_EQ(Read32(bytes, central + 42), 0xFFFFFFFFu);
    EXPECT_EQ(bytes.substr(central + 46, 5), "a.txt");
    EXPECT_EQ(Read16(bytes, central + 51), 1);
    EXPECT_EQ(Read16(bytes, central + 53), 24);
    EXPECT_EQ(Read64(bytes, central + 55), 5u);
    EXPECT_EQ(Read64(bytes, central + 63), 5u);
    EXPECT_EQ(Read64(bytes, central + 71), 0u);

    const size_t zip64End = central + 5 + 74;
    ASSERT_EQ(bytes.size(), zip64End + 98);
    EXPECT_EQ(Read32(bytes, zip64End), 0x06064B50u);
    EXPECT_EQ(Read64(bytes, zip64End + 24), 1u);
    EXPECT_EQ(Read64(bytes, zip64End + 32), 1u);
    EXPECT_EQ(Read64(bytes, zip64End + 40), 79u);
    EXPECT_EQ(Read64(bytes, zip64End + 48), central);
    EXPECT_EQ(Read64(bytes, zip64End + 56 + 8), zip64End);
    const size_t end = bytes.size() - 22;
    EXPECT_EQ(Read16(bytes, end + 8), 1);
    EXPECT_EQ(Read16(bytes, end + 10), 1);
    EXPECT_EQ(Read32(bytes, end + 12), 0xFFFFFFFFu);
    EXPECT_EQ(Read32(bytes, end + 16), 0xFFFFFFFFu);
    EXPECT_EQ(Read16(bytes, end + 20), 0);
}

TEST(ZipWriter, FolderHasNoLocalExtraAndItsOffsetInTheCentralBlock)
{
    const std::string bytes = Write(
        [](Qe::ZipWriter& w)
        {
            w.AddFile("x", Data("12"), 0);
            w.AddDirectory("dir/");
        });
    const size_t folder = 1 + 2 + 50;
    EXPECT_EQ(Read32(bytes, folder), 0x04034B50u);
    EXPECT_EQ(Read32(bytes, folder + 18), 0u);
    EXPECT_EQ(Read32(bytes, folder + 22), 0u);
    EXPECT_EQ(Read16(bytes, folder + 26), 4);
    EXPECT_EQ(Read16(bytes, folder + 28), 0);
    EXPECT_EQ(bytes.substr(folder + 30, 4), "dir/");

    const size_t central = folder + 30 + 4 + (46 + 1 + 28);
    EXPECT_EQ(Read32(bytes, central), 0x02014B50u);
    EXPECT_EQ(Read16(bytes, central + 10), 0);
    EXPECT_EQ(Read32(bytes, central + 16), 0u);
    EXPECT_EQ(Read64(bytes, central + 50 + 4), 0u);
    EXPECT_EQ(Read64(bytes, central + 50 + 12), 0u);
    EXPECT_EQ(Read64(bytes, central + 50 + 20), folder);
}

TEST(ZipWriter, CompressedEntriesRecordTheirSizes)
{
    const std::string noise = Noise(4000);
    const std::string bytes = Write(
        [&](Qe::ZipWriter& w)
        {
            w.AddFile("empty.lz4", Data(""), 30);
            w.AddFile("noise.def", Data(noise), 8);
        });
    // An empty LZ4 entry has no data bytes at all.
    EXPECT_EQ(Read16(bytes, 8), 30);
    EXPECT_EQ(Read64(bytes, 30 + 9 + 4), 0u);
    EXPECT_EQ(Read64(bytes, 30 + 9 + 12), 0u);
    // Incompressible data stays deflated, even when that makes it larger.
    const size_t second = 9 + 50;
    EXPECT_EQ(Read16(bytes, second + 8), 8);
    EXPECT_EQ(Read64(bytes, second + 30 + 9 + 4), noise.size());
    EXPECT_GE(Read64(bytes, second + 30 + 9 + 12), noise.size());
    EXPECT_EQ(Read32(bytes, second + 14), Crc(noise));
}

TEST(ZipWriter, ScramblingIsDeterministicAndTouchesOnlyNamesAndData)
{
    auto fill = [](Qe::ZipWriter& w)
    {
        w.AddDirectory("shaders/", true);
        w.AddFile("shaders/a.glsl", Data(TextLike(3000)), 8, true);
        w.AddFile("raw.bin", Data(Noise(100)), 0, true);
        w.AddFile("plain.txt", Data("not scrambled"), 0, false);
    };
    const std::string first = Write(fill, "OnePassword");
    EXPECT_EQ(Write(fill, "OnePassword"), first);

    const std::string other = Write(fill, "AnotherPassword");
    ASSERT_EQ(other.size(), first.size());

    // Every byte that differs lies in a name or in entry data.
    Qe::ZipReader reader(FromBytes(first), "OnePassword");
    ASSERT_TRUE(reader.IsValid());
    std::vector<std::pair<size_t, size_t>> scrambled;
    size_t at = 0;
    for (int i = 0; i < 4; ++i)
    {
        const uint16_t n = Read16(first, at + 26);
        const uint16_t m = Read16(first, at + 28);
        const uint64_t c = m ? Read64(first, at + 30 + n + 12) : 0;
        if (Read16(first, at + 6) & 1)
        {
            scrambled.push_back({at + 30, at + 30 + n});
            scrambled.push_back({at + 30 + n + m, at + 30 + n + m + c});
        }
        at += 30 + n + m + c;
    }
    const size_t centralStart = at;
    for (int i = 0; i < 3; ++i)
    {
        const uint16_t n = Read16(first, at + 28);
        scrambled.push_back({at + 46, at + 46 + n});
        at += 46 + n + 28;
    }
    size_t differing = 0;
    for (size_t i = 0; i < first.size(); ++i)
    {
        if (first[i] == other[i])
            continue;
        ++differing;
        bool inside = false;
        for (const auto& [from, to] : scrambled)
            inside = inside || (i >= from && i < to);
        EXPECT_TRUE(inside) << "byte " << i << " differs (central directory at " << centralStart
                            << ")";
    }
    EXPECT_GT(differing, 100u);
    EXPECT_NE(first.find("plain.txt"), std::string::npos);
    EXPECT_EQ(first.find("shaders/a.glsl"), std::string::npos);
}

TEST(ZipWriter, EndRecordCountsWrapButTheZip64CountsDoNot)
{
    Qe::FileHandle archive = NewArchive();
    {
        Qe::ZipWriter writer(archive);
        for (int i = 0; i < 65537; ++i)
        {
            char name[16];
            std::snprintf(name, sizeof name, "f%05d", i);
            writer.AddFile(name, Data(""), 0);
        }
    }
    const std::string bytes = BytesOf(archive);
    const size_t end = bytes.size() - 22;
    EXPECT_EQ(Read16(bytes, end + 8), 1);
    EXPECT_EQ(Read16(bytes, end + 10), 1);
    const size_t zip64End = bytes.size() - 98;
    EXPECT_EQ(Read64(bytes, zip64End + 24), 65537u);
    EXPECT_EQ(Read64(bytes, zip64End + 32), 65537u);

    Qe::ZipReader reader(FromBytes(bytes));
    ASSERT_TRUE(reader.IsValid());
    EXPECT_TRUE(reader.FileExists("f65536"));
    EXPECT_EQ(reader.GetDirectory("")->m_files.size(), 65537u);
}

TEST(ZipWriter, OffsetsCountFromTheStartOfTheFile)
{
    Qe::FileHandle archive = NewArchive();
    archive.Write("PREFIX", 6);
    {
        Qe::ZipWriter writer(archive);
        writer.AddFile("a", Data("abc"), 0);
    }
    const std::string bytes = BytesOf(archive);
    EXPECT_EQ(bytes.substr(0, 6), "PREFIX");
    EXPECT_EQ(Read32(bytes, 6), 0x04034B50u);
    const size_t central = 6 + 1 + 3 + 50;
    EXPECT_EQ(Read32(bytes, central), 0x02014B50u);
    EXPECT_EQ(Read64(bytes, central + 46 + 1 + 20), 6u);
    EXPECT_EQ(Read64(bytes, bytes.size() - 98 + 48), central);
}

TEST(ZipWriter, NamesAreStoredInCodePage437)
{
    const std::string bytes =
        Write([](Qe::ZipWriter& w) { w.AddFile(std::string("\xE9t\xE9.txt"), Data("x"), 0); });
    EXPECT_EQ(bytes.substr(30, 7), "\x82t\x82.txt");

    Qe::ZipReader reader(FromBytes(bytes));
    EXPECT_TRUE(reader.FileExists(std::string("\xE9t\xE9.txt")));
}

TEST(ZipWriter, RefusesEntriesItCannotStoreReadably)
{
    VeTest::LogCapture log;
    const std::string bytes = Write(
        [](Qe::ZipWriter& w)
        {
            w.AddFile("", Data("x"), 0);
            w.AddFile(std::string(1024, 'n'), Data("x"), 0);
            w.AddFile(std::string(1023, 'k'), Data("kept"), 0);
            w.AddFile("odd.bin", Data("x"), 12);
            w.AddFile("nothing.bin", Qe::FileHandle(), 0);
        });
    EXPECT_TRUE(log.Contains("E: Cannot add  to zip; names hold 1 to 1023 bytes, not 0."));
    EXPECT_TRUE(log.Contains("names hold 1 to 1023 bytes, not 1024."));
    EXPECT_TRUE(log.Contains("E: file has unsupported compression method. odd.bin"));
    EXPECT_TRUE(log.Contains("E: Cannot add nothing.bin to zip; its data cannot be read."));
    EXPECT_TRUE(log.Contains("File:"));

    Qe::ZipReader reader(FromBytes(bytes));
    ASSERT_TRUE(reader.IsValid());
    EXPECT_EQ(reader.GetDirectory("")->m_files.size(), 1u);
    EXPECT_EQ(BytesOf(reader.OpenFile(std::string(1023, 'k'))), "kept");
}

TEST(ZipWriter, PathAndStringNamesMatchTheNarrowForm)
{
    const std::string bytes = Write(
        [](Qe::ZipWriter& w)
        {
            w.AddDirectory("d/");
            w.AddFile(std::filesystem::path("d/p.txt"), Data("path"), 8);
            w.AddFile(std::string("d/s.txt"), Data("string"), 30);
        });
    Qe::ZipReader reader(FromBytes(bytes));
    EXPECT_EQ(BytesOf(reader.OpenFile("d/p.txt")), "path");
    EXPECT_EQ(BytesOf(reader.OpenFile("d/s.txt")), "string");
}

TEST(ZipWriter, DataIsReadFromTheHandlesPositionForItsWholeSize)
{
    VeTest::TempDir dir;
    {
        std::ofstream(dir / "empty.txt");
    }
    Qe::FileHandle moved = Data("abcdef");
    moved.Seek(2);
    const std::string bytes = Write(
        [&](Qe::ZipWriter& w)
        {
            w.AddFile("moved", moved, 0);
            w.AddFile(
                "empty",
                Qe::FileHandle(std::make_unique<Qe::CFile>(dir / "empty.txt", Qe::IFile::FILE_READ),
                               dir / "empty.txt"),
                8);
        });
    Qe::ZipReader reader(FromBytes(bytes));
    // A short read leaves the rest of the entry zero.
    EXPECT_EQ(BytesOf(reader.OpenFile("moved")), std::string("cdef\0\0", 6));
    Qe::FileHandle empty = reader.OpenFile("empty");
    ASSERT_TRUE(empty.Valid());
    EXPECT_EQ(empty.GetSize(), 0u);
}
