#include "qeframework/qefilesystem/file/CFile.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace
{
std::string Slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}
} // namespace

TEST(CFile, ModeStrings)
{
    using F = Qe::IFile;
    EXPECT_STREQ(Qe::CFile::ModeString(F::FILE_READ), "rb");
    EXPECT_STREQ(Qe::CFile::ModeString(F::FILE_WRITE), "wb");
    EXPECT_STREQ(Qe::CFile::ModeString(F::FILE_APPEND), "ab");
    EXPECT_STREQ(Qe::CFile::ModeString(F::FILE_APPEND_PLUS), "a+b");
    EXPECT_STREQ(Qe::CFile::ModeString(F::FILE_READ_UPDATE), "r+b");
    EXPECT_STREQ(Qe::CFile::ModeString(F::FILE_WRITE_UPDATE), "w+b");
    EXPECT_STREQ(Qe::CFile::ModeString(F::FILE_APPEND_UPDATE), "w+b");
    EXPECT_STREQ(Qe::CFile::ModeString(static_cast<F::MODE>(7)), "");
}

TEST(CFile, WritesAndReadsRawBytes)
{
    VeTest::TempDir dir;
    const auto path = dir / "bytes.bin";
    {
        Qe::CFile file(path, Qe::IFile::FILE_WRITE);
        ASSERT_TRUE(file.Valid());
        EXPECT_EQ(file.GetPointer(), nullptr);
        EXPECT_EQ(file.GetPointerConst(), nullptr);
        const std::string bytes("a\0b\r\n\xff", 6);
        EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
        const wchar_t wide[] = L"W";
        EXPECT_TRUE(file.Write(wide, 2)); // two bytes, not two characters
        file.Flush();
        EXPECT_EQ(file.GetSize(), 8u);
    }
    const std::string stored = Slurp(path);
    ASSERT_EQ(stored.size(), 8u);
    EXPECT_EQ(stored.substr(0, 6), std::string("a\0b\r\n\xff", 6));
    EXPECT_EQ(stored[6], 'W');

    Qe::CFile file(path, Qe::IFile::FILE_READ);
    ASSERT_TRUE(file.Valid());
    file.Seek(3);
    EXPECT_EQ(file.GetSize(), 8u);
    EXPECT_EQ(file.Tell(), 3u); // asking the size does not move
    char buffer[16];
    size_t count = 0;
    EXPECT_FALSE(file.Read(buffer, 10, &count));
    EXPECT_EQ(count, 5u);
    EXPECT_FALSE(file.Write("x", 1)); // read-only stream
}

TEST(CFile, ModesTruncateOrAppendAsTheirStdioStrings)
{
    VeTest::TempDir dir;
    const auto path = dir / "m.txt";
    struct Case
    {
        Qe::IFile::MODE mode;
        std::string expected;
    };
    const Case cases[] = {
        {Qe::IFile::FILE_WRITE, "new"},
        {Qe::IFile::FILE_APPEND, "oldnew"},
        {Qe::IFile::FILE_APPEND_PLUS, "oldnew"},
        {Qe::IFile::FILE_READ_UPDATE, "new"},
        {Qe::IFile::FILE_WRITE_UPDATE, "new"},
        {Qe::IFile::FILE_APPEND_UPDATE, "new"}, // truncates like FILE_WRITE_UPDATE
    };
    for (const Case& c : cases)
    {
        Spit(path, "old");
        {
            Qe::CFile file(path, c.mode);
            ASSERT_TRUE(file.Valid()) << c.mode;
            EXPECT_TRUE(file.Write("new", 3));
        }
        EXPECT_EQ(Slurp(path), c.expected) << "mode " << c.mode;
    }
}

TEST(CFile, FailedOpensAreNotValid)
{
    VeTest::TempDir dir;
    Qe::CFile missing(dir / "missing.bin", Qe::IFile::FILE_READ);
    EXPECT_FALSE(missing.Valid());
    char c;
    EXPECT_FALSE(missing.Read(&c, 1));
    EXPECT_EQ(missing.GetSize(), 0u);

    Spit(dir / "there.bin", "x");
    Qe::CFile badMode(dir / "there.bin", static_cast<Qe::IFile::MODE>(7));
    EXPECT_FALSE(badMode.Valid());

    // Open on an existing object replaces its stream.
    EXPECT_TRUE(missing.Open(dir / "there.bin", Qe::IFile::FILE_READ));
    EXPECT_TRUE(missing.Read(&c, 1));
    EXPECT_EQ(c, 'x');
    EXPECT_FALSE(missing.Open(dir / "none" / "x", Qe::IFile::FILE_WRITE));
    EXPECT_FALSE(missing.Valid());
}
