#include "platform/DurableFile.h"
#include "support/TempDir.h"

#include <cerrno>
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
    ASSERT_EQ(Platform::ReplaceFileDurably(target, temp, "first"), 0);
    EXPECT_EQ(ReadText(target), "first");
    ASSERT_EQ(Platform::ReplaceFileDurably(target, temp, std::string(100000, 'x')), 0);
    EXPECT_EQ(ReadText(target), std::string(100000, 'x'));
    ASSERT_EQ(Platform::ReplaceFileDurably(target, temp, ""), 0);
    EXPECT_EQ(ReadText(target), "");
    EXPECT_FALSE(std::filesystem::exists(temp));
}

TEST(DurableFile, FailureLeavesTheTargetAsItWas)
{
    VeTest::TempDir dir;
    const auto target = dir / "settings.xml";
    ASSERT_EQ(Platform::ReplaceFileDurably(target, dir / "settings.tmp", "good"), 0);

    // The temporary file cannot be created.
    std::filesystem::create_directory(dir / "blocked.tmp");
    EXPECT_EQ(Platform::ReplaceFileDurably(target, dir / "blocked.tmp", "new"), EISDIR);
    // The rename fails: the target is a non-empty folder.
    std::filesystem::create_directories(dir / "folder" / "inside");
    EXPECT_NE(Platform::ReplaceFileDurably(dir / "folder", dir / "folder.tmp", "new"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "folder.tmp"));
    // The folder does not exist.
    EXPECT_EQ(Platform::ReplaceFileDurably(dir / "missing" / "x", dir / "missing" / "x.tmp", "new"),
              ENOENT);

    EXPECT_EQ(ReadText(target), "good");
}
