#include "qeframework/qefilesystem/file/FileHandle.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
Qe::FileHandle NewStream()
{
    return Qe::FileHandle(std::make_unique<MemoryFileAppenable>(), "");
}

std::string Bytes(const Qe::FileHandle& file)
{
    return std::string(file.GetPointerConst(), file.GetSize());
}

Qe::FileHandle Over(const std::string& bytes)
{
    return Qe::FileHandle(std::make_unique<Qe::MemoryFile>(bytes.data(), bytes.size()), "mem");
}

std::vector<char> Random(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<char> v(n);
    for (char& c : v)
    {
        c = static_cast<char>(rng());
    }
    return v;
}
} // namespace

TEST(FileHandle, EmptyHandleIsNotValidAndHarmless)
{
    Qe::FileHandle empty;
    EXPECT_FALSE(empty.Valid());
    EXPECT_TRUE(empty.GetPath().empty());
    EXPECT_EQ(empty.GetFile(), nullptr);
    int32_t value = 7;
    EXPECT_FALSE(empty.ReadInt(value));
    EXPECT_FALSE(empty.WriteInt(1));
    EXPECT_EQ(empty.GetSize(), 0u);
    empty.Close();
    EXPECT_FALSE(empty.Valid());
}

TEST(FileHandle, CopiesShareOneFileAndPosition)
{
    Qe::FileHandle a(std::make_unique<Qe::MemoryFile>("abcdef", 6), "some/name.bin");
    Qe::FileHandle b = a;
    EXPECT_EQ(b.GetPath(), "some/name.bin");
    EXPECT_EQ(a.GetFile(), b.GetFile());
    char c;
    ASSERT_TRUE(a.Read(&c, 1));
    ASSERT_TRUE(b.Read(&c, 1));
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(a.Tell(), 2u);

    std::weak_ptr<Qe::IFile> alive = a.GetFile();
    a.Close();
    EXPECT_FALSE(a.Valid());
    EXPECT_TRUE(b.Valid());
    b.Close();
    EXPECT_TRUE(alive.expired()); // the last handle closed the object
}

TEST(FileHandle, TypedValuesAreLittleEndianAtTheirWidth)
{
    Qe::FileHandle f = NewStream();
    ASSERT_TRUE(f.WriteBool(true));
    ASSERT_TRUE(f.WriteByte(-2));
    ASSERT_TRUE(f.WriteInt16(-3));
    ASSERT_TRUE(f.WriteUInt16(0xBEEF));
    ASSERT_TRUE(f.WriteInt(0x01020304));
    ASSERT_TRUE(f.WriteUInt(0xA0B0C0D0u));
    ASSERT_TRUE(f.WriteInt64(-5));
    ASSERT_TRUE(f.WriteUInt64(0x1122334455667788ull));
    ASSERT_TRUE(f.WriteFloat(1.0f));
    ASSERT_TRUE(f.WriteDouble(-2.0));
    const std::string expected("\x01\xFE\xFD\xFF\xEF\xBE\x04\x03\x02\x01\xD0\xC0\xB0\xA0"
                               "\xFB\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                               "\x88\x77\x66\x55\x44\x33\x22\x11"
                               "\x00\x00\x80\x3F"
                               "\x00\x00\x00\x00\x00\x00\x00\xC0",
                               42);
    EXPECT_EQ(Bytes(f), expected);

    f.Seek(0);
    bool b = false;
    int8_t i8 = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    float fl = 0;
    double db = 0;
    EXPECT_TRUE(f.ReadBool(b) && f.ReadByte(i8) && f.ReadInt16(i16) && f.ReadUInt16(u16) &&
                f.ReadInt(i32) && f.ReadUInt(u32) && f.ReadInt64(i64) && f.ReadUInt64(u64) &&
                f.ReadFloat(fl) && f.ReadDouble(db));
    EXPECT_TRUE(b);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(i16, -3);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, 0x01020304);
    EXPECT_EQ(u32, 0xA0B0C0D0u);
    EXPECT_EQ(i64, -5);
    EXPECT_EQ(u64, 0x1122334455667788ull);
    EXPECT_EQ(fl, 1.0f);
    EXPECT_EQ(db, -2.0);
    EXPECT_FALSE(f.ReadByte(i8)); // at the end

    // A stored byte other than 0 or 1 still gives a proper bool.
    Qe::FileHandle odd = Over("\x07");
    EXPECT_TRUE(odd.ReadBool(b));
    EXPECT_TRUE(b);
}

TEST(FileHandle, WriteStringIsTextNotTheFormReadStringReads)
{
    Qe::FileHandle f = NewStream();
    ASSERT_TRUE(f.WriteString("abc"));
    EXPECT_EQ(Bytes(f), "abc");
    f.Seek(0);
    std::string s;
    EXPECT_FALSE(f.ReadString(s)); // 3 bytes cannot even hold the length

    Qe::FileHandle g = NewStream();
    g.WriteString("abcdefgh"); // "abcd" taken as a length of 0x64636261
    g.Seek(0);
    EXPECT_FALSE(g.ReadString(s));

    Qe::FileHandle h = Over(std::string("\x03\x00\x00\x00xyz", 7));
    EXPECT_TRUE(h.ReadString(s));
    EXPECT_EQ(s, "xyz");

    Qe::FileHandle negative = Over(std::string("\xFF\xFF\xFF\xFFxyz", 7));
    EXPECT_FALSE(negative.ReadString(s));
    EXPECT_EQ(negative.Tell(), 4u);
}

TEST(FileHandle, CompressedBlockOfNothingIsMinusOneAlone)
{
    Qe::FileHandle f = NewStream();
    ASSERT_TRUE(f.WriteCompressed(nullptr, 0));
    EXPECT_EQ(Bytes(f), "\xFF\xFF\xFF\xFF");
    f.Seek(0);
    char none;
    EXPECT_TRUE(f.ReadCompressed(&none, 0));
    EXPECT_EQ(f.Tell(), 4u);
}

TEST(FileHandle, IncompressibleDataIsStoredRaw)
{
    const std::vector<char> data = Random(5000, 1);
    Qe::FileHandle f = NewStream();
    ASSERT_TRUE(f.WriteCompressed(data.data(), data.size()));
    const std::string stored = Bytes(f);
    ASSERT_EQ(stored.size(), 4 + data.size());
    EXPECT_EQ(stored.substr(0, 4), "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(0, std::memcmp(stored.data() + 4, data.data(), data.size()));

    f.Seek(0);
    std::vector<char> back(data.size());
    size_t count = 0;
    EXPECT_TRUE(f.ReadCompressed(back.data(), back.size(), &count));
    EXPECT_EQ(back, data);
    EXPECT_EQ(count, data.size());
}

TEST(FileHandle, CompressibleDataIsAnLz4BlockAndReadsBack)
{
    std::vector<char> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
    {
        data[i] = static_cast<char>((i / 7) % 13);
    }
    VeTest::TempDir dir;
    {
        Qe::FileHandle f(std::make_unique<Qe::CFile>(dir / "c.bin", Qe::IFile::FILE_WRITE),
                         dir / "c.bin");
        ASSERT_TRUE(f.WriteCompressed(data.data(), data.size()));
        ASSERT_TRUE(f.WriteInt(12345)); // a value after the block
    }
    Qe::FileHandle f(std::make_unique<Qe::CFile>(dir / "c.bin", Qe::IFile::FILE_READ),
                     dir / "c.bin");
    int32_t n = 0;
    ASSERT_TRUE(f.ReadInt(n));
    EXPECT_GT(n, 0);
    EXPECT_LT(static_cast<size_t>(n), data.size() / 10);
    EXPECT_EQ(f.GetSize(), 4u + n + 4u);

    f.Seek(0);
    std::vector<char> back(data.size());
    size_t count = 0;
    ASSERT_TRUE(f.ReadCompressed(back.data(), back.size(), &count));
    EXPECT_EQ(back, data);
    EXPECT_EQ(count, static_cast<size_t>(n)); // the stored bytes, not the size
    int32_t after = 0;
    ASSERT_TRUE(f.ReadInt(after));
    EXPECT_EQ(after, 12345);
}

TEST(FileHandle, AnyNonPositiveCountMeansRaw)
{
    Qe::FileHandle f = Over(std::string("\x00\x00\x00\x00"
                                        "abc",
                                        7));
    char back[3];
    EXPECT_TRUE(f.ReadCompressed(back, 3));
    EXPECT_EQ(std::string(back, 3), "abc");

    Qe::FileHandle shortRaw = Over(std::string("\xFF\xFF\xFF\xFF"
                                               "ab",
                                               6));
    size_t count = 0;
    EXPECT_FALSE(shortRaw.ReadCompressed(back, 3, &count));
    EXPECT_EQ(count, 2u);
}

TEST(FileHandle, DamagedCompressedBlocksFailWithoutOverrunning)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    std::vector<char> data(4096);
    for (size_t i = 0; i < data.size(); ++i)
    {
        data[i] = static_cast<char>(i % 3 == 0 ? i % 17 : 'a');
    }
    Qe::FileHandle f = NewStream();
    ASSERT_TRUE(f.WriteCompressed(data.data(), data.size()));
    const std::string good = Bytes(f);
    int32_t n;
    std::memcpy(&n, good.data(), 4);
    ASSERT_GT(n, 0);

    // The block decoded into a smaller size than it holds.
    {
        std::vector<char> small(100);
        Qe::FileHandle g = Over(good);
        EXPECT_FALSE(g.ReadCompressed(small.data(), small.size()));
        EXPECT_TRUE(log.Contains("uncompressedSize == compressedSize"));
    }
    // A count far beyond any block of that size.
    {
        std::string bad = good;
        const int32_t huge = 0x7000000;
        std::memcpy(bad.data(), &huge, 4);
        std::vector<char> back(data.size());
        Qe::FileHandle g = Over(bad);
        EXPECT_FALSE(g.ReadCompressed(back.data(), back.size()));
    }
    // Truncated: the n stored bytes are not all there.
    {
        std::vector<char> back(data.size());
        Qe::FileHandle g = Over(good.substr(0, good.size() - 5));
        EXPECT_FALSE(g.ReadCompressed(back.data(), back.size()));
    }
    // Flipped bytes: whatever comes out, no read or write outside the buffers.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round)
    {
        std::string bad = good;
        bad[4 + rng() % (bad.size() - 4)] ^= static_cast<char>(1 + rng() % 255);
        std::vector<char> back(data.size());
        Qe::FileHandle g = Over(bad);
        g.ReadCompressed(back.data(), back.size());
    }
    EXPECT_GT(boxes.AssertCount(), 0u);
}

TEST(FileHandle, SizesAtTheLimitAreRefused)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    Qe::FileHandle f = NewStream();
    char c = 0;
    EXPECT_FALSE(f.WriteCompressed(&c, 0x7E000000));
    EXPECT_TRUE(log.Contains("size < LZ4_MAX_INPUT_SIZE"));
    EXPECT_EQ(f.GetSize(), 0u);
    EXPECT_FALSE(f.ReadCompressed(&c, 0x7E000000));
}

TEST(FileHandle, ForwardsToDiskFiles)
{
    VeTest::TempDir dir;
    Qe::FileHandle f(std::make_unique<Qe::CFile>(dir / "d.bin", Qe::IFile::FILE_WRITE_UPDATE),
                     dir / "d.bin");
    ASSERT_TRUE(f.Valid());
    EXPECT_EQ(f.GetPath(), dir / "d.bin");
    ASSERT_TRUE(f.WriteUInt(42));
    f.Flush();
    f.Seek(0);
    uint32_t v = 0;
    ASSERT_TRUE(f.ReadUInt(v));
    EXPECT_EQ(v, 42u);
    EXPECT_EQ(f.GetPointer(), nullptr);

    // Open goes to the object: here it reopens the disk file for reading.
    EXPECT_TRUE(f.Open(dir / "d.bin", Qe::IFile::FILE_READ));
    EXPECT_EQ(f.Tell(), 0u);
    EXPECT_FALSE(Qe::FileHandle(std::make_unique<Qe::MemoryFile>("", 0), "")
                     .Open(dir / "d.bin", Qe::IFile::FILE_READ));
}
