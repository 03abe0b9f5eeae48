#include "platform/PrivateFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace
{
unsigned ModeOf(const std::filesystem::path& path)
{
    struct stat status
    {
    };
    return stat(path.c_str(), &status) == 0 ? (status.st_mode & 0777) : 0;
}
} // namespace

TEST(PrivateFile, WrittenAndReadByItsOwnerOnly)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "new" / "folder" / "secret.bin";
    ASSERT_TRUE(Platform::WritePrivateFile(path, "first").IsOk());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(dir / "new" / "folder"), 0700u);
    ASSERT_TRUE(Platform::WritePrivateFile(path, "second").IsOk());
    Ve::Result<std::string> read = Platform::ReadPrivateFile(path, 100);
    ASSERT_TRUE(read.IsOk());
    EXPECT_EQ(read.Value(), "second");

    // A file others may read is kept to its owner once read; a larger one than allowed is refused.
    chmod(path.c_str(), 0644);
    EXPECT_TRUE(Platform::ReadPrivateFile(path, 100).IsOk());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_FALSE(Platform::ReadPrivateFile(path, 3).IsOk());
    EXPECT_FALSE(Platform::ReadPrivateFile(dir / "absent", 100).IsOk());
    EXPECT_FALSE(Platform::ReadPrivateFile(dir.Path(), 100).IsOk());

    const std::filesystem::path aside = Platform::KeepFileAside(path);
    EXPECT_EQ(aside, path.string() + ".damaged");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(aside));
}
