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

TEST(ZipUnzipTo, KeepingLeavesFilesAlreadyThereAndSaysWhich)
{
    Qe::FileHandle archive = NewArchive();
    {
        Qe::ZipWriter writer(archive, "");
        writer.AddDirectory("sub/");
        writer.AddFile("new.txt", Data("new"), 8);
        writer.AddFile("same.txt", Data("same"), 0);
        writer.AddFile("mine.txt", Data("the archive's"), 8);
        writer.AddFile("sub/deep.txt", Data(TextLike(3000)), 8);
    }
    VeTest::TempDir dir;
    const fs::path target = dir / "out";
    fs::create_directories(target);
    std::ofstream(target / "same.txt", std::ios::binary) << "same";
    std::ofstream(target / "mine.txt", std::ios::binary) << "the user's";
    Qe::ZipReader reader(FromBytes(BytesOf(archive)), "");

    const Qe::ZipReader::UnzipReport kept = reader.UnzipTo(target, Qe::ZipReader::Existing::Keep);
    EXPECT_EQ(kept.written, (std::vector<std::string>{"new.txt", "sub/deep.txt"}));
    EXPECT_EQ(kept.unchanged, (std::vector<std::string>{"same.txt"}));
    EXPECT_EQ(kept.kept, (std::vector<std::string>{"mine.txt"}));
    EXPECT_TRUE(kept.failed.empty());
    EXPECT_EQ(ReadDiskFile(target / "mine.txt"), "the user's");
    EXPECT_EQ(ReadDiskFile(target / "sub/deep.txt"), TextLike(3000));

    const Qe::ZipReader::UnzipReport replaced =
        reader.UnzipTo(target, Qe::ZipReader::Existing::Replace);
    EXPECT_EQ(replaced.written.size(), 4u);
    EXPECT_EQ(ReadDiskFile(target / "mine.txt"), "the archive's");
}

TEST(ZipReadEntry, EveryMethodComesInPiecesWithItsExactBytes)
{
    struct Case
    {
        int method;
        bool scrambled;
    };
    const std::string bytes = TextLike(3 * Qe::ZipReader::k_pieceBytes + 12345);
    for (const Case c : {Case{0, false}, Case{8, false}, Case{30, false}, Case{8, true}})
    {
        SCOPED_TRACE(c.method + (c.scrambled ? 1000 : 0));
        Qe::FileHandle archive = NewArchive();
        {
            Qe::ZipWriter writer(archive, "pw");
            writer.AddFile("entry.bin", Data(bytes), c.method, c.scrambled);
        }
        Qe::ZipReader reader(FromBytes(BytesOf(archive)), "pw");
        ASSERT_EQ(reader.GetUnpackedSize(0), bytes.size());
        std::string read;
        size_t largest = 0;
        const Ve::Status status =
            reader.ReadEntry(0,
                             [&](const void* piece, size_t length)
                             {
                                 largest = std::max(largest, length);
                                 read.append(static_cast<const char*>(piece), length);
                                 return Ve::Status::Ok();
                             });
        ASSERT_TRUE(status) << status.Reason();
        EXPECT_TRUE(read == bytes);
        EXPECT_LE(largest, Qe::ZipReader::k_pieceBytes);
        // A sink's failure ends the reading with its reason.
        int calls = 0;
        const Ve::Status stopped = reader.ReadEntry(0,
                                                    [&](const void*, size_t)
                                                    {
                                                        ++calls;
                                                        return Ve::Status::Error("disk full");
                                                    });
        EXPECT_EQ(stopped.Reason(), "disk full");
        EXPECT_EQ(calls, 1);
    }
}

TEST(ZipReadEntry, TheUnpackedSizeIsCheckedAgainstTheLimitsGiven)
{
    Qe::FileHandle archive = NewArchive();
    {
        Qe::ZipWriter writer(archive, "");
        writer.AddFile("zeros.bin", Data(std::string(size_t(8) << 20, '\0')), 8);
        writer.AddFile("text.txt", Data("text"), 0);
    }
    Qe::ZipReader reader(FromBytes(BytesOf(archive)), "");
    ASSERT_EQ(reader.GetUnpackedSize(), (uint64_t(8) << 20) + 4);
    const uint64_t MB = uint64_t(1) << 20;
    struct Case
    {
        uint64_t maxBytes, maxRatio, floorBytes;
        bool fits;
    };
    for (const Case c : {Case{16 * MB, 100, 64 * MB, true}, Case{4 * MB, 100, 64 * MB, false},
                         Case{16 * MB, 100, 1 * MB, false}, Case{16 * MB, 100000, 1 * MB, true}})
    {
        const Ve::Status status = reader.CheckUnpackedSize(c.maxBytes, c.maxRatio, c.floorBytes);
        EXPECT_EQ(bool(status), c.fits)
            << c.maxBytes << " " << c.maxRatio << " " << c.floorBytes << ": " << status.Reason();
    }
    EXPECT_EQ(reader.CheckUnpackedSize(4 * MB, 100, 64 * MB).Reason(),
              "8 MB unpacked is more than the 4 MB an archive may unpack to");
}
