#include "qeframework/qefilesystem/FileBridge.h"
#include "FileSystemTestUtil.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace FsTest;

TEST(FileBridge, ReadsResourcesThroughCStreamCalls)
{
    ScopedHome home;
    WriteFile(home.Path() / "fonts-res" / "fonts" / "bridge.ttf", "0123456789abcdef");
    Qe::FileSystem::AddResourcesSearchPath(home.Path() / "fonts-res");

    FILE* stream = FileBridgeOpen("fonts/bridge.ttf", "rb");
    ASSERT_NE(stream, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(FileBridgeRead(buffer, 4, 2, stream), 8u); // bytes, not items
    EXPECT_EQ(std::string(buffer, 8), "01234567");
    EXPECT_EQ(FileBridgeTell(stream), 8);

    EXPECT_EQ(FileBridgeSeek(stream, 2, SEEK_SET), 0);
    EXPECT_EQ(FileBridgeTell(stream), 2);
    EXPECT_EQ(FileBridgeSeek(stream, 3, SEEK_CUR), 0);
    EXPECT_EQ(FileBridgeTell(stream), 5);
    EXPECT_EQ(FileBridgeSeek(stream, -4, SEEK_END), 0);
    EXPECT_EQ(FileBridgeTell(stream), 12);
    EXPECT_EQ(FileBridgeSeek(stream, 0, 7), 1);
    EXPECT_EQ(FileBridgeTell(stream), 12);
    EXPECT_EQ(FileBridgeRead(buffer, 1, 10, stream), 4u); // short at the end
    EXPECT_EQ(FileBridgeClose(stream), 0);

    EXPECT_EQ(FileBridgeOpen("fonts/absent.ttf", "rb"), nullptr);
}

TEST(FileBridge, WritesInTheWorkingFolderAndClosesRealStreams)
{
    ScopedHome home;
    ScopedCwd cwd(home.Path());
    FILE* stream = FileBridgeOpen("written.bin", "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(FileBridgeClose(stream), 0);
    EXPECT_TRUE(std::filesystem::exists(home.Path() / "written.bin"));

    // A stream this bridge did not open goes to fclose.
    FILE* real = std::fopen((home.Path() / "real.txt").c_str(), "w");
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(FileBridgeClose(real), 0);
}
