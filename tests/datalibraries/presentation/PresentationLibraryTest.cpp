#include "datalibraries/presentation/PresentationLibrary.h"
#include "datalibraries/LibraryTestSupport.h"
#include "datalibraries/VolumeLibrary.h"
#include "datalibraries/presentation/PresentationWriters.h"
#include "qeframework/qefilesystem/file/MemoryFile.h"
#include "qeframework/qefilesystem/zip/ZipWriter.h"

namespace
{
using LibraryTests::MakeProject;
using LibraryTests::ReadBytes;
using LibraryTests::WriteBytes;
namespace fs = std::filesystem;

std::string EmptyPresentation(const std::string& title, uint16_t version = 5)
{
    PresentationFile file;
    file.header.formatVersion = version;
    file.header.title = title;
    return PresentationWriters::EncodePresentationFile(file);
}

Qe::FileHandle InMemory(const std::string& bytes)
{
    Qe::FileHandle file(std::make_unique<MemoryFileAppenable>(), "");
    file.Write(bytes.data(), bytes.size());
    file.Seek(0);
    return file;
}

using PresentationLibraryTest = LibraryTests::LibraryTest;

TEST_F(PresentationLibraryTest, ArchivedProjectsJoinTheGivenVolumeLibrary)
{
    const fs::path brain = MakeProject(m_sandbox.Home() / "made", "Brain");
    const fs::path archive = m_sandbox.Home() / "shelf" / "bundle.vez";
    fs::create_directories(archive.parent_path());
    {
        Qe::ZipWriter zip(
            Qe::FileSystem::OpenFile(archive, Qe::IFile::FILE_WRITE, Qe::Location::WorkingDir));
        zip.AddFile("Brain.veg",
                    Qe::FileSystem::OpenFile(brain, Qe::IFile::FILE_READ, Qe::Location::WorkingDir),
                    0);
        zip.AddFile("talk.vep", InMemory(EmptyPresentation("talk")), 8);
    }
    VolumeLibrary volumes;
    volumes.ReloadLibrary();
    PresentationLibrary library(&volumes);
    library.ReloadLibrary();
    EXPECT_EQ(library.ImportPresentation(archive.string()), "Presentation successfully added.");
    EXPECT_TRUE(library.HasFile("talk.vep"));
    // The library that Core holds knows the project at once, and its file keeps it.
    ASSERT_TRUE(volumes.HasEntry("Brain"));
    EXPECT_EQ(volumes.GetEntry("Brain").path,
              (archive.parent_path() / "bundle" / "Brain.veg").string());
    VolumeLibrary reloaded;
    reloaded.ReloadLibrary();
    EXPECT_TRUE(reloaded.HasEntry("Brain"));
}

TEST_F(PresentationLibraryTest, AWrongKeyReadsAsACorruptFileThatIsKept)
{
    WriteBytes(Root() / "presentation" / "Talk.vep", EmptyPresentation("Talk"));
    PresentationLibrary library;
    library.ReloadLibrary();
    library.SetEncryptionKey("right");
    ASSERT_TRUE(library.EncryptPresentationFile("Talk"));
    const std::string protectedBytes = ReadBytes(Root() / "presentation" / "Talk.vep");
    library.SetEncryptionKey("wrong");
    const PresentationFile read = library.GetPresentationFile("Talk");
    EXPECT_TRUE(
        m_log.Contains("Failed to open the presentation \"Talk.vep\" because its file is corrupt"));
    EXPECT_TRUE(read.projects.empty());
    EXPECT_EQ(ReadBytes(Root() / "presentation" / "Talk.vep"), protectedBytes);
    library.SetEncryptionKey("right");
    EXPECT_EQ(library.GetPresentationFile("Talk").header.title, "Talk");
}

TEST_F(PresentationLibraryTest, ADamagedIndexIsKeptAndSetAsideBeforeTheNextChange)
{
    WriteBytes(Root() / "presentationLibrary.json", "{\"Presentations\": [");
    WriteBytes(Root() / "presentation" / "a.vep", EmptyPresentation("a"));
    PresentationLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(library.GetEntries().empty());
    EXPECT_TRUE(m_log.Contains("Failed to parse presentation library"));
    EXPECT_EQ(ReadBytes(Root() / "presentationLibrary.json"), "{\"Presentations\": [");
    ASSERT_TRUE(library.ImportFile(Root() / "presentation" / "a.vep"));
    EXPECT_EQ(ReadBytes(Root() / "presentationLibrary.json.damaged"), "{\"Presentations\": [");
    EXPECT_TRUE(library.HasFile("a.vep"));
    EXPECT_FALSE(library.HasFile("A.vep"));
}

TEST_F(PresentationLibraryTest, AnIndexNestedTooDeepIsKeptAsADamagedOne)
{
    const std::string deep = "{\"Presentations\": " + std::string(100000, '[');
    WriteBytes(Root() / "presentationLibrary.json", deep);
    WriteBytes(Root() / "presentation" / "a.vep", EmptyPresentation("a"));
    PresentationLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(library.GetEntries().empty());
    EXPECT_TRUE(m_log.Contains("Failed to parse presentation library")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("stackLimit")) << m_log.Text();
    ASSERT_TRUE(library.ImportFile(Root() / "presentation" / "a.vep"));
    EXPECT_EQ(ReadBytes(Root() / "presentationLibrary.json.damaged"), deep);
}

TEST_F(PresentationLibraryTest, FileFormatsByExtension)
{
    const std::pair<const char*, PresentationFile::SupplementaryFileFormat> cases[] = {
        {"a.png", PresentationFile::PNG},        {"b.JPG", PresentationFile::JPEG},
        {"c.jpg", PresentationFile::JPEG},       {"d.jpeg", PresentationFile::Unknown},
        {"e.Pdf", PresentationFile::PDF},        {"f.vex", PresentationFile::VEX},
        {"g.mp4", PresentationFile::MP4},        {"h", PresentationFile::Unknown},
        {"dir.png/i", PresentationFile::Unknown}};
    for (const auto& [name, format] : cases)
        EXPECT_EQ(PresentationLibrary::GetFileFormat(name), format) << name;
}
} // namespace
