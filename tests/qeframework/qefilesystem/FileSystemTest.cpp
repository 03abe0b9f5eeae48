#include "qeframework/qefilesystem/FileSystem.h"
#include "FileSystemTestUtil.h"
#include "support/LogCapture.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

using namespace FsTest;
using Qe::FileSystem;
namespace L = Qe::Location;

TEST(FileSystem, RootsFollowTheDesktopFolders)
{
    ScopedHome home;
    const fs::path h = home.Path();
    EXPECT_EQ(FileSystem::GetLocationRoot(L::RoamingAppData), h / "config");
    EXPECT_EQ(FileSystem::GetLocationRoot(L::ProgramData), h / "data");
    EXPECT_EQ(FileSystem::GetLocationRoot(L::LocalAppData), h / "state");
    EXPECT_EQ(FileSystem::GetLocationRoot(L::User), h);
    EXPECT_EQ(FileSystem::GetLocationRoot(L::Temp), h / "temp");
    EXPECT_EQ(FileSystem::GetLocationRoot(L::ProgramFiles), "/opt");
    EXPECT_EQ(FileSystem::GetLocationRoot(L::Documents), h / "Documents");
    EXPECT_EQ(FileSystem::GetLocationRoot(L::UserMusic), h / "Music");
    EXPECT_TRUE(FileSystem::GetLocationRoot(L::Resources).empty());
    EXPECT_TRUE(FileSystem::GetLocationRoot(L::WorkingDir).empty());

    // The user's own names for the media folders.
    WriteFile(h / "config" / "user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                               "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
                                               "XDG_VIDEOS_DIR=\"/srv/videos\"\n");
    EXPECT_EQ(FileSystem::GetLocationRoot(L::UserPictures), h / "Bilder");
    EXPECT_EQ(FileSystem::GetLocationRoot(L::UserVideos), "/srv/videos");

    {
        ScopedEnv temp("TEMP", nullptr);
        ScopedEnv tmpdir("TMPDIR", "/var/tmp");
        EXPECT_EQ(FileSystem::GetLocationRoot(L::Temp), "/var/tmp");
        ScopedEnv none("TMPDIR", nullptr);
        EXPECT_EQ(FileSystem::GetLocationRoot(L::Temp), "/tmp");
    }

    fs::create_directories(h / "a" / "b" / "c");
    ScopedCwd cwd(h / "a" / "b" / "c");
    EXPECT_EQ(FileSystem::GetLocationRoot(L::InstallationDir), h / "a/");
    EXPECT_EQ(FileSystem::GetAbsolutePath("x.txt", L::InstallationDir), h / "a" / "Veltrin/x.txt");
}

TEST(FileSystem, GetAbsolutePath)
{
    ScopedHome home;
    // Absolute paths stay as they are whatever the root.
    EXPECT_EQ(FileSystem::GetAbsolutePath("/data/x.tif", L::RoamingAppData), "/data/x.tif");
    EXPECT_EQ(FileSystem::GetAbsolutePath("/data/x.tif", L::Resources), "/data/x.tif");
    // Rooted: under the product folder, existing or not.
    EXPECT_EQ(FileSystem::GetAbsolutePath("sub/x.tif", L::ProgramData),
              home.Path() / "data" / "Veltrin" / "sub" / "x.tif");
    // WorkingDir: absolute when it exists, else empty.
    WriteFile(home.Path() / "w" / "here.txt", "x");
    ScopedCwd cwd(home.Path() / "w");
    EXPECT_EQ(FileSystem::GetAbsolutePath("here.txt", L::WorkingDir), home.Path() / "w/here.txt");
    EXPECT_TRUE(FileSystem::GetAbsolutePath("gone.txt", L::WorkingDir).empty());
    EXPECT_TRUE(FileSystem::GetAbsolutePath("gone-everywhere.txt", L::Resources).empty());
}

TEST(FileSystem, OpenFileUnderARootMakesItsFolders)
{
    ScopedHome home;
    const fs::path product = home.Path() / "state" / "Veltrin";
    {
        Qe::FileHandle out =
            FileSystem::OpenFile("logs/day/run.txt", Qe::IFile::FILE_WRITE, L::LocalAppData);
        ASSERT_TRUE(out.Valid());
        EXPECT_EQ(out.GetPath(), product / "logs/day/run.txt");
        out.WriteString("hello");
    }
    EXPECT_EQ(ReadFile(product / "logs/day/run.txt"), "hello");
    Qe::FileHandle in = FileSystem::OpenFile(std::string("logs/day/run.txt"), Qe::IFile::FILE_READ,
                                             L::LocalAppData);
    EXPECT_EQ(ReadAll(in), "hello");

    // A name without an extension is a folder: reading leaves it made...
    Qe::FileHandle folder = FileSystem::OpenFile("cache", Qe::IFile::FILE_READ, L::ProgramData);
    EXPECT_FALSE(folder.Valid());
    EXPECT_TRUE(fs::is_directory(home.Path() / "data" / "Veltrin" / "cache"));
    // ...and writing one creates the file, then cannot make the folder over it.
    EXPECT_THROW(FileSystem::OpenFile("notes", Qe::IFile::FILE_WRITE, L::ProgramData),
                 fs::filesystem_error);
    EXPECT_TRUE(fs::is_regular_file(home.Path() / "data" / "Veltrin" / "notes"));

    // A parent folder that cannot be made throws.
    WriteFile(product / "plain.txt", "x");
    EXPECT_THROW(
        FileSystem::OpenFile("plain.txt/inner.txt", Qe::IFile::FILE_WRITE, L::LocalAppData),
        fs::filesystem_error);
}

TEST(FileSystem, OpenFileInTheWorkingFolder)
{
    ScopedHome home;
    ScopedCwd cwd(home.Path());
    {
        Qe::FileHandle out =
            FileSystem::OpenFile("plain.bin", Qe::IFile::FILE_WRITE, L::WorkingDir);
        ASSERT_TRUE(out.Valid());
        EXPECT_EQ(out.GetPath(), "plain.bin");
        out.WriteInt(7);
    }
    EXPECT_EQ(fs::file_size(home.Path() / "plain.bin"), 4u);
    // A failed open still holds a file object, which is not valid.
    Qe::FileHandle missing = FileSystem::OpenFile("none.bin", Qe::IFile::FILE_READ, L::WorkingDir);
    EXPECT_NE(missing.GetFile(), nullptr);
    EXPECT_FALSE(missing.Valid());
    EXPECT_FALSE(fs::exists(home.Path() / "none.bin"));
}

TEST(FileSystem, ResourcesComeFromArchivesFirstThenSearchPaths)
{
    VeTest::TempDir dir;
    auto first = MakeArchive(dir / "first.zip", {"res1/"},
                             {{"res1/both.txt", "first archive"}, {"res1/a.txt", "only a"}});
    auto second = MakeArchive(dir / "second.zip", {"res1/"},
                              {{"res1/both.txt", "second archive"}, {"res1/b.txt", "only b"}});
    ASSERT_TRUE(first->IsValid());
    FileSystem::AddArchive(first);
    FileSystem::AddArchive(second);
    WriteFile(dir / "disk1" / "res1" / "both.txt", "disk");
    WriteFile(dir / "disk1" / "res1" / "c.txt", "disk c");
    WriteFile(dir / "disk2" / "res1" / "c.txt", "disk2 c");
    WriteFile(dir / "disk2" / "res1" / "d.txt", "disk2 d");
    FileSystem::AddResourcesSearchPath(dir / "disk1");
    FileSystem::AddResourcesSearchPath(dir / "disk2");

    EXPECT_EQ(ReadAll(FileSystem::OpenFile("res1/both.txt")), "first archive");
    EXPECT_EQ(ReadAll(FileSystem::OpenFile("res1/b.txt")), "only b");
    EXPECT_EQ(ReadAll(FileSystem::OpenFile("res1/c.txt")), "disk c");
    Qe::FileHandle d = FileSystem::OpenFile("res1/d.txt");
    EXPECT_EQ(ReadAll(d), "disk2 d");
    EXPECT_EQ(d.GetPath(), dir / "disk2" / "res1" / "d.txt");
    Qe::FileHandle none = FileSystem::OpenFile("res1/e.txt");
    EXPECT_EQ(none.GetFile(), nullptr);
    EXPECT_TRUE(none.GetPath().empty());

    EXPECT_TRUE(FileSystem::IsFile("res1/a.txt"));
    EXPECT_TRUE(FileSystem::IsFile("res1/d.txt"));
    EXPECT_FALSE(FileSystem::IsFile("res1"));
    EXPECT_TRUE(FileSystem::IsDirectory("res1"));
    EXPECT_FALSE(FileSystem::IsDirectory("res1/a.txt"));
    EXPECT_TRUE(FileSystem::IsNonEmptyFile("res1/a.txt")); // inside an archive only
    EXPECT_TRUE(FileSystem::IsNonEmptyFile("res1/d.txt"));
    EXPECT_TRUE(FileSystem::IsLocal("res1/d.txt"));
    EXPECT_EQ(FileSystem::GetAbsolutePath("res1/a.txt", L::Resources), "res1/a.txt");
    EXPECT_EQ(FileSystem::GetAbsolutePath("res1/d.txt", L::Resources),
              dir / "disk2" / "res1" / "d.txt");

    // Listing a folder held by an archive gives that archive's files only.
    std::vector<std::string> list;
    EXPECT_TRUE(FileSystem::GetFileList("res1/*.txt", list));
    EXPECT_EQ(list, (std::vector<std::string>{"a.txt", "both.txt"}));

    // Times of archive entries are the archive's own.
    std::time_t t1 = 0, t2 = 0, t3 = 0;
    FileSystem::GetTimes("res1/a.txt", t1, t2, t3);
    const std::time_t archiveTime = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(fs::last_write_time(dir / "first.zip"))));
    EXPECT_EQ(t1, archiveTime);
    EXPECT_EQ(t3, archiveTime);

    // Nothing is deleted or renamed in the resources.
    FileSystem::Delete("res1/c.txt", L::Resources);
    EXPECT_TRUE(fs::exists(dir / "disk1" / "res1" / "c.txt"));
    EXPECT_FALSE(FileSystem::Rename("res1/c.txt", "res1/z.txt", L::Resources));

    // A search path's folder is listed when no archive holds it.
    WriteFile(dir / "disk2" / "only2" / "x.png", "png");
    WriteFile(dir / "disk2" / "only2" / "y.txt", "txt");
    list.clear();
    EXPECT_TRUE(FileSystem::GetFileList("only2/*.png", list));
    EXPECT_EQ(list, std::vector<std::string>{"x.png"});
    EXPECT_FALSE(FileSystem::GetFileList("nowhere-at-all/*", list));
}

TEST(FileSystem, OpenFileAutoTriesResourcesWorkingFolderThenLocalAppData)
{
    ScopedHome home;
    ScopedCwd cwd(home.Path());
    WriteFile(home.Path() / "local.txt", "here");
    EXPECT_EQ(ReadAll(FileSystem::OpenFileAuto("local.txt")), "here");

    Qe::FileHandle none = FileSystem::OpenFileAuto("absent-name.txt");
    EXPECT_FALSE(none.Valid());
    EXPECT_EQ(none.GetPath(), home.Path() / "state" / "Veltrin" / "absent-name.txt");
    EXPECT_TRUE(fs::is_directory(home.Path() / "state" / "Veltrin"));
}

TEST(FileSystem, PredicatesOnDiskRoots)
{
    ScopedHome home;
    const fs::path product = home.Path() / "data" / "Veltrin";
    WriteFile(product / "full.txt", "x");
    WriteFile(product / "empty.txt", "");
    fs::create_directories(product / "folder");

    EXPECT_TRUE(FileSystem::IsFile("full.txt", L::ProgramData));
    EXPECT_FALSE(FileSystem::IsFile("folder", L::ProgramData));
    EXPECT_TRUE(FileSystem::IsDirectory("folder", L::ProgramData));
    EXPECT_TRUE(FileSystem::IsNonEmptyFile("full.txt", L::ProgramData));
    EXPECT_FALSE(FileSystem::IsNonEmptyFile("empty.txt", L::ProgramData));
    EXPECT_FALSE(FileSystem::IsNonEmptyFile("missing.txt", L::ProgramData));
    EXPECT_TRUE(FileSystem::IsLocal("full.txt", L::ProgramData));
    EXPECT_FALSE(FileSystem::IsLocal("missing.txt", L::ProgramData));

    EXPECT_TRUE(FileSystem::IsFile(product / "full.txt", L::WorkingDir));
    EXPECT_FALSE(FileSystem::IsFile(product / "missing", L::WorkingDir));
    EXPECT_TRUE(FileSystem::IsDirectory(product, L::WorkingDir));
}

TEST(FileSystem, MkDirDeleteAndRename)
{
    ScopedHome home;
    ScopedCwd cwd(home.Path());
    EXPECT_THROW(FileSystem::MkDir("x/y"), fs::filesystem_error);
    EXPECT_TRUE(FileSystem::MkDir("x"));
    EXPECT_TRUE(FileSystem::MkDir("x/y"));
    EXPECT_FALSE(FileSystem::MkDir("x/y"));
    EXPECT_TRUE(fs::is_directory(home.Path() / "x" / "y"));

    WriteFile(home.Path() / "x" / "y" / "f.txt", "f");
    EXPECT_TRUE(FileSystem::Rename("x/y/f.txt", "x/g.txt", L::WorkingDir));
    EXPECT_TRUE(fs::exists(home.Path() / "x" / "g.txt"));
    EXPECT_FALSE(FileSystem::Rename("x/y/f.txt", "x/h.txt", L::WorkingDir));
    FileSystem::Delete("x/g.txt", L::WorkingDir);
    EXPECT_FALSE(fs::exists(home.Path() / "x" / "g.txt"));
    FileSystem::Delete("x", L::WorkingDir); // a folder goes with its content
    EXPECT_FALSE(fs::exists(home.Path() / "x"));

    const fs::path product = home.Path() / "data" / "Veltrin";
    WriteFile(product / "old" / "inner.txt", "i");
    EXPECT_TRUE(FileSystem::Rename("old", "new", L::ProgramData));
    EXPECT_TRUE(fs::exists(product / "new" / "inner.txt"));
    EXPECT_FALSE(FileSystem::Rename("old", "newer", L::ProgramData));
    // Renaming onto a path whose folder is missing fails with false, not an exception.
    EXPECT_FALSE(FileSystem::Rename("new", "no/such/place", L::ProgramData));
    FileSystem::Delete("new", L::ProgramData);
    EXPECT_FALSE(fs::exists(product / "new"));
    FileSystem::Delete("never-there", L::ProgramData);
}

TEST(FileSystem, CopiesFilesAndFolders)
{
    ScopedHome home;
    ScopedCwd cwd(home.Path());
    WriteFile(home.Path() / "src" / "a.txt", "A");
    WriteFile(home.Path() / "src" / "sub" / "b.bin", std::string("B\0B", 3));

    FileSystem::Copy("src/a.txt", L::WorkingDir, "copy.txt");
    EXPECT_EQ(ReadFile(home.Path() / "copy.txt"), "A");

    FileSystem::Copy("src", L::WorkingDir, "dst");
    EXPECT_EQ(ReadFile(home.Path() / "dst" / "a.txt"), "A");
    EXPECT_EQ(ReadFile(home.Path() / "dst" / "sub" / "b.bin"), std::string("B\0B", 3));

    // Into a rooted location.
    FileSystem::Copy("src/a.txt", L::WorkingDir, "copied/a.txt", L::ProgramData);
    EXPECT_EQ(ReadFile(home.Path() / "data" / "Veltrin" / "copied" / "a.txt"), "A");

    // Nothing when the source is nowhere.
    FileSystem::Copy("missing.txt", L::WorkingDir, "out.txt");
    EXPECT_FALSE(fs::exists(home.Path() / "out.txt"));
}

TEST(FileSystem, ListsDiskFoldersByWildcard)
{
    VeTest::TempDir dir;
    for (const char* name : {"one.tif", "two.tif", "three.png", "four.tif.bak"})
    {
        WriteFile(dir / name, name);
    }
    fs::create_directories(dir / "sub.tif");
    std::vector<std::string> list = {"kept"};
    EXPECT_TRUE(FileSystem::GetFileList((dir / "*.tif").string(), list));
    std::sort(list.begin() + 1, list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "one.tif", "sub.tif", "two.tif"}));

    // The last component is the wildcard, so a folder path lists its own entry.
    list.clear();
    EXPECT_TRUE(FileSystem::GetFileList(dir.Path().string(), list));
    EXPECT_EQ(list, std::vector<std::string>{dir.Path().filename().string()});

    // A file still open for writing is left out until it is closed.
    list.clear();
    {
        Qe::CFile writing(dir / "five.tif", Qe::IFile::FILE_WRITE);
        ASSERT_TRUE(writing.Valid());
        EXPECT_TRUE(FileSystem::IsBeingWritten(dir / "five.tif"));
        EXPECT_TRUE(FileSystem::GetFileList((dir / "f*.tif").string(), list));
        EXPECT_TRUE(list.empty());
    }
    EXPECT_FALSE(FileSystem::IsBeingWritten(dir / "five.tif"));
    EXPECT_TRUE(FileSystem::IsBeingWritten(dir / "never.tif"));
    EXPECT_TRUE(FileSystem::GetFileList((dir / "f*.tif").string(), list));
    EXPECT_EQ(list, std::vector<std::string>{"five.tif"});
}

TEST(FileSystem, SortsByCreationTimeOldestFirst)
{
    VeTest::TempDir dir;
    for (const char* name : {"c.raw", "a.raw", "b.raw"})
    {
        WriteFile(dir / name, "x");
        // Creation times of some file systems tick coarsely.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::vector<std::string> list = {"not-a-file"};
    ASSERT_TRUE(FileSystem::GetFileList((dir / "*.raw").string(), list, true));
    EXPECT_EQ(list, (std::vector<std::string>{"c.raw", "a.raw", "b.raw", "not-a-file"}));
}

TEST(FileSystem, GetTimesOfDiskFiles)
{
    VeTest::TempDir dir;
    WriteFile(dir / "t.txt", "x");
    const auto when = std::chrono::file_clock::from_sys(
        std::chrono::sys_seconds(std::chrono::seconds(1600000000)));
    fs::last_write_time(dir / "t.txt", when);
    std::time_t t1 = 0, t2 = 0, t3 = 0;
    FileSystem::GetTimes(dir / "t.txt", t1, t2, t3);
    EXPECT_EQ(t1, 1600000000);
    EXPECT_EQ(t2, 1600000000);
    EXPECT_EQ(t3, 1600000000);
    t1 = t2 = t3 = 5;
    FileSystem::GetTimes(dir / "missing.txt", t1, t2, t3);
    EXPECT_EQ(t1, 5);
}

TEST(FileSystem, DateTimeStrings)
{
    // "YYYY-MM-DD_hh-mm-ss"
    const std::string form = "dddd-dd-dd_dd-dd-dd";
    const auto hasForm = [&](const std::string& text)
    {
        if (text.size() != form.size())
        {
            return false;
        }
        for (size_t i = 0; i < form.size(); ++i)
        {
            if (form[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i]))
                               : text[i] != form[i])
            {
                return false;
            }
        }
        return true;
    };
    for (bool utc : {false, true})
    {
        std::string ours, expected;
        // Retried when the second turns between the two readings.
        for (int attempt = 0; attempt < 3 && (attempt == 0 || ours != expected); ++attempt)
        {
            const std::time_t now = std::time(nullptr);
            std::tm parts{};
            utc ? gmtime_r(&now, &parts) : localtime_r(&now, &parts);
            char text[32];
            std::strftime(text, sizeof(text), "%Y-%m-%d_%H-%M-%S", &parts);
            expected = text;
            ours = utc ? FileSystem::GenDateTimeSecStrGMT() : FileSystem::GenDateTimeSecStr();
        }
        EXPECT_TRUE(hasForm(ours)) << ours;
        EXPECT_EQ(ours, expected);
    }
}

TEST(FileSystem, PathStrings)
{
    EXPECT_EQ(FileSystem::GetNativePathString("/a/b/c.txt"), "/a/b/c.txt");
    EXPECT_EQ(FileSystem::GetNativeParentPathString("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(FileSystem::GetNativeParentPathString("c.txt"), "/");
    EXPECT_EQ(FileSystem::GetPathFromBytes("dir/caf\xC3\xA9.txt"), fs::path("dir/caf\xC3\xA9.txt"));
    EXPECT_EQ(FileSystem::GetPathFromBytes("\xF0\x9F\x98\x80"), fs::path("\xF0\x9F\x98\x80"));
    EXPECT_THROW(FileSystem::GetPathFromBytes("bad\x80"), std::range_error);
}

TEST(FileSystem, GrantsEveryoneReadAndWrite)
{
    VeTest::TempDir dir;
    WriteFile(dir / "shared.txt", "x");
    fs::permissions(dir / "shared.txt", fs::perms::owner_read | fs::perms::owner_write);
    FileSystem::GrantAllUsersFilePermission(dir / "shared.txt");
    const fs::perms p = fs::status(dir / "shared.txt").permissions();
    EXPECT_NE(p & fs::perms::others_write, fs::perms::none);
    EXPECT_NE(p & fs::perms::group_read, fs::perms::none);
    FileSystem::GrantAllUsersFilePermission(dir / "missing.txt"); // ignored
}

TEST(FileSystem, DumpsTheSystemFolders)
{
    ScopedHome home;
    VeTest::LogCapture log;
    FileSystem::DumpSystemPaths();
    const std::string text = log.Text();
    EXPECT_NE(text.find(std::string(74, '-')), std::string::npos);
    EXPECT_NE(text.find("RoamingAppData: " + (home.Path() / "config").string()), std::string::npos);
    EXPECT_NE(text.find("Temp: " + (home.Path() / "temp").string()), std::string::npos);
    EXPECT_NE(text.find("ProgramFiles: /opt"), std::string::npos);
}
