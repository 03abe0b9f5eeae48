#include "resources/ResourceArchive.h"
#include "support/ProjectPaths.h"

#include "qeframework/qefilesystem/FileSystem.h"
#include "qeframework/qefilesystem/file/CFile.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"
#include "support/LogCapture.h"
#include "support/MessageBoxScript.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace
{
std::string Read(Qe::FileHandle handle)
{
    if (!handle.Valid())
        return "<invalid>";
    std::string bytes(handle.GetSize(), '\0');
    handle.Seek(0);
    handle.Read(bytes.data(), bytes.size());
    return bytes;
}

void WriteArchive(const fs::path& path, const std::string& password, const std::string& name,
                  const std::string& content)
{
    Qe::ZipWriter writer(
        Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_WRITE), path),
        password.c_str());
    writer.AddDirectory("shaders/", true);
    writer.AddFile(
        name,
        Qe::FileHandle(std::make_unique<Qe::MemoryFile>(content.data(), content.size()), name), 30,
        true);
}

// Runs the test body from a working folder of its own, restoring the old one.
class ResourceArchive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = fs::current_path();
        fs::create_directories(m_dir / "work");
        fs::current_path(m_dir / "work");
        unsetenv("VELTRIN_ARCHIVE_PASSWORD");
    }
    void TearDown() override
    {
        fs::current_path(m_previous);
        unsetenv("VELTRIN_ARCHIVE_PASSWORD");
    }

    VeTest::TempDir m_dir;
    fs::path m_previous;
};
} // namespace

TEST_F(ResourceArchive, PasswordIsTheBuildSettingUnlessTheEnvironmentOverridesIt)
{
    const std::string builtIn = Qe::GetResourceArchivePassword();
    EXPECT_EQ(builtIn.size(), 22u);
    setenv("VELTRIN_ARCHIVE_PASSWORD", "", 1);
    EXPECT_EQ(Qe::GetResourceArchivePassword(), builtIn);
    setenv("VELTRIN_ARCHIVE_PASSWORD", "SomethingElse", 1);
    EXPECT_EQ(Qe::GetResourceArchivePassword(), "SomethingElse");
}

TEST_F(ResourceArchive, TheParentOfTheWorkingFolderComesFirst)
{
    WriteArchive(m_dir / "data.qe", Qe::GetResourceArchivePassword(), "shaders/parent.vs",
                 "from the parent");
    WriteArchive(m_dir / "work/data.qe", Qe::GetResourceArchivePassword(), "shaders/work.vs",
                 "from the working folder");
    VeTest::LogCapture log;
    Qe::ZipReaderPtr reader = Qe::OpenResourceArchive();
    ASSERT_TRUE(reader && reader->IsValid());
    EXPECT_EQ(reader->GetFilePath(), "../data.qe");
    EXPECT_EQ(Read(Qe::FileSystem::OpenFile("shaders/parent.vs")), "from the parent");
    EXPECT_FALSE(log.Contains(Qe::GetResourceArchivePassword()));
}

TEST_F(ResourceArchive, TheWorkingFolderIsTriedNextWithAPasswordFromTheEnvironment)
{
    setenv("VELTRIN_ARCHIVE_PASSWORD", "RunTimePassword", 1);
    WriteArchive(m_dir / "work/data.qe", "RunTimePassword", "shaders/work.vs",
                 "from the working folder");
    Qe::ZipReaderPtr reader = Qe::OpenResourceArchive();
    ASSERT_TRUE(reader && reader->IsValid());
    EXPECT_EQ(reader->GetFilePath(), "data.qe");
    EXPECT_EQ(Read(Qe::FileSystem::OpenFile("shaders/work.vs")), "from the working folder");
}

TEST_F(ResourceArchive, AMissingArchiveIsReportedAndResourcesStillWork)
{
    VeTest::MessageBoxScript boxes;
    VeTest::LogCapture log;
    Qe::ZipReaderPtr reader = Qe::OpenResourceArchive();
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->IsValid());
    EXPECT_EQ(boxes.AssertCount(), 1u);
    EXPECT_TRUE(log.Contains("Missing data.qe. Did you run 'buildDataWithArchive.py'?"));
    EXPECT_TRUE(log.Contains("zipfile.Valid()"));

    // The invalid archive answers nothing; search paths still do.
    fs::create_directories(m_dir / "res");
    {
        std::ofstream(m_dir / "res/plain.txt") << "plain";
    }
    Qe::FileSystem::AddResourcesSearchPath(m_dir / "res");
    EXPECT_EQ(Read(Qe::FileSystem::OpenFile("plain.txt")), "plain");
}

#ifdef VE_DATA_ARCHIVE
// The archive the build packs from data/ opens with the built-in password and
// carries the build information and the list of libraries.
TEST(ResourceArchiveBuilt, HoldsBuildInfoAndLicenses)
{
    unsetenv("VELTRIN_ARCHIVE_PASSWORD");
    const fs::path path = VE_DATA_ARCHIVE;
    ASSERT_TRUE(fs::exists(path)) << path;
    Qe::ZipReader reader(
        Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path),
        Qe::GetResourceArchivePassword().c_str());
    ASSERT_TRUE(reader.IsValid());
    const std::string info = Read(reader.OpenFile("buildInfo.txt"));
    EXPECT_EQ(info.rfind("BUILD: ", 0), 0u) << info;
    EXPECT_NE(info.find("\nGIT_DESCRIBE: "), std::string::npos) << info;
    EXPECT_NE(Read(reader.OpenFile("licenses.json")).find("\"VeltrinLibs\""), std::string::npos);

    // Scrambled: the names do not appear in the file.
    std::ifstream in(path, std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(raw.find("licenses.json"), std::string::npos);
    EXPECT_EQ(raw.find("buildInfo"), std::string::npos);
}

// Every texture a shipped document or the engine's code names (a quoted file name ending in
// ".pvr") is in the archive where the texture manager looks for it, under "Textures/" as the
// application sets its folder, and is a PVR file; a missing one would leave its icon, menu
// or panel empty.
TEST(ResourceArchiveBuilt, HoldsEveryTextureTheShippedDocumentsAndTheEngineName)
{
    unsetenv("VELTRIN_ARCHIVE_PASSWORD");
    const fs::path path = VE_DATA_ARCHIVE;
    Qe::ZipReader reader(
        Qe::FileHandle(std::make_unique<Qe::CFile>(path, Qe::IFile::FILE_READ), path),
        Qe::GetResourceArchivePassword().c_str());
    ASSERT_TRUE(reader.IsValid());
    std::set<std::string> textures;
    auto collect = [&textures](const fs::path& folder, const char* extension)
    {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        {
            if (entry.path().extension() != extension)
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            for (size_t end = text.find(".pvr\""); end != std::string::npos;
                 end = text.find(".pvr\"", end + 1))
            {
                const size_t open = text.rfind('"', end);
                const std::string name =
                    open == std::string::npos ? "" : text.substr(open + 1, end + 4 - open - 1);
                // Whole names only: not a bare extension nor a pattern ("skybox_%d.pvr").
                if (name.size() > 4 && name.find_first_of("%<> ") == std::string::npos)
                    textures.insert(name);
            }
        }
    };
    collect(VE_PROJECT_DIR / "data", ".xml");
    collect(VE_PROJECT_DIR / "sources", ".cpp");
    // The tool icons, the controller's buttons, the render options, the radial menus, the
    // noise, the warning sign, the avatar's face and the citation's card.
    EXPECT_GE(textures.size(), 17u);
    EXPECT_TRUE(textures.count("transformTool.pvr") && textures.count("noise.pvr"));
    for (const std::string& name : textures)
    {
        Qe::FileHandle file = reader.OpenFile((fs::path("Textures/") / name).string());
        if (!file.Valid())
        {
            ADD_FAILURE() << name << " is not in the archive";
            continue;
        }
        const std::string bytes = Read(std::move(file));
        uint32_t version = 0;
        std::memcpy(&version, bytes.data(), std::min<size_t>(4, bytes.size()));
        EXPECT_EQ(version, 0x03525650u) << name << " is not a PVR texture";
    }
}
#endif
