#include "datalibraries/narration/NarrationLibrary.h"
#include "datalibraries/narration/NarrationTestSupport.h"
#include "datalibraries/narration/NarrationWriters.h"
#include "generated/support/CSharpCallback.h"

#include <gtest/gtest.h>

#include <utility>

using namespace NarrationTest;

namespace
{
using IndexMap = std::map<fs::path, int32_t>;

class StringCallback : public CSharpCallback
{
public:
    void PerformVoidCallbackStringArg(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

std::string Narration(uint16_t version, const std::string& recording = "")
{
    NarrationFile file;
    file.header.formatVersion = version;
    file.narration.recording.Write(recording.data(), recording.size());
    return NarrationWriters::EncodeNarrationFile(file);
}

class NarrationEditingTest : public ::testing::Test
{
protected:
    fs::path Root() const { return m_home.Root(); }
    // Makes the files and folders (names ending in '/') on disk with those indices and
    // loads a library over them.
    void Make(const IndexMap& entries)
    {
        std::string json = "[";
        for (const auto& [path, index] : entries)
        {
            const std::string text = path.generic_string();
            if (text.back() == '/')
                fs::create_directories(Root() / text);
            else
                WriteFile(Root() / text, Narration(5, text));
            json += std::string(json.size() > 1 ? "," : "") +
                    "{\"index\":" + std::to_string(index) + ",\"path\":\"" +
                    fs::path(text).lexically_normal().generic_string() + "\"}";
        }
        std::string cleaned = json + "]";
        // Folder names were given with a trailing '/': stored without it.
        for (size_t at; (at = cleaned.find("/\"")) != std::string::npos;)
            cleaned.erase(at, 1);
        WriteFile(Root() / "narrationLibrary.json", cleaned);
        m_library.ReloadLibrary();
    }
    int32_t IndexOf(const std::string& path) { return m_library.GetIndexMap().at(path); }
    ScopedHome m_home;
    NarrationLibrary m_library;
};
} // namespace

TEST_F(NarrationEditingTest, ANewNarrationTakesAFreeNameAndComesFirst)
{
    Make({{"narration/Tour.ven", 0}, {"narration/Unit/", 1}, {"narration/Unit/Tour2.ven", 0}});
    StringCallback saved;
    m_library.SetNarrationStrSavedCallback(&saved);
    std::string name = "Tour";
    const fs::path path = m_library.CreateNarrationFile(
        1234, name, MemoryOf("records"), 9, {"Brain"}, {}, MemoryOf(""), MemoryOf("RIFF"), {}, {});
    EXPECT_EQ(path, fs::path("narration/Tour3.ven"));
    EXPECT_EQ(name, "Tour3");
    EXPECT_EQ(saved.texts, std::vector<std::string>{"narration/Tour3.ven"});
    EXPECT_EQ(m_library.GetIndexMap(), (IndexMap{{"narration/Tour.ven", 1},
                                                 {"narration/Tour3.ven", 0},
                                                 {"narration/Unit", 2},
                                                 {"narration/Unit/Tour2.ven", 0}}));
    const std::string bytes = ReadFile(Root() / "narration/Tour3.ven");
    NarrationFile back;
    QeSerialisation::Read(MemoryOf(bytes), back);
    EXPECT_EQ(back.header.formatVersion, 5);
    EXPECT_EQ(BytesOf(back.audioTrack), "RIFF");

    // The second form saves the file unchanged, header included; user text cannot name a
    // path outside the folder.
    NarrationFile old;
    old.header.formatVersion = 3;
    EXPECT_EQ(m_library.CreateNarrationFile(old, "../Tour"), fs::path("narration/.._Tour.ven"));
    EXPECT_EQ(NarrationLibrary::GetNarrationFormatVersion("narration/.._Tour.ven"), 3);
    EXPECT_EQ(IndexOf("narration/.._Tour.ven"), 0);
    EXPECT_EQ(IndexOf("narration/Tour3.ven"), 1);
    EXPECT_EQ(saved.texts.size(), 2u);
}

TEST_F(NarrationEditingTest, UpdateIndexShiftsTheEntriesBetween)
{
    struct Case
    {
        int32_t newIndex, oldIndex;
        std::vector<int32_t> after; // indices of e0..e4 afterwards
    };
    const Case cases[] = {
        {1, 3, {0, 2, 3, 1, 4}},
        {3, 1, {0, 3, 1, 2, 4}},
        {2, 2, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.newIndex << " from " << c.oldIndex);
        IndexMap entries;
        for (int i = 0; i < 5; ++i)
            entries["narration/A/e" + std::to_string(i) + ".ven"] = i;
        entries["narration/A/"] = 0;
        Make(entries);
        const std::string before = ReadFile(Root() / "narrationLibrary.json");
        m_library.UpdateIndex(c.newIndex, c.oldIndex,
                              "narration/A/e" + std::to_string(c.oldIndex) + ".ven");
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(IndexOf("narration/A/e" + std::to_string(i) + ".ven"), c.after[size_t(i)])
                << i;
        if (c.newIndex == c.oldIndex)
        {
            EXPECT_EQ(ReadFile(Root() / "narrationLibrary.json"), before);
        }
        fs::remove_all(Root() / "narration");
    }
}

TEST_F(NarrationEditingTest, MoveFilePathClosesTheGapAndOpensOne)
{
    Make({{"narration/A/", 0},
          {"narration/A/a0.ven", 0},
          {"narration/A/a2.ven", 2},
          {"narration/A/a3.ven", 3},
          {"narration/B/", 1},
          {"narration/B/b0.ven", 0},
          {"narration/B/b1.ven", 1},
          {"narration/B/b2.ven", 2},
          {"narration/B/moved.ven", 1}});
    // The entry with index 1 of A already stands in B under its new name.
    m_library.MoveFilePath("narration/A/moved.ven", "narration/B/moved.ven", 1);
    EXPECT_EQ(m_library.GetIndexMap(), (IndexMap{{"narration/A", 0},
                                                 {"narration/A/a0.ven", 0},
                                                 {"narration/A/a2.ven", 1},
                                                 {"narration/A/a3.ven", 2},
                                                 {"narration/B", 1},
                                                 {"narration/B/b0.ven", 0},
                                                 {"narration/B/b1.ven", 2},
                                                 {"narration/B/b2.ven", 3},
                                                 {"narration/B/moved.ven", 1}}));
}

TEST_F(NarrationEditingTest, RemoveFileClosesTheGapAndTakesAFolderWithItsContent)
{
    Make({{"narration/e0.ven", 0},
          {"narration/e1.ven", 1},
          {"narration/e2.ven", 2},
          {"narration/e3.ven", 3},
          {"narration/D/", 4},
          {"narration/D/x.ven", 0},
          {"narration/D/E/", 1},
          {"narration/D/E/y.ven", 0}});
    EXPECT_TRUE(m_library.RemoveFile("narration/e2.ven"));
    EXPECT_EQ(IndexOf("narration/e3.ven"), 2);
    EXPECT_EQ(IndexOf("narration/D"), 3);
    EXPECT_EQ(IndexOf("narration/e1.ven"), 1);
    EXPECT_FALSE(fs::exists(Root() / "narration/e2.ven"));

    EXPECT_TRUE(m_library.RemoveFile("narration/D"));
    EXPECT_EQ(
        m_library.GetIndexMap(),
        (IndexMap{{"narration/e0.ven", 0}, {"narration/e1.ven", 1}, {"narration/e3.ven", 2}}));
    EXPECT_EQ(m_library.GetFolders(), PathList{});
    EXPECT_FALSE(fs::exists(Root() / "narration/D"));

    // Nothing outside the folder, and nothing without an entry, is removed.
    WriteFile(Root() / "outside.ven", "keep");
    for (const char* path :
         {"narration/missing.ven", "narration/../outside.ven", "/tmp", "narration"})
        EXPECT_FALSE(m_library.RemoveFile(path)) << path;
    EXPECT_TRUE(fs::exists(Root() / "outside.ven"));
    EXPECT_TRUE(fs::exists(Root() / "narration/e0.ven"));
}

TEST_F(NarrationEditingTest, RenamingAFolderMovesEveryEntryBelowIt)
{
    Make({{"narration/A/", 2},
          {"narration/A/x.ven", 0},
          {"narration/A/B/", 1},
          {"narration/A/B/y.ven", 0},
          {"narration/taken.ven", 0}});
    EXPECT_EQ(m_library.RenameFile("narration/A", "narration/C"), 0);
    EXPECT_EQ(m_library.GetIndexMap(), (IndexMap{{"narration/C", 2},
                                                 {"narration/C/B", 1},
                                                 {"narration/C/B/y.ven", 0},
                                                 {"narration/C/x.ven", 0},
                                                 {"narration/taken.ven", 0}}));
    EXPECT_TRUE(fs::exists(Root() / "narration/C/B/y.ven"));
    EXPECT_EQ(m_library.GetFolders().size(), 2u);

    // A file; onto an existing name or outside the folder it is refused.
    EXPECT_EQ(m_library.RenameFile("narration/C/x.ven", "narration/z.ven"), 0);
    EXPECT_EQ(IndexOf("narration/z.ven"), 0);
    EXPECT_TRUE(fs::exists(Root() / "narration/z.ven"));
    EXPECT_EQ(m_library.RenameFile("narration/z.ven", "narration/taken.ven"), -1);
    EXPECT_EQ(m_library.RenameFile("narration/z.ven", "narration/../z.ven"), -1);
    EXPECT_EQ(ReadFile(Root() / "narration/taken.ven"), Narration(5, "narration/taken.ven"));
}

TEST_F(NarrationEditingTest, ImportExportAndLearningModules)
{
    Make({{"narration/a.ven", 0}});
    VeTest::TempDir outside;
    WriteFile(outside / "Lesson.ven", Narration(5, "lesson"));
    EXPECT_TRUE(m_library.ImportFile(outside / "Lesson.ven", "old_"));
    EXPECT_EQ(IndexOf("narration/old_Lesson.ven"), 1);
    EXPECT_EQ(ReadFile(Root() / "narration/old_Lesson.ven"), Narration(5, "lesson"));
    // A prefix cannot lead out of the folder.
    EXPECT_TRUE(m_library.ImportFile(outside / "Lesson.ven", "../"));
    EXPECT_TRUE(fs::exists(Root() / "narration/.._Lesson.ven"));

    EXPECT_TRUE(m_library.ExportNarration("narration/old_Lesson.ven", outside / "copy.ven"));
    EXPECT_EQ(ReadFile(outside / "copy.ven"), Narration(5, "lesson"));
    EXPECT_FALSE(m_library.ExportNarration("narration/../narrationLibrary.json", outside / "x"));

    WriteFile(Root() / "narration/Quiz.vea", "module");
    m_library.AddLearningModuleFile("narration/Quiz.vea");
    EXPECT_EQ(IndexOf("narration/Quiz.vea"), 3);

    ASSERT_TRUE(m_library.CreateFolder(Root() / "narration/Unit"));
    EXPECT_EQ(IndexOf("narration/Unit"), 4);
    EXPECT_TRUE(fs::is_directory(Root() / "narration/Unit"));
    EXPECT_FALSE(m_library.CreateFolder(Root() / "elsewhere"));
    EXPECT_FALSE(m_library.CreateFolder("/tmp/narration/x"));
    EXPECT_FALSE(fs::exists(Root() / "elsewhere"));
}

TEST_F(NarrationEditingTest, ARewrittenNarrationKeepsItsPlace)
{
    Make({{"narration/e0.ven", 0},
          {"narration/e1.ven", 1},
          {"narration/e2.ven", 2},
          {"narration/e3.ven", 3},
          {"narration/e4.ven", 4}});
    NarrationFile edited;
    edited.header.formatVersion = 5;
    edited.narration.recording.Write("new", 3);
    EXPECT_TRUE(m_library.UpdateNarrationFile(edited, "e0"));
    EXPECT_EQ(ReadFile(Root() / "narration/e0.ven"), NarrationWriters::EncodeNarrationFile(edited));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(IndexOf("narration/e" + std::to_string(i) + ".ven"), i);
    EXPECT_FALSE(m_library.UpdateNarrationFile(edited, "missing"));
    EXPECT_FALSE(fs::exists(Root() / "narration/missing.ven"));
}
