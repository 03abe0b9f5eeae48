#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/narration/NarrationTestSupport.h"
#include "datalibraries/narration/NarrationWriters.h"
#include "foundation/voxels/raster/RasterSerialisation.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>

using namespace NarrationTest;

namespace
{
Json::Value ParseJson(const std::string& text)
{
    Json::Value root;
    std::istringstream in(text);
    std::string errors;
    Json::CharReaderBuilder builder;
    EXPECT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
    return root;
}

std::string EmptyNarration(uint16_t version)
{
    NarrationFile file;
    file.header.formatVersion = version;
    return NarrationWriters::EncodeNarrationFile(file);
}

class NarrationLibraryTest : public ::testing::Test
{
protected:
    fs::path Root() const { return m_home.Root(); }
    fs::path LibraryFile() const { return Root() / "narrationLibrary.json"; }
    void Put(const std::string& path, const std::string& bytes = EmptyNarration(5))
    {
        WriteFile(Root() / path, bytes);
    }
    ScopedHome m_home;
};
} // namespace

TEST_F(NarrationLibraryTest, TheFirstStartCataloguesTheFolderByListingPosition)
{
    Put("narration/a.ven");
    Put("narration/b.vea");
    Put("narration/Unit/c.ven");
    // Neither a narration nor a folder: not catalogued, on the scan as on a load.
    Put("narration/readme.txt", "notes");
    NarrationLibrary library;
    EXPECT_EQ(library.ReloadLibrary(), 0);

    const std::vector<std::string> listing =
        LibraryIndexFile::ListFolder(Root() / "narration", false);
    std::map<fs::path, int32_t> expected;
    int32_t n = 0;
    for (const std::string& name : listing)
        if (name != "readme.txt")
            expected[fs::path("narration") / name] = n++;
    expected["narration/Unit/c.ven"] = 0;
    EXPECT_EQ(library.GetIndexMap(), expected);
    EXPECT_EQ(library.GetFolders(), PathList{"narration/Unit"});
    EXPECT_EQ(library.GetFiles().size(), 3u);

    const Json::Value saved = ParseJson(ReadFile(LibraryFile()));
    ASSERT_TRUE(saved.isArray());
    std::vector<std::string> paths;
    for (const Json::Value& entry : saved)
    {
        paths.push_back(entry["path"].asString());
        EXPECT_EQ(entry["index"].asInt(), expected[entry["path"].asString()]);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"narration/Unit", "narration/Unit/c.ven",
                                               "narration/a.ven", "narration/b.vea"}));
    // A second start loads the file and gives the same catalogue.
    NarrationLibrary again;
    again.ReloadLibrary();
    EXPECT_EQ(again.GetIndexMap(), expected);
}

TEST_F(NarrationLibraryTest, LoadingClassifiesByExtensionAndRefusesPathsOutsideTheFolder)
{
    Put("narration/readme.txt", "notes");
    Put("narration/Tour.VeN");
    fs::create_directories(Root() / "narration" / "Unit 1.5");
    Put("narration/B/y.ven");
    Put("narration/noindex.vea");
    WriteFile(LibraryFile(), R"([
        {"index": 0, "path": "narration/B"},
        {"index": 3, "path": "narration/readme.txt"},
        {"index": 1, "path": "narration/Tour.VeN"},
        {"index": 2, "path": "narration/Unit 1.5"},
        {"index": 4, "path": "narration\\B\\y.ven"},
        {"index": 5, "path": "../x.ven"},
        {"index": 6, "path": "/etc/passwd.ven"},
        {"index": 7, "path": "narration/../../x.ven"},
        {"index": 8, "path": "supplemental/x.ven"},
        {"index": "one", "path": "narration/wrong.ven"},
        {"index": 9, "path": 12},
        17,
        {"path": "narration/noindex.vea"}
    ])");
    NarrationLibrary library;
    library.ReloadLibrary();
    EXPECT_EQ(library.GetFolders(),
              (PathList{"narration/B", "narration/Unit 1.5", "narration/readme.txt"}));
    EXPECT_EQ(library.GetFiles(),
              (PathList{"narration/B/y.ven", "narration/Tour.VeN", "narration/noindex.vea"}));
    EXPECT_EQ(library.GetIndexByPath("narration/noindex.vea"), 0);
    EXPECT_EQ(library.GetIndexByPath("narration\\B\\y.ven"), 4);
    EXPECT_EQ(library.GetFileNames(), (std::vector<std::string>{"y", "Tour", "noindex"}));
    EXPECT_TRUE(library.HasFile("Tour.VeN"));
    EXPECT_FALSE(library.HasCollision("tour.VeN"));
    EXPECT_TRUE(library.HasCollision("Tour.VeN"));
    EXPECT_EQ(library.GetPathFromFilename("y.ven"), fs::path("narration/B/y.ven"));
    EXPECT_EQ(library.GetPathFromFilename("z.ven"), fs::path());
}

TEST_F(NarrationLibraryTest, EmptyCataloguesSaveAsNullAndLoadAsNothing)
{
    for (const char* text : {"{}", "[]", "null"})
    {
        SCOPED_TRACE(text);
        WriteFile(LibraryFile(), text);
        NarrationLibrary library;
        library.ReloadLibrary();
        EXPECT_TRUE(library.GetIndexMap().empty());
        EXPECT_TRUE(library.GetFiles().empty());
    }
    NarrationLibrary library;
    library.ReloadLibrary();
    fs::remove(LibraryFile());
    NarrationLibrary fresh;
    fresh.ReloadLibrary();
    EXPECT_EQ(ReadFile(LibraryFile()), "null\n");
}

TEST_F(NarrationLibraryTest, ADamagedLibraryFileIsKeptAndSetAsideBeforeTheFirstChange)
{
    Put("narration/a.ven");
    const std::string damaged = "[{\"index\": 0, \"path\": \"narration/a.ven\"";
    for (const std::string& text :
         {damaged, std::string("\"just text\""), std::string(100000, '[')})
    {
        SCOPED_TRACE(text);
        fs::remove(Root() / "narrationLibrary.json.damaged");
        WriteFile(LibraryFile(), text);
        NarrationLibrary library;
        library.ReloadLibrary();
        EXPECT_TRUE(library.GetFiles().empty());
        // Reading and the queries leave it as it was.
        library.GetIndexByPath("narration/a.ven");
        library.ReloadLibrary();
        EXPECT_EQ(ReadFile(LibraryFile()), text);
        // The first change keeps a copy before it saves.
        library.AddLearningModuleFile("narration/a.ven");
        EXPECT_EQ(ReadFile(Root() / "narrationLibrary.json.damaged"), text);
        EXPECT_EQ(ParseJson(ReadFile(LibraryFile()))[0]["path"].asString(), "narration/a.ven");
    }
}

TEST_F(NarrationLibraryTest, AReloadRebuildsTheMapFromTheFile)
{
    Put("narration/a.ven");
    Put("narration/b.ven");
    WriteFile(LibraryFile(), R"([{"index": 0, "path": "narration/a.ven"},
                                 {"index": 1, "path": "narration/b.ven"}])");
    NarrationLibrary library;
    library.ReloadLibrary();
    WriteFile(LibraryFile(), R"([{"index": 1, "path": "narration/a.ven"},
                                 {"index": 0, "path": "narration/b.ven"}])");
    library.ReloadLibrary();
    EXPECT_EQ(library.GetIndexMap(),
              (std::map<fs::path, int32_t>{{"narration/a.ven", 1}, {"narration/b.ven", 0}}));
    EXPECT_EQ(library.GetFiles(), (PathList{"narration/a.ven", "narration/b.ven"}));
}

TEST_F(NarrationLibraryTest, FormatVersionsAndOldFormats)
{
    Put("narration/new.ven");
    Put("narration/v4.ven", EmptyNarration(4));
    Put("narration/short.ven", "\x05\x00\x00\x00\x00");
    struct Case
    {
        const char* path;
        int version;
    };
    for (const Case& c :
         {Case{"narration/new.ven", 5}, Case{"narration/v4.ven", 4}, Case{"narration/short.ven", 0},
          Case{"narration/missing.ven", 0}, Case{"narration/../narration/new.ven", 0}})
        EXPECT_EQ(NarrationLibrary::GetNarrationFormatVersion(c.path), c.version) << c.path;

    // Narrations on disk join the catalogue when it loads: the old ones wait elsewhere.
    const fs::path aside = m_home.Path() / "aside";
    fs::create_directories(aside);
    fs::rename(Root() / "narration/short.ven", aside / "short.ven");
    fs::remove(Root() / "narration/v4.ven");
    WriteFile(LibraryFile(), R"([{"index": 0, "path": "narration/new.ven"}])");
    NarrationLibrary library;
    library.ReloadLibrary();
    EXPECT_FALSE(library.DoOldFormatNarrationsExist());
    fs::rename(aside / "short.ven", Root() / "narration/short.ven");
    library.AddLearningModuleFile("narration/short.ven");
    EXPECT_TRUE(library.DoOldFormatNarrationsExist());
}

TEST_F(NarrationLibraryTest, ThumbnailsAreReadAndRewrittenInTheFilesOwnVersion)
{
    Put("narration/v4.ven", EmptyNarration(4));
    EXPECT_EQ(NarrationLibrary::GetThumbnailImage("narration/v4.ven").GetSize(), glm::ivec3(0));
    Raster image = Raster::ConstructEmpty(Raster::RGB8, {3, 2, 1});
    image.GetData()[0] = 200;
    ASSERT_TRUE(NarrationLibrary::SetThumbnailImage("narration/v4.ven", image));
    const Raster back = NarrationLibrary::GetThumbnailImage("narration/v4.ven");
    EXPECT_EQ(back.GetSize(), glm::ivec3(3, 2, 1));
    EXPECT_EQ(back.GetData()[0], 200);
    EXPECT_EQ(NarrationLibrary::GetNarrationFormatVersion("narration/v4.ven"), 4);

    // A damaged narration is reported and left as it is.
    const std::string cut = EmptyNarration(5).substr(0, 20);
    Put("narration/cut.ven", cut);
    EXPECT_EQ(NarrationLibrary::GetThumbnailImage("narration/cut.ven").GetSize(), glm::ivec3(0));
    EXPECT_FALSE(NarrationLibrary::SetThumbnailImage("narration/cut.ven", image));
    EXPECT_EQ(ReadFile(Root() / "narration/cut.ven"), cut);
}
