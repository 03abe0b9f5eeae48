#include "platform/detail/UniqueFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(UniqueFile, EveryCallCreatesANewPrivateFile)
{
    VeTest::TempDir dir;
    const std::filesystem::path a = Platform::CreateUniqueFile(dir.Path(), "0temp", ".dcm");
    const std::filesystem::path b = Platform::CreateUniqueFile(dir.Path(), "0temp", ".dcm");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), dir.Path());
    EXPECT_EQ(a.extension(), ".dcm");
    EXPECT_EQ(a.filename().string().rfind("0temp", 0), 0u);
    EXPECT_EQ(std::filesystem::file_size(a), 0u);
    struct stat status;
    ASSERT_EQ(stat(a.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    EXPECT_TRUE(Platform::CreateUniqueFile(dir / "missing", "x", ".dcm").empty());
}
