#include "platform/DurableFile.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace
{
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(DurableFile, ReplacesTheTargetWholeAndLeavesNoTemporaryFile)
{
    VeTest::TempDir dir;
    const auto target = dir / "settings.xml";
    const auto temp = dir / "settings.tmp";
    ASSERT_TRUE(Platform::ReplaceFileDurably(target, temp, "first"));
    EXPECT_EQ(ReadText(target), "first");
    ASSERT_TRUE(Platform::ReplaceFileDurably(target, temp, std::string(100000, 'x')));
    EXPECT_EQ(ReadText(target), std::string(100000, 'x'));
    ASSERT_TRUE(Platform::ReplaceFileDurably(target, temp, ""));
    EXPECT_EQ(ReadText(target), "");
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(DurableFile, FailureLeavesTheTargetAsItWas)
{
    VeTest::TempDir dir;
    const auto target = dir / "settings.xml";
    ASSERT_TRUE(Platform::ReplaceFileDurably(target, dir / "settings.tmp", "good"));

    // The temporary file cannot be created.
    std::filesystem::create_directory(dir / "blocked.tmp");
    EXPECT_EQ(Platform::ReplaceFileDurably(target, dir / "blocked.tmp", "new").Code(), EISDIR);
    // The rename fails: the target is a non-empty folder.
    std::filesystem::create_directories(dir / "folder" / "inside");
    EXPECT_FALSE(Platform::ReplaceFileDurably(dir / "folder", dir / "folder.tmp", "new"));
    EXPECT_FALSE(std::filesystem::exists(dir / "folder.tmp"));
    // The folder does not exist.
    const Ve::Status missing =
        Platform::ReplaceFileDurably(dir / "missing" / "x", dir / "missing" / "x.tmp", "new");
    EXPECT_EQ(missing.Code(), ENOENT);
    EXPECT_EQ(missing.Reason(), std::strerror(ENOENT));

    EXPECT_EQ(ReadText(target), "good");
}
