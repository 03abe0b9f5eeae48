#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"

#include "ZipTestUtil.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace ZipTest;

namespace
{
template <typename Fill> std::string Write(Fill fill, const char* password = "")
{
    Qe::FileHandle archive = NewArchive();
    {
        Qe::ZipWriter writer(archive, password);
        fill(writer);
    }
    return BytesOf(archive);
}
} // namespace

TEST(ZipReader, EveryMethodRoundTripsWithAndWithoutScrambling)
{
    const std::vector<std::string> contents = {"",          "a",
                                               "1234567",   "12345678",
                                               "123456789", TextLike(1000),
                                               Noise(1000), TextLike(200000),
                                               Noise(70000)};
    const char* password = "Key";
    struct Added
    {
        std::string name;
        const std::string* content;
    };
    std::vector<Added> added;
    const std::string bytes = Write(
        [&](Qe::ZipWriter& w)
        {
            for (int method : {0, 8, 30})
            {
                for (bool scramble : {false, true})
                {
                    for (size_t i = 0; i < contents.size(); ++i)
                    {
                        char name[32];
                        std::snprintf(name, sizeof name, "m%d_s%d_%zu", method, scramble ? 1 : 0,
                                      i);
                        w.AddFile(name, Data(contents[i]), method, scramble);
                        added.push_back({name, &contents[i]});
                    }
                }
            }
        },
        password);

    VeTest::LogCapture log;
    Qe::ZipReader reader(FromBytes(bytes), password);
    ASSERT_TRUE(reader.IsValid());
    for (size_t i = 0; i < added.size(); ++i)
    {
        Qe::FileHandle byName = reader.OpenFile(added[i].name.c_str());
        ASSERT_TRUE(byName.Valid()) << added[i].name;
        EXPECT_EQ(BytesOf(byName), *added[i].content) << added[i].name;
        EXPECT_EQ(byName.GetPath(), added[i].name);
        EXPECT_EQ(byName.Tell(), 0u);
        EXPECT_EQ(BytesOf(reader.OpenFile(static_cast<int>(i))), *added[i].content);
    }
    EXPECT_EQ(log.Text(), "");
}

TEST(ZipReader, FilesAreNamedOnlyBelowFolderEntriesListedBeforeThem)
{
    VeTest::LogCapture log;
    const std::string bytes = Write(
        [](Qe::ZipWriter& w)
        {
            w.AddFile("Late/early.xml", Data("0"), 0); // index 0: its folder comes later
            w.AddDirectory("Menus/");
            w.AddDirectory("Menus/Sub/");
            w.AddFile("Menus/Main.xml", Data("1"), 8);     // index 1
            w.AddFile("Menus/Sub/Deep.xml", Data("2"), 0); // index 2
            w.AddDirectory("Late/");
            w.AddFile("Orphan/x.xml", Data("3"), 0); // index 3: no folder entry at all
            w.AddDirectory("Lost/Child/");           // its parent is missing
        });
    Qe::ZipReader reader(FromBytes(bytes));
    ASSERT_TRUE(reader.IsValid());

    EXPECT_TRUE(reader.FileExists("Menus/Main.xml"));
    EXPECT_TRUE(reader.FileExists("Menus/Sub/Deep.xml"));
    EXPECT_FALSE(reader.FileExists("Late/early.xml"));
    EXPECT_FALSE(reader.FileExists("Orphan/x.xml"));
    EXPECT_EQ(BytesOf(reader.OpenFile(0)), "0");
    EXPECT_EQ(BytesOf(reader.OpenFile(3)), "3");
    EXPECT_FALSE(reader.DirExists("Lost"));
    EXPECT_FALSE(reader.DirExists("Lost/Child"));
    EXPECT_TRUE(reader.DirExists("Late"));

    EXPECT_TRUE(log.Contains("E: Cannot add file to zip; directory not found\n"));
    EXPECT_TRUE(log.Contains("E: Cannot add directory to zip; parent directory not found\n"));
    EXPECT_TRUE(log.Contains("File:"));
}

TEST(ZipReader, FolderLookupsFollowThePathComponents)
{
    const std::string bytes = Write(
        [](Qe::ZipWriter& w)
        {
            w.AddDirectory("Menus/");
            w.AddDirectory("Menus/Sub/");
            w.AddFile("Menus/Main.xml", Data("main"), 0);
            w.AddFile("top.txt", Data("top"), 0);
        });
    Qe::ZipReader reader(FromBytes(bytes));
    const Qe::ZipReader::Directory* root = reader.GetDirectory("");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(reader.GetDirectory("./"), root);
    EXPECT_EQ(reader.GetDirectory("."), root);
    EXPECT_EQ(reader.GetDirectory("./Menus"), root); // "." ends the walk
    const Qe::ZipReader::Directory* menus = reader.GetDirectory("Menus");
    ASSERT_NE(menus, nullptr);
    EXPECT_EQ(reader.GetDirectory("Menus/"), menus);
    EXPECT_NE(reader.GetDirectory("Menus/Sub"), nullptr);
    EXPECT_EQ(reader.GetDirectory("Menus/Nope"), nullptr);
    EXPECT_EQ(reader.GetDirectory("/Menus"), nullptr);
    EXPECT_EQ(menus->m_files.count("Main.xml"), 1u);
    EXPECT_EQ(menus->m_subdirectories.count("Sub"), 1u);
    EXPECT_EQ(root->m_files.count("top.txt"), 1u);

    EXPECT_FALSE(reader.DirExists("Menus/Main.xml"));
    EXPECT_FALSE(reader.OpenFile("Menus").Valid());
    EXPECT_FALSE(reader.OpenFile("Menus/").Valid());
    EXPECT_FALSE(reader.FileExists("Menus"));
    EXPECT_FALSE(reader.FileExists("menus/main.xml")); // names are case-sensitive
    EXPECT_FALSE(reader.OpenFile(static_cast<const char*>(nullptr)).Valid());
}

TEST(ZipReader, LaterNamesTakeOverAndRepeatedFoldersStartEmpty)
{
    const std::string bytes = Write(
        [](Qe::ZipWriter& w)
        {
            w.AddFile("dup.txt", Data("first"), 0);
            w.AddFile("dup.txt", Data("second"), 8);
            w.AddDirectory("A/");
            w.AddFile("A/x", Data("x"), 0);
            w.AddDirectory("A/");
            w.AddFile("A/y", Data("y"), 0);
        });
    Qe::ZipReader reader(FromBytes(bytes));
    EXPECT_EQ(BytesOf(reader.OpenFile("dup.txt")), "second");
    EXPECT_EQ(BytesOf(reader.OpenFile(0)), "first");
    EXPECT_EQ(BytesOf(reader.OpenFile(1)), "second");
    EXPECT_FALSE(reader.FileExists("A/x"));
    EXPECT_TRUE(reader.FileExists("A/y"));
    EXPECT_EQ(BytesOf(reader.OpenFile(2)), "x");
}

TEST(ZipReader, WrongPasswordHidesNamesAndSpoilsData)
{
    const std::string text = TextLike(5000);
    const std::string bytes = Write(
        [&](Qe::ZipWriter& w)
        {
            w.AddFile("stored.txt", Data(text), 0, true);
            w.AddFile("deflated.txt", Data(text), 8, true);
            w.AddFile("lz4.txt", Data(text), 30, true);
        },
        "RightPassword");

    {
        Qe::ZipReader right(FromBytes(bytes), "RightPassword");
        EXPECT_EQ(BytesOf(right.OpenFile("lz4.txt")), text);
    }

    VeTest::LogCapture log;
    Qe::ZipReader wrong(FromBytes(bytes), "WrongPassword");
    EXPECT_TRUE(wrong.IsValid());
    EXPECT_FALSE(wrong.FileExists("stored.txt"));
    EXPECT_FALSE(wrong.FileExists("deflated.txt"));
    Qe::FileHandle stored = wrong.OpenFile(0);
    ASSERT_TRUE(stored.Valid());
    EXPECT_EQ(stored.GetSize(), text.size());
    EXPECT_NE(BytesOf(stored), text);
    EXPECT_FALSE(wrong.OpenFile(1).Valid());
    EXPECT_FALSE(wrong.OpenFile(2).Valid());
    EXPECT_EQ(log.Formats()[1], std::string("Error decompressing %s"));
}

TEST(ZipReader, ArchivesThatAreNotQuiteZipFilesAreInvalid)
{
    const std::string good = Write([](Qe::ZipWriter& w) { w.AddFile("a", Data("a"), 0); });
    {
        // The end record must be the last 22 bytes: a comment pushes it away.
        std::string commented = good;
        Write16(commented, commented.size() - 2, 7);
        commented += "comment";
        VeTest::LogCapture log;
        EXPECT_FALSE(Qe::ZipReader(FromBytes(commented, "c.zip")).IsValid());
        EXPECT_TRUE(log.Contains("E: Zip file c.zip missing end of central directory sign.\n"));
    }
    {
        VeTest::LogCapture log;
        EXPECT_FALSE(Qe::ZipReader(FromBytes("")).IsValid());
        EXPECT_FALSE(Qe::ZipReader(FromBytes("PK")).IsValid());
        EXPECT_FALSE(Qe::ZipReader(Qe::FileHandle()).IsValid());
        EXPECT_FALSE(Qe::ZipReader(FromBytes("not a zip file at all, no")).IsValid());
        EXPECT_EQ(log.Text(), "");
    }
    {
        VeTest::LogCapture log;
        Qe::ZipReader reader(FromBytes(good, "g.zip"));
        EXPECT_FALSE(reader.OpenFile(1).Valid());
        EXPECT_FALSE(reader.OpenFile(-1).Valid());
        EXPECT_TRUE(log.Contains("E: Zip file g.zip has no ID 1 to open.\n"));
        EXPECT_TRUE(log.Contains("E: Zip file g.zip has no ID -1 to open.\n"));
    }
}

TEST(ZipReader, EmptyLz4EntryOpensWithoutReadingAndUnknownMethodsAreRefused)
{
    std::string bytes = Write(
        [](Qe::ZipWriter& w)
        {
            w.AddFile("empty", Data(""), 30);
            w.AddFile("odd", Data("abc"), 0);
        });
    // Make the second entry claim method 12.
    Write16(bytes, 5 + 50 + 8, 12);
    VeTest::LogCapture log;
    Qe::ZipReader reader(FromBytes(bytes));
    Qe::FileHandle empty = reader.OpenFile("empty");
    ASSERT_TRUE(empty.Valid());
    EXPECT_EQ(empty.GetSize(), 0u);
    EXPECT_FALSE(reader.OpenFile("odd").Valid());
    EXPECT_TRUE(log.Contains("E: file has unsupported compression method. odd\n"));
}

TEST(ZipReader, Latin1NamesAreFoundUnderTheirOwnSpelling)
{
    const std::string name = "Men\xFC/\xE9t\xE9 \xB6\xA7.txt";
    const std::string bytes = Write(
        [&](Qe::ZipWriter& w)
        {
            w.AddDirectory("Men\xFC/");
            w.AddFile(name, Data("accents"), 8);
        });
    Qe::ZipReader reader(FromBytes(bytes));
    EXPECT_TRUE(reader.DirExists("Men\xFC"));
    EXPECT_TRUE(reader.FileExists(name));
    EXPECT_EQ(BytesOf(reader.OpenFile(name.c_str())), "accents");
    EXPECT_EQ(reader.GetDirectory("Men\xFC")->m_files.begin()->first, "\xE9t\xE9 \xB6\xA7.txt");
}

TEST(ZipReader, ReadsFromDiskAndServesManyThreadsAtOnce)
{
    VeTest::TempDir dir;
    const std::filesystem::path path = dir / "threads.zip";
    std::vector<std::string> contents;
    for (int i = 0; i < 24; ++i)
        contents.push_back(TextLike(3000 + 977 * i) + std::to_string(i));
    {
        Qe::ZipWriter writer(
            Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_WRITE), path));
        writer.AddDirectory("d/", true);
        for (int i = 0; i < 24; ++i)
            writer.AddFile(std::string("d/") + std::to_string(i), Data(contents[i]),
                           i % 3 == 0   ? 0
                           : i % 3 == 1 ? 8
                                        : 30,
                           i % 2 == 0);
    }
    Qe::ZipReader reader(
        Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path), "");
    ASSERT_TRUE(reader.IsValid());
    EXPECT_EQ(reader.GetFilePath(), path);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]()
            {
                for (int round = 0; round < 20; ++round)
                {
                    const int i = (t * 7 + round * 5) % 24;
                    if (BytesOf(reader.OpenFile(std::string("d/") + std::to_string(i))) !=
                        contents[i])
                        ++mismatches;
                }
            });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Folder records whose central size fields hold 0 (not the ZIP64 marker) still
// carry all three ZIP64 values; the offset is the third of them.
TEST(ZipReader, FolderRecordsWithZeroSizeFieldsAreRead)
{
    std::string bytes = Write(
        [](Qe::ZipWriter& w)
        {
            w.AddFile("a.txt", Data("hello"), 8);
            w.AddDirectory("dir/");
            w.AddFile("dir/b.txt", Data("world"), 0);
        });
    size_t central = Read64(bytes, bytes.size() - 98 + 48);
    for (int i = 0; i < 3; ++i)
    {
        const uint16_t n = Read16(bytes, central + 28);
        if (bytes[central + 46 + n - 1] == '/')
        {
            Write32(bytes, central + 20, 0);
            Write32(bytes, central + 24, 0);
        }
        central += 46 + n + 28;
    }
    Qe::ZipReader reader(FromBytes(bytes));
    ASSERT_TRUE(reader.IsValid());
    EXPECT_TRUE(reader.DirExists("dir"));
    EXPECT_EQ(BytesOf(reader.OpenFile("dir/b.txt")), "world");
}
