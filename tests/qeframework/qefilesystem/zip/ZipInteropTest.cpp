#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/zip/ZipReader.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"
#include "support/ProjectPaths.h"

#include "ZipTestUtil.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>

using namespace ZipTest;
namespace fs = std::filesystem;

// Archives cross to and from Python's zipfile, which knows nothing of this code.

namespace
{
void WriteDiskFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs the Python side with a time limit; true when it exits with 0.
bool RunPython(const std::string& arguments)
{
    const std::string script = std::string(VE_TEST_SOURCE_DIR) + "/zip_interop.py";
    const std::string command =
        std::string("timeout 120 /usr/bin/python3 '") + script + "' " + arguments + " 1>&2";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string Quote(const fs::path& path)
{
    return std::string("'") + path.string() + "'";
}

struct Item
{
    std::string name; // folders end in '/'
    std::string content;
    int method;
};

const std::vector<Item>& Items()
{
    static const std::vector<Item> items = {
        {"readme.txt", "plain text\n", 0},
        {"Menus/", "", 0},
        {"Menus/Main.xml", TextLike(70000), 8},
        {"Menus/empty.xml", "", 8},
        {"Menus/Sub/", "", 0},
        {"Menus/Sub/noise.bin", Noise(33000), 8},
        {"Menus/Sub/stored.bin", Noise(1000, 7), 0},
        {"Menus/Sub/empty.bin", "", 0},
        {"big.txt", TextLike(600000), 8},
    };
    return items;
}
} // namespace

TEST(ZipInterop, ArchivesWeWriteOpenInPythonWithIdenticalBytes)
{
    VeTest::TempDir dir;
    const fs::path archivePath = dir / "ours.zip";
    std::ofstream manifest(dir / "manifest.txt", std::ios::binary);
    {
        Qe::ZipWriter writer(Qe::FileHandle(
            std::make_unique<Qe::CFile>(archivePath, Qe::IFile::FILE_WRITE), archivePath));
        int n = 0;
        for (const Item& item : Items())
        {
            if (item.name.back() == '/')
            {
                writer.AddDirectory(item.name.c_str());
                manifest << item.name << "\t\n";
                continue;
            }
            const fs::path expected = dir / (std::string("expected") + std::to_string(n++));
            WriteDiskFile(expected, item.content);
            writer.AddFile(item.name, Data(item.content), item.method);
            manifest << item.name << "\t" << expected.string() << "\n";
        }
        // Latin-1 in our names, code page 437 in the archive, as zipfile reads it.
        const fs::path expected = dir / "expected-cafe";
        WriteDiskFile(expected, "caf\xE9");
        writer.AddFile("caf\xE9.txt", Data("caf\xE9"), 8);
        manifest << "caf\xC3\xA9.txt\t" << expected.string() << "\n";
    }
    manifest.close();
    EXPECT_TRUE(
        RunPython(std::string("check ") + Quote(archivePath) + " " + Quote(dir / "manifest.txt")));
}

TEST(ZipInterop, ArchivesPythonWritesOpenHere)
{
    for (const char* mode : {"seekable", "stream"})
    {
        for (bool zip64 : {false, true})
        {
            VeTest::TempDir dir;
            const fs::path archivePath = dir / "theirs.zip";
            std::ofstream manifest(dir / "manifest.txt", std::ios::binary);
            int n = 0;
            for (const Item& item : Items())
            {
                const fs::path source = dir / (std::string("source") + std::to_string(n++));
                WriteDiskFile(source, item.content);
                const std::string method =
                    std::string(item.method == 8 ? "deflated" : "stored") + (zip64 ? "64" : "");
                manifest << item.name << "\t" << method << "\t" << source.string() << "\n";
            }
            manifest << "Orphan/child.txt\tdeflated\t" << (dir / "source0").string() << "\n";
            manifest.close();
            ASSERT_TRUE(RunPython(std::string("write ") + Quote(archivePath) + " " +
                                  Quote(dir / "manifest.txt") + " " + mode));

            VeTest::LogCapture log;
            Qe::ZipReader reader(Qe::FileHandle(
                std::make_unique<Qe::CFile>(archivePath, Qe::IFile::FILE_READ), archivePath));
            ASSERT_TRUE(reader.IsValid()) << mode << " " << zip64;
            int index = 0;
            for (const Item& item : Items())
            {
                if (item.name.back() == '/')
                {
                    EXPECT_TRUE(reader.DirExists(item.name)) << item.name;
                    continue;
                }
                EXPECT_EQ(BytesOf(reader.OpenFile(item.name.c_str())), item.content)
                    << item.name << " " << mode << " " << zip64;
                EXPECT_EQ(BytesOf(reader.OpenFile(index++)), item.content);
            }
            // Without a folder entry before it, a file is reachable by index only.
            EXPECT_FALSE(reader.FileExists("Orphan/child.txt"));
            EXPECT_EQ(BytesOf(reader.OpenFile(index)), Items()[0].content);
            EXPECT_TRUE(log.Contains("E: Cannot add file to zip; directory not found\n"));
            EXPECT_FALSE(log.Contains("Error"));
        }
    }
}
