#include "qeframework/qefilesystem/file/MemoryFile.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The three memory files behave alike on reads; each test runs over all of them.
struct Fixture
{
    std::vector<char> external;
    std::unique_ptr<Qe::IFile> file;
};

Fixture Make(const std::string& kind, const std::string& content)
{
    Fixture f;
    if (kind == "MemoryFile")
    {
        f.file = std::make_unique<Qe::MemoryFile>(content.data(), content.size());
    }
    else if (kind == "MemoryFileAppenable")
    {
        void* bytes = std::malloc(content.size());
        std::memcpy(bytes, content.data(), content.size());
        f.file = std::make_unique<MemoryFileAppenable>(bytes, content.size());
    }
    else
    {
        f.external.assign(content.begin(), content.end());
        f.file = std::make_unique<MemoryFileNoCopy>(f.external.data(), f.external.size());
    }
    return f;
}

class MemoryFiles : public testing::TestWithParam<std::string>
{
};
} // namespace

TEST_P(MemoryFiles, ReadsWithinAndPastTheEnd)
{
    Fixture f = Make(GetParam(), "0123456789");
    Qe::IFile& file = *f.file;
    EXPECT_TRUE(file.Valid());
    EXPECT_EQ(file.GetSize(), 10u);
    EXPECT_FALSE(file.Open("x", Qe::IFile::FILE_READ));

    char buffer[16] = {};
    size_t count = 99;
    EXPECT_TRUE(file.Read(buffer, 4, &count));
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file.Tell(), 4u);

    // Past the end: the rest is copied, the position moves to the end, false.
    EXPECT_FALSE(file.Read(buffer, 10, &count));
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(file.Tell(), 10u);

    // At or beyond the end nothing is copied.
    EXPECT_FALSE(file.Read(buffer, 1, &count));
    EXPECT_EQ(count, 0u);
    file.Seek(25);
    EXPECT_FALSE(file.Read(buffer, 1, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(file.Tell(), 25u);

    file.Seek(8);
    EXPECT_TRUE(file.Read(buffer, 2));
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_TRUE(file.Read(buffer, 0));

    EXPECT_FALSE(file.Write(L"ab", 4));
    EXPECT_NE(file.GetPointerConst(), nullptr);
    EXPECT_EQ(std::string(file.GetPointerConst(), 10), "0123456789");
}

INSTANTIATE_TEST_SUITE_P(MemoryFile, MemoryFiles,
                         testing::Values("MemoryFile", "MemoryFileAppenable", "MemoryFileNoCopy"));

TEST(MemoryFile, CopiesItsInputAndWritesOnlyWithinItsSize)
{
    std::string source = "abcdef";
    Qe::MemoryFile file(source.data(), source.size());
    source[0] = 'X';
    EXPECT_EQ(file.GetPointer(), file.GetPointerConst());
    EXPECT_EQ(std::string(file.GetPointerConst(), 6), "abcdef");

    file.Seek(4);
    EXPECT_TRUE(file.Write("EF", 2));
    EXPECT_EQ(file.Tell(), 6u);
    file.Seek(5);
    EXPECT_FALSE(file.Write("yz", 2)); // one byte over: nothing is written
    EXPECT_EQ(file.Tell(), 5u);
    file.Seek(40);
    EXPECT_FALSE(file.Write("z", 1));
    EXPECT_EQ(std::string(file.GetPointerConst(), 6), "abcdEF");
    EXPECT_EQ(file.GetSize(), 6u);
}

TEST(MemoryFile, NullDataLeavesRoomToFill)
{
    Qe::MemoryFile file(nullptr, 3);
    ASSERT_TRUE(file.Valid());
    std::memcpy(file.GetPointer(), "xyz", 3);
    char out[3];
    EXPECT_TRUE(file.Read(out, 3));
    EXPECT_EQ(std::string(out, 3), "xyz");
}

TEST(MemoryFileNoCopy, ExposesOnlyAConstPointerAndPatchesInPlace)
{
    char data[] = "hello";
    MemoryFileNoCopy file(data, 5);
    EXPECT_EQ(file.GetPointer(), nullptr);
    EXPECT_EQ(file.GetPointerConst(), data);
    file.Seek(1);
    EXPECT_TRUE(file.Write("EL", 2));
    EXPECT_STREQ(data, "hELlo");
    file.Seek(4);
    EXPECT_FALSE(file.Write("OO", 2));
    EXPECT_STREQ(data, "hELlo");
    EXPECT_FALSE(MemoryFileNoCopy(nullptr, 0).Valid());
}

TEST(MemoryFileShared, PartsShareTheBytesAndKeepTheirOwnerAlive)
{
    auto owner = std::make_shared<std::vector<char>>(std::vector<char>{'h', 'e', 'l', 'l', 'o'});
    std::weak_ptr<std::vector<char>> watch = owner;
    auto file = std::make_unique<MemoryFileShared>(owner, owner->data(), owner->size());
    MemoryFileShared& whole = *file;
    const char* bytes = owner->data();
    owner.reset();
    std::unique_ptr<MemoryFileShared> part = whole.Share(1, 3);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetPointerConst(), bytes + 1);
    EXPECT_EQ(part->GetSize(), 3u);
    char out[3];
    EXPECT_TRUE(part->Read(out, 3));
    EXPECT_EQ(std::string(out, 3), "ell");
    // The end itself and empty parts are in range; parts past the end are not.
    EXPECT_NE(whole.Share(5, 0), nullptr);
    EXPECT_EQ(whole.Share(4, 2), nullptr);
    EXPECT_EQ(whole.Share(6, 0), nullptr);
    EXPECT_EQ(whole.Share(1, SIZE_MAX), nullptr);
    // Patched in place, seen by every file over the bytes; never grown.
    part->Seek(0);
    EXPECT_TRUE(part->Write("EL", 2));
    EXPECT_EQ(std::string(whole.GetPointerConst(), 5), "hELlo");
    part->Seek(2);
    EXPECT_FALSE(part->Write("xy", 2));
    // The bytes live as long as the last file over them.
    file.reset();
    EXPECT_FALSE(watch.expired());
    part.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(MemoryFileAppenable, GrowsToPowersOfTwoKeepingASpareByte)
{
    MemoryFileAppenable file;
    EXPECT_EQ(file.GetCapacity(), 50u);
    EXPECT_EQ(file.GetSize(), 0u);
    const std::string bytes(64, 'q');

    EXPECT_TRUE(file.Write(bytes.data(), 10)); // needs 11
    EXPECT_EQ(file.GetCapacity(), 50u);
    EXPECT_TRUE(file.Write(bytes.data(), 40)); // end 50 needs 51
    EXPECT_EQ(file.GetCapacity(), 64u);
    EXPECT_TRUE(file.Write(bytes.data(), 1));
    EXPECT_EQ(file.GetCapacity(), 64u);
    EXPECT_EQ(file.GetSize(), 51u);
    EXPECT_EQ(file.Tell(), 51u);

    // Exactly at a power of two: end 16 grows to 32, end 15 to 16, end 0 to 1.
    MemoryFileAppenable sixteen(static_cast<size_t>(0));
    EXPECT_TRUE(sixteen.Write(bytes.data(), 0));
    EXPECT_EQ(sixteen.GetCapacity(), 1u);
    EXPECT_TRUE(sixteen.Write(bytes.data(), 15));
    EXPECT_EQ(sixteen.GetCapacity(), 16u);
    EXPECT_TRUE(sixteen.Write(bytes.data(), 1));
    EXPECT_EQ(sixteen.GetCapacity(), 32u);
    EXPECT_EQ(sixteen.GetSize(), 16u);
}

TEST(MemoryFileAppenable, OverwritesInsideAndExtendsPastTheEnd)
{
    MemoryFileAppenable file;
    ASSERT_TRUE(file.Write("abcdef", 6));
    file.Seek(2);
    ASSERT_TRUE(file.Write("XY", 2));
    EXPECT_EQ(file.GetSize(), 6u);
    EXPECT_EQ(std::string(file.GetPointerConst(), 6), "abXYef");

    file.Seek(5);
    ASSERT_TRUE(file.Write("123", 3)); // straddles the end
    EXPECT_EQ(file.GetSize(), 8u);
    EXPECT_EQ(std::string(file.GetPointerConst(), 8), "abXYe123");

    file.Seek(100);
    ASSERT_TRUE(file.Write("Z", 1));
    EXPECT_EQ(file.GetSize(), 101u);
    EXPECT_GE(file.GetCapacity(), 102u);
    EXPECT_EQ(file.GetPointerConst()[100], 'Z');

    // A large stream built by many small writes keeps every byte.
    MemoryFileAppenable big;
    for (int i = 0; i < 100000; ++i)
    {
        const char c = static_cast<char>(i % 251);
        ASSERT_TRUE(big.Write(&c, 1));
    }
    ASSERT_EQ(big.GetSize(), 100000u);
    for (int i = 0; i < 100000; i += 997)
    {
        ASSERT_EQ(big.GetPointerConst()[i], static_cast<char>(i % 251));
    }
}

TEST(MemoryFileAppenable, SizedConstructorCountsItsBytesAsContent)
{
    MemoryFileAppenable file(static_cast<size_t>(8));
    EXPECT_EQ(file.GetSize(), 8u);
    EXPECT_EQ(file.GetCapacity(), 8u);
    EXPECT_EQ(file.GetPointer(), file.GetPointerConst());
    file.Seek(8);
    ASSERT_TRUE(file.Write("!", 1));
    EXPECT_EQ(file.GetSize(), 9u);
    EXPECT_EQ(file.GetCapacity(), 16u);
}
