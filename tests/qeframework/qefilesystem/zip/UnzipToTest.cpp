#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"

#include "ZipTestUtil.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace ZipTest;
namespace fs = std::filesystem;

namespace
{
std::string ReadDiskFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every regular file below root, as paths relative to it.
std::vector<std::string> ListTree(const fs::path& root)
{
    std::vector<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(root))
    {
        if (item.is_regular_file())
            names.push_back(fs::relative(item.path(), root).generic_string());
    }
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(ZipUnzipTo, WritesTheWholeTreeCreatingFolders)
{
    Qe::FileHandle archive = NewArchive();
    {
        Qe::ZipWriter writer(archive, "pw");
        writer.AddDirectory("shaders/", true);
        writer.AddDirectory("shaders/common/");
        writer.AddDirectory("empty/");
        writer.AddFile("shaders/a.vs", Data("vertex"), 8, true);
        writer.AddFile("shaders/common/b.fs", Data(TextLike(20000)), 30);
        writer.AddFile("top.txt", Data(""), 0);
    }
    VeTest::TempDir dir;
    const fs::path target = dir / "out/nested";
    Qe::ZipReader reader(FromBytes(BytesOf(archive)), "pw");
    reader.UnzipTo(target);

    EXPECT_EQ(ListTree(target),
              (std::vector<std::string>{"shaders/a.vs", "shaders/common/b.fs", "top.txt"}));
    EXPECT_EQ(ReadDiskFile(target / "shaders/a.vs"), "vertex");
    EXPECT_EQ(ReadDiskFile(target / "shaders/common/b.fs"), TextLike(20000));
    EXPECT_TRUE(fs::is_directory(target / "empty"));
    EXPECT_EQ(fs::file_size(target / "top.txt"), 0u);
}

TEST(ZipUnzipTo, NamesThatLeadOutOfTheFolderAreSkipped)
{
    VeTest::TempDir dir;
    const fs::path target = dir / "target";
    const fs::path outside = dir / "outside";
    fs::create_directories(target);
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, target / "link");

    Qe::FileHandle archive = NewArchive();
    {
        Qe::ZipWriter writer(archive);
        writer.AddFile("good.txt", Data("good"), 0);
        writer.AddDirectory("../");
        writer.AddFile("../evil.txt", Data("evil"), 0);
        writer.AddDirectory("sub/");
        writer.AddDirectory("sub/../");
        writer.AddFile("sub/../evil2.txt", Data("evil"), 8);
        writer.AddFile("sub/fine.txt", Data("fine"), 8);
        writer.AddFile("/abs.txt", Data("evil"), 0);
        writer.AddDirectory("C:/");
        writer.AddFile("C:/drive.txt", Data("evil"), 0);
        writer.AddFile("D:drive.txt", Data("evil"), 0);
        writer.AddFile("..", Data("evil"), 0);
        writer.AddFile("back\\..\\slash.txt", Data("evil"), 0);
        writer.AddDirectory("link/");
        writer.AddFile("link/through.txt", Data("evil"), 0);
    }
    VeTest::LogCapture log;
    Qe::ZipReader reader(FromBytes(BytesOf(archive), "bad.zip"));
    ASSERT_TRUE(reader.IsValid());
    reader.UnzipTo(target);

    EXPECT_EQ(ListTree(dir.Path()),
              (std::vector<std::string>{"target/good.txt", "target/sub/fine.txt"}));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(log.Contains("E: Zip file bad.zip: not unzipping ../, its name leads out of the "
                             "target folder.\n"));
    EXPECT_TRUE(log.Contains("not unzipping sub/../,"));
    EXPECT_TRUE(log.Contains("not unzipping C:/,"));
    EXPECT_TRUE(log.Contains("not unzipping D:drive.txt,"));
    EXPECT_TRUE(log.Contains("not unzipping ..,"));
    EXPECT_TRUE(log.Contains("not unzipping back\\..\\slash.txt,"));
    EXPECT_TRUE(log.Contains("not unzipping link/,"));
    // A name under a leading slash never enters the folder tree.
    EXPECT_FALSE(reader.FileExists("/abs.txt"));
    EXPECT_FALSE(reader.FileExists("abs.txt"));
}
