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
    EXPECT_EQ(library.ImportPresentation(archive.string()),
              "Presentation successfully added. Projects added: 1.");
    EXPECT_TRUE(library.HasFile("talk.vep"));
    // The library that Core holds knows the project at once, and its file keeps it.
    ASSERT_TRUE(volumes.HasEntry("Brain"));
    EXPECT_EQ(volumes.GetEntry("Brain").path,
              (archive.parent_path() / "bundle" / "Brain.veg").string());
    VolumeLibrary reloaded;
    reloaded.ReloadLibrary();
    EXPECT_TRUE(reloaded.HasEntry("Brain"));
}

TEST_F(PresentationLibraryTest, AnArchiveImportSaysWhatItAddedAndLeavesTheUsersFilesAlone)
{
    const fs::path shelf = m_sandbox.Home() / "shelf";
    auto makeArchive =
        [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        const fs::path archive = shelf / name;
        fs::create_directories(shelf);
        Qe::ZipWriter zip(
            Qe::FileSystem::OpenFile(archive, Qe::IFile::FILE_WRITE, Qe::Location::WorkingDir));
        for (const auto& [file, bytes] : files)
            zip.AddFile(file, InMemory(bytes), 8);
        return archive.string();
    };
    PresentationLibrary library;
    library.ReloadLibrary();

    // Nothing to present in it: no word of success, nothing listed.
    EXPECT_EQ(library.ImportPresentation(makeArchive("notes.zip", {{"readme.txt", "hello"}})),
              "The archive holds no presentation.");
    EXPECT_TRUE(library.GetEntries().empty());

    // The folder the archive unpacks into already holds the user's own talk and notes.
    WriteBytes(shelf / "bundle" / "talk.vep", EmptyPresentation("mine"));
    WriteBytes(shelf / "bundle" / "notes.txt", "my notes");
    const std::string bundle = makeArchive("bundle.zip", {{"talk.vep", EmptyPresentation("talk")},
                                                          {"other.vep", EmptyPresentation("other")},
                                                          {"notes.txt", "the archive's notes"}});
    EXPECT_EQ(library.ImportPresentation(bundle),
              "Presentation successfully added. Files already beside the archive were left as "
              "they were, not imported: notes.txt, talk.vep.");
    EXPECT_EQ(ReadBytes(shelf / "bundle" / "talk.vep"), EmptyPresentation("mine"));
    EXPECT_EQ(ReadBytes(shelf / "bundle" / "notes.txt"), "my notes");
    EXPECT_TRUE(library.HasFile("other.vep"));
    EXPECT_FALSE(library.HasFile("talk.vep"));
    EXPECT_EQ(library.GetPresentationFile("other").header.title, "other");

    // Again: the archive's own files are there already, the user's are still kept.
    EXPECT_EQ(library.ImportPresentation(bundle),
              "Presentation already exists. Files already beside the archive were left as they "
              "were, not imported: notes.txt, talk.vep.");
    EXPECT_EQ(library.GetEntries().size(), 1u);
}

TEST_F(PresentationLibraryTest, ATitleOfSeparatorsIsListedUnderTheFileItNames)
{
    PresentationLibrary library;
    library.ReloadLibrary();
    const fs::path path =
        library.CreatePresentationFile("Q/A ../2024", "me", "", 1, {}, {}, {}, {}, {});
    EXPECT_EQ(path, fs::path("presentation") / "Q_A ___2024.vep");
    EXPECT_TRUE(library.HasFile("Q_A ___2024.vep"));
    EXPECT_EQ(library.GetPresentationFile("Q_A ___2024").header.title, "Q/A ../2024");
    PresentationLibrary reloaded;
    reloaded.ReloadLibrary();
    EXPECT_TRUE(reloaded.HasFile("Q_A ___2024.vep"));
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

// A picture of one colour, to tell two thumbnails apart by a pixel.
Raster Plain(uint8_t red)
{
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, {4, 3, 1});
    for (int i = 0; i < 4 * 3; ++i)
        picture.GetData()[i * 3] = red;
    return picture;
}

TEST_F(PresentationLibraryTest, ANewThumbnailIsShownAtOnceAndAfterAReload)
{
    WriteBytes(Root() / "presentation" / "Talk.vep", EmptyPresentation("Talk"));
    {
        PresentationLibrary first;
        first.ReloadLibrary();
        first.SetThumbnailImage("Talk.vep", Plain(10));
    }
    // Built from the folder, the index caches the first picture.
    fs::remove(Root() / "presentationLibrary.json");
    PresentationLibrary library;
    library.ReloadLibrary();
    ASSERT_EQ(library.GetThumbnailImage("Talk.vep").GetSize(), glm::ivec3(4, 3, 1));
    ASSERT_EQ(library.GetThumbnailImage("Talk.vep").GetData()[0], 10);
    library.SetThumbnailImage("Talk.vep", Plain(200));
    EXPECT_EQ(library.GetThumbnailImage("Talk.vep").GetData()[0], 200);
    PresentationLibrary reloaded;
    reloaded.ReloadLibrary();
    EXPECT_EQ(reloaded.GetThumbnailImage("Talk.vep").GetData()[0], 200);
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
