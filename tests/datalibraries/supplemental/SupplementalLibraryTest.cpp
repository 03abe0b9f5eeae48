#include "datalibraries/supplemental/SupplementalLibrary.h"
#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/indexedlibrary/LibraryTestSupport.h"
#include "foundation/voxels/readers/png/PNGReader.h"
#include "support/ConfigSandbox.h"
#include "support/LogCapture.h"
#include "support/ProjectPaths.h"
#include "support/PythonFixtures.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>

using namespace LibraryTest;

namespace
{
using IndexMap = SupplementalLibrary::IndexMap;

Json::Value ParseJson(const std::string& text)
{
    Json::Value root;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) << errors;
    return root;
}

class SupplementalTest : public ::testing::Test
{
protected:
    fs::path Root() const { return m_home.Root(); }
    fs::path LibraryFile() const { return Root() / "supplementalLibrary.json"; }
    void Put(const std::string& path, const std::string& bytes = "bytes")
    {
        WriteFile(Root() / path, bytes);
    }
    // Files and folders (names ending in '/') on disk with those indices, and a library
    // loaded over them.
    void Make(const IndexMap& entries)
    {
        Json::Value document(Json::arrayValue);
        for (const auto& [path, index] : entries)
        {
            std::string text = path.generic_string();
            if (text.back() == '/')
            {
                fs::create_directories(Root() / text);
                text.pop_back();
            }
            else
                Put(text, text);
            Json::Value entry;
            entry["index"] = index;
            entry["path"] = text;
            document.append(entry);
        }
        WriteFile(LibraryFile(), Json::writeString(Json::StreamWriterBuilder(), document));
        m_library.ReloadLibrary();
    }
    int32_t IndexOf(const std::string& path) { return m_library.GetIndexMap().at(path); }

    ScopedHome m_home;
    VeTest::ConfigSandbox m_config;
    SupplementalLibrary m_library;
};

class SupplementalFixtures : public SupplementalTest
{
protected:
    static void SetUpTestSuite()
    {
        s_fixtures =
            new VeTest::PythonFixtures((VE_TEST_SOURCE_DIR / "supplemental_fixtures.py").string());
    }
    static void TearDownTestSuite()
    {
        delete s_fixtures;
        s_fixtures = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_fixtures->Written()); }
    static fs::path Fixture(const std::string& name) { return s_fixtures->Path() / name; }
    static VeTest::PythonFixtures* s_fixtures;
};
VeTest::PythonFixtures* SupplementalFixtures::s_fixtures = nullptr;
} // namespace

TEST(SupplementalLibraryFormats, AreToldByTheNameAlone)
{
    using F = SupplementalLibrary;
    const std::pair<const char*, F::SupplementalFileFormat> cases[] = {
        {"a.png", F::Image},   {"a.Png", F::Image},   {"x/a.PNG", F::Image},
        {"a.vex", F::Card},    {"a.mp4", F::Video},   {"Lecture", F::Folder},
        {"a.jpg", F::Unknown}, {"a.txt", F::Unknown}, {"supplemental\\B\\c.mp4", F::Video},
    };
    for (const auto& [name, format] : cases)
        EXPECT_EQ(SupplementalLibrary::GetFileFormat(name), format) << name;
}

TEST_F(SupplementalTest, TheFirstStartCataloguesTheFolderAndShowsItByIndex)
{
    Put("supplemental/a.png");
    Put("supplemental/b.mp4");
    Put("supplemental/Lecture/x.png");
    // What the name says must be what the disk holds.
    Put("supplemental/noextension");
    fs::create_directories(Root() / "supplemental/Dotted.folder");
    m_library.ReloadLibrary();

    std::vector<std::string> listing;
    for (const std::string& name : LibraryIndexFile::ListFolder(Root() / "supplemental"))
        if (name != "noextension" && name != "Dotted.folder")
            listing.push_back(name);
    IndexMap expected{{"supplemental/Lecture/x.png", 0}};
    for (size_t n = 0; n < listing.size(); ++n)
        expected[fs::path("supplemental") / listing[n]] = int32_t(n);
    EXPECT_EQ(m_library.GetIndexMap(), expected);
    EXPECT_EQ(m_library.GetFolders(), PathList{"supplemental/Lecture"});
    EXPECT_EQ(m_library.GetFiles()[SupplementalLibrary::Image].size(), 2u);
    EXPECT_EQ(ParseJson(ReadFile(LibraryFile())).size(), 4u);

    // The active list is the whole tree, each folder by index, the folder expanded in place.
    PathList active;
    std::map<int32_t, fs::path> top;
    for (const std::string& name : listing)
        top[expected.at(fs::path("supplemental") / name)] = fs::path("supplemental") / name;
    for (const auto& [index, path] : top)
        if (path == fs::path("supplemental/Lecture"))
            active.push_back("supplemental/Lecture/x.png");
        else
            active.push_back(path);
    EXPECT_EQ(m_library.GetActiveFilesList(), active);
    EXPECT_TRUE(m_library.GetIsActiveDirectoryDirty());
}

TEST_F(SupplementalTest, TheActiveDirectoryOrdersItsSlidesAndIsRemembered)
{
    Make({{"supplemental/Show/", 0},
          {"supplemental/Show/c.png", 2},
          {"supplemental/Show/a.png", 0},
          {"supplemental/Show/notes.txt", 1},
          {"supplemental/Show/Part/", 3},
          {"supplemental/Show/Part/p.mp4", 0},
          {"supplemental/Show/twin1.vex", 4},
          {"supplemental/Show/twin2.vex", 4}});
    m_library.SetIsActiveDirectoryDirty(false);
    m_library.SetActiveFilesList("Show");
    EXPECT_TRUE(m_library.GetIsActiveDirectoryDirty());
    EXPECT_EQ(m_library.GetActivePath(), fs::path("Show"));
    EXPECT_EQ(ConfigManager::GetStringVariable("activeSupplementalDirectory"), "Show");
    const PathList active = m_library.GetActiveFilesList();
    // Of two entries with one index only one is shown.
    ASSERT_EQ(active.size(), 5u);
    EXPECT_EQ((PathList{active.begin(), active.begin() + 4}),
              (PathList{"supplemental/Show/a.png", "supplemental/Show/notes.txt",
                        "supplemental/Show/c.png", "supplemental/Show/Part/p.mp4"}));
    EXPECT_EQ(active[4].parent_path(), fs::path("supplemental/Show"));
    EXPECT_EQ(m_library.GetFiles()[SupplementalLibrary::Unknown],
              PathList{"supplemental/Show/notes.txt"});

    // A reload applies the stored directory; one outside the folder falls back to the top.
    SupplementalLibrary again;
    again.ReloadLibrary();
    EXPECT_EQ(again.GetActiveFilesList().size(), 5u);
    m_library.SetActiveFilesList("../..");
    EXPECT_EQ(m_library.GetActivePath(), fs::path());
    EXPECT_EQ(ConfigManager::GetStringVariable("activeSupplementalDirectory"), "");
}

TEST_F(SupplementalTest, QueriesLookInTheListOfTheNamesFormat)
{
    Make({{"supplemental/A/", 0}, {"supplemental/A/b.PNG", 0}, {"supplemental/c.mp4", 1}});
    EXPECT_EQ(m_library.GetPath("b.PNG"), "supplemental/A/b.PNG");
    EXPECT_EQ(m_library.GetPath("b.png"), "");
    EXPECT_TRUE(m_library.HasFile("b.png"));
    EXPECT_FALSE(m_library.HasFile("b.mp4"));
    EXPECT_TRUE(m_library.HasFile("c.mp4"));
    EXPECT_EQ(m_library.GetIndexByPath("supplemental/new.png"), 0);
    EXPECT_EQ(m_library.GetIndexByPath("supplemental/c.mp4"), 1);
}

TEST_F(SupplementalTest, ADamagedLibraryFileIsKeptAndAReloadRebuildsTheMap)
{
    Put("supplemental/a.png");
    WriteFile(LibraryFile(), "[{\"index\": 0,");
    m_library.ReloadLibrary();
    EXPECT_TRUE(m_library.GetIndexMap().empty());
    EXPECT_EQ(ReadFile(LibraryFile()), "[{\"index\": 0,");
    m_library.AddPath("supplemental/a.png");
    EXPECT_EQ(ReadFile(Root() / "supplementalLibrary.json.damaged"), "[{\"index\": 0,");

    // Nested deeper than the reader goes: the same.
    const std::string deep = "[{\"index\": " + std::string(100000, '[');
    WriteFile(LibraryFile(), deep);
    fs::remove(Root() / "supplementalLibrary.json.damaged");
    EXPECT_NO_THROW(m_library.ReloadLibrary());
    m_library.AddPath("supplemental/a.png");
    EXPECT_EQ(ReadFile(Root() / "supplementalLibrary.json.damaged"), deep);

    WriteFile(LibraryFile(), R"([{"index": 3, "path": "supplemental/a.png"}])");
    m_library.ReloadLibrary();
    EXPECT_EQ(m_library.GetIndexMap(), (IndexMap{{"supplemental/a.png", 3}}));
    // An entry whose file is gone is dropped, and its folder numbered again.
    WriteFile(LibraryFile(), R"([{"index": 5, "path": "supplemental/a.png"},
                                 {"index": 1, "path": "supplemental/gone.png"}])");
    m_library.ReloadLibrary();
    EXPECT_EQ(m_library.GetIndexMap(), (IndexMap{{"supplemental/a.png", 0}}));
    EXPECT_TRUE(m_library.GetFiles()[SupplementalLibrary::Image] == PathList{"supplemental/a.png"});
}

TEST_F(SupplementalFixtures, PicturesAreStoredNoLargerThanTheRoomScreen)
{
    Make({{"supplemental/one.mp4", 0}, {"supplemental/two.mp4", 1}, {"supplemental/Show/", 2}});
    struct Case
    {
        const char* name;
        glm::ivec2 stored;
    };
    for (const Case& c : {Case{"wide.png", {1080, 607}}, Case{"photo.png", {1080, 810}},
                          Case{"square.png", {1080, 1080}}, Case{"small.png", {10, 6}}})
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_library.AddFile(Fixture(c.name), "Show/"));
        PNGReader reader;
        reader.OpenFiles({(Root() / "supplemental/Show" / c.name).string()});
        EXPECT_EQ(glm::ivec2(reader.GetSize()), c.stored);
    }
    // Upright: the top row is still the red one.
    PNGReader reader;
    reader.OpenFiles({(Root() / "supplemental/Show/small.png").string()});
    const Raster small = reader.ReadBlock(glm::ivec3(0), reader.GetSize(), 0);
    // Rows of 30 bytes padded to 32: the top row red, the bottom one blue.
    EXPECT_EQ(small.GetData()[0], 255);
    EXPECT_EQ(small.GetData()[2], 0);
    EXPECT_EQ(small.GetData()[32 * 5 + 0], 0);
    EXPECT_EQ(small.GetData()[32 * 5 + 2], 255);
    EXPECT_EQ(IndexOf("supplemental/Show/wide.png"), 0);
    EXPECT_EQ(IndexOf("supplemental/Show/small.png"), 3);

    // Other files are copied byte for byte, last in their folder, into the active list.
    WriteFile(Fixture("clip.mp4"), "movie-bytes");
    ASSERT_TRUE(m_library.AddFile(Fixture("clip.mp4"), ""));
    EXPECT_EQ(ReadFile(Root() / "supplemental/clip.mp4"), "movie-bytes");
    EXPECT_EQ(IndexOf("supplemental/clip.mp4"), 3);
    const PathList active = m_library.GetActiveFilesList();
    EXPECT_EQ(active.back(), fs::path("supplemental/clip.mp4"));
    // Adding it again replaces it in place.
    ASSERT_TRUE(m_library.AddFile(Fixture("clip.mp4"), ""));
    EXPECT_EQ(IndexOf("supplemental/clip.mp4"), 3);
    EXPECT_EQ(m_library.GetFiles()[SupplementalLibrary::Video].size(), 3u);

    // A prefix cannot lead out of the folder; a file that is no PNG is refused.
    EXPECT_FALSE(m_library.AddFile(Fixture("clip.mp4"), "../"));
    EXPECT_FALSE(fs::exists(Root() / "clip.mp4"));
    WriteFile(Fixture("fake.png"), "not a picture");
    EXPECT_FALSE(m_library.AddFile(Fixture("fake.png"), ""));
    EXPECT_FALSE(fs::exists(Root() / "supplemental/fake.png"));
}

TEST_F(SupplementalTest, EditingKeepsTheFoldersInOrder)
{
    IndexMap entries{{"supplemental/A/", 0}, {"supplemental/B/", 1}};
    for (int i = 0; i < 5; ++i)
        entries["supplemental/A/a" + std::to_string(i) + ".png"] = i;
    for (int i = 0; i < 3; ++i)
        entries["supplemental/B/b" + std::to_string(i) + ".png"] = i;
    Make(entries);
    const std::string saved = ReadFile(LibraryFile());
    m_library.UpdateIndex(2, 2, "supplemental/A/a2.png");
    EXPECT_EQ(ReadFile(LibraryFile()), saved);
    m_library.UpdateIndex(1, 3, "supplemental/A/a3.png");
    EXPECT_EQ(
        (std::vector<int32_t>{IndexOf("supplemental/A/a0.png"), IndexOf("supplemental/A/a1.png"),
                              IndexOf("supplemental/A/a2.png"), IndexOf("supplemental/A/a3.png"),
                              IndexOf("supplemental/A/a4.png")}),
        (std::vector<int32_t>{0, 2, 3, 1, 4}));
    m_library.UpdateIndex(3, 1, "supplemental/A/a3.png");
    EXPECT_EQ(IndexOf("supplemental/A/a1.png"), 1);
    EXPECT_EQ(IndexOf("supplemental/A/a3.png"), 3);

    // a2 (index 2) moves to B at the front.
    ASSERT_TRUE(m_library.RenameFile("supplemental/A/a2.png", "supplemental/B/a2.png"));
    m_library.MoveFilePath("supplemental/A/a2.png", "supplemental/B/a2.png", 0);
    EXPECT_EQ(m_library.GetIndexMap(), (IndexMap{{"supplemental/A", 0},
                                                 {"supplemental/A/a0.png", 0},
                                                 {"supplemental/A/a1.png", 1},
                                                 {"supplemental/A/a3.png", 2},
                                                 {"supplemental/A/a4.png", 3},
                                                 {"supplemental/B", 1},
                                                 {"supplemental/B/a2.png", 0},
                                                 {"supplemental/B/b0.png", 1},
                                                 {"supplemental/B/b1.png", 2},
                                                 {"supplemental/B/b2.png", 3}}));

    // A renamed folder keeps every index below it; renaming onto a name is refused.
    ASSERT_TRUE(m_library.RenameFile("supplemental/B", "supplemental/C"));
    EXPECT_EQ(IndexOf("supplemental/C/b2.png"), 3);
    EXPECT_EQ(m_library.GetFolders().back(), fs::path("supplemental/C"));
    EXPECT_FALSE(m_library.RenameFile("supplemental/C", "supplemental/A"));
    EXPECT_FALSE(m_library.RenameFile("supplemental/C/b0.png", "supplemental/../b0.png"));

    m_library.RemoveFile("supplemental/A/a1.png");
    EXPECT_EQ(IndexOf("supplemental/A/a3.png"), 1);
    EXPECT_FALSE(fs::exists(Root() / "supplemental/A/a1.png"));
    m_library.RemoveFile("supplemental/C");
    EXPECT_FALSE(fs::exists(Root() / "supplemental/C"));
    EXPECT_EQ(m_library.GetIndexMap().count("supplemental/C/b0.png"), 0u);
    EXPECT_EQ(m_library.GetFolders(), PathList{"supplemental/A"});

    ASSERT_TRUE(m_library.AddFolder(Root() / "supplemental/D"));
    EXPECT_EQ(IndexOf("supplemental/D"), 1);
    EXPECT_FALSE(m_library.AddFolder(Root() / "elsewhere"));
    m_library.RemoveFile("supplemental/../narrationLibrary.json");
}

TEST_F(SupplementalFixtures, ASlideShowTravelsWithItsOrder)
{
    Make({{"supplemental/Lecture/", 0},
          {"supplemental/Lecture/a.png", 1},
          {"supplemental/Lecture/b.mp4", 0},
          {"supplemental/Lecture/Extra/", 2},
          {"supplemental/Lecture/Extra/c.png", 0}});
    const fs::path destination = m_home.Root().parent_path() / "Lecture";
    ASSERT_TRUE(m_library.ExportSlideShow("supplemental/Lecture", destination));
    EXPECT_FALSE(fs::exists(Root() / "supplemental/Lecture/indices.json"));
    const fs::path archive = destination.string() + ".veSlides";

    ScopedEnv name("VE_SLIDESHOW", archive.c_str());
    VeTest::PythonFixtures listing((VE_TEST_SOURCE_DIR / "zip_listing.py").string());
    ASSERT_TRUE(listing.Written());
    std::istringstream names(ReadFile(listing.Path() / "names.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(names, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "Extra/ 0");
    EXPECT_EQ(lines.back(), "indices.json 0");
    const Json::Value order = ParseJson(ReadFile(listing.Path() / "indices.json"));
    std::map<std::string, int> indices;
    for (const Json::Value& entry : order)
        indices[entry["path"].asString()] = entry["index"].asInt();
    EXPECT_EQ(indices, (std::map<std::string, int>{
                           {"a.png", 1}, {"b.mp4", 0}, {"Extra/c.png", 0}, {"Extra", 2}}));
    EXPECT_EQ(order[order.size() - 1]["path"].asString(), "Extra");

    // Imported in another home, with its indices, last in the top folder.
    const std::string bytes = ReadFile(archive);
    ScopedHome other;
    WriteFile(other.Root() / "supplemental/first.png", "x");
    SupplementalLibrary elsewhere;
    elsewhere.ReloadLibrary();
    const fs::path copy = other.Root().parent_path() / "Lecture.veSlides";
    WriteFile(copy, bytes);
    const PathList result = elsewhere.ImportSlideShow(copy);
    ASSERT_EQ(result.size(), 5u);
    EXPECT_EQ(result.front(), fs::path("supplemental/Lecture"));
    const IndexMap map = elsewhere.GetIndexMap();
    EXPECT_EQ(map.at("supplemental/Lecture"), 1);
    EXPECT_EQ(map.at("supplemental/Lecture/a.png"), 1);
    EXPECT_EQ(map.at("supplemental/Lecture/Extra/c.png"), 0);
    EXPECT_EQ(map.at("supplemental/Lecture/Extra"), 2);
    EXPECT_EQ(ReadFile(other.Root() / "supplemental/Lecture/b.mp4"), "supplemental/Lecture/b.mp4");
    EXPECT_FALSE(fs::exists(other.Root() / "supplemental/Lecture/indices.json"));
}

TEST_F(SupplementalFixtures, ABombIsRefusedWithItsReasonAndLargeEntriesArriveWhole)
{
    // 0.19 MB that would unpack to 200 MB: nothing is written, the library stays as it was.
    const std::string before = ReadFile(LibraryFile());
    VeTest::LogCapture log;
    EXPECT_TRUE(m_library.ImportSlideShow(Fixture("Bomb.veSlides")).empty());
    EXPECT_TRUE(log.Contains("is not imported: 200 MB unpacked from 199 kB is more than 100 "
                             "times the archive's size"));
    EXPECT_FALSE(fs::exists(Root() / "supplemental/Bomb"));
    EXPECT_EQ(ReadFile(LibraryFile()), before);

    // A deflated entry of several pieces arrives byte for byte.
    const PathList result = m_library.ImportSlideShow(Fixture("Deflated.veSlides"));
    EXPECT_EQ(result, (PathList{"supplemental/Deflated", "supplemental/Deflated/clip.mp4"}));
    EXPECT_TRUE(ReadFile(Root() / "supplemental/Deflated/clip.mp4") ==
                ReadFile(Fixture("clip.bin")));
}

TEST_F(SupplementalFixtures, ArchivesCannotWriteOutsideTheirFolder)
{
    const PathList result = m_library.ImportSlideShow(Fixture("Evil.veSlides"));
    EXPECT_EQ(result, (PathList{"supplemental/Evil", "supplemental/Evil/ok.png",
                                "supplemental/Evil/Sub/inner.png"}));
    EXPECT_EQ(IndexOf("supplemental/Evil/Sub/inner.png"), 2);
    EXPECT_EQ(ReadFile(Root() / "supplemental/Evil/Sub/inner.png"), "inner");
    for (const char* outside : {"x.png", "y.png", "supplemental/x.png", "supplemental/y.png"})
        EXPECT_FALSE(fs::exists(Root() / outside)) << outside;
    EXPECT_FALSE(fs::exists(Root().parent_path() / "x.png"));
    EXPECT_FALSE(fs::exists("/abs.png"));

    // Without an order the files keep the order of their names.
    const PathList plain = m_library.ImportSlideShow(Fixture("Plain.veSlides"));
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_EQ(IndexOf("supplemental/Plain/a.png"), 0);
    EXPECT_EQ(IndexOf("supplemental/Plain/b.png"), 1);

    // A text file with the archive's extension changes nothing.
    const std::string before = ReadFile(LibraryFile());
    EXPECT_TRUE(m_library.ImportSlideShow(Fixture("Text.veSlides")).empty());
    EXPECT_TRUE(m_library.ImportSlideShow(Fixture("missing.veSlides")).empty());
    EXPECT_EQ(ReadFile(LibraryFile()), before);
    EXPECT_FALSE(fs::exists(Root() / "supplemental/Text"));
}
