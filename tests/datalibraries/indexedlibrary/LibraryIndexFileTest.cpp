#include "datalibraries/indexedlibrary/LibraryIndexFile.h"
#include "datalibraries/indexedlibrary/LibraryTestSupport.h"

#include <gtest/gtest.h>

using namespace LibraryTest;

TEST(LibraryIndexFile, OnlyPathsInsideTheTopFolderAreTaken)
{
    struct Case
    {
        const char* text;
        const char* confined; // null: refused
    };
    const Case cases[] = {
        {"supplemental/a.png", "supplemental/a.png"},
        {"supplemental\\Lecture\\a.png", "supplemental/Lecture/a.png"},
        {"supplemental/Lecture/", "supplemental/Lecture"},
        {"supplemental", "supplemental"},
        {"supplemental/../x.png", nullptr},
        {"supplemental/./x.png", nullptr},
        {"supplemental//x.png", nullptr},
        {"/supplemental/x.png", nullptr},
        {"C:\\supplemental\\x.png", nullptr},
        {"supplemental/c:x.png", nullptr},
        {"supplemental/a\nb.png", nullptr},
        {"narration/a.ven", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        const auto confined = LibraryIndexFile::ConfinedPath(c.text, "supplemental");
        if (c.confined)
        {
            ASSERT_TRUE(confined) << c.text;
            EXPECT_EQ(confined->generic_string(), c.confined);
        }
        else
            EXPECT_FALSE(confined) << c.text;
    }
}

TEST(LibraryIndexFile, NamesFromUserTextCannotLeadAnywhere)
{
    EXPECT_EQ(LibraryIndexFile::SafeName("Tour"), "Tour");
    EXPECT_EQ(LibraryIndexFile::SafeName("../a\\b:c\td"), ".._a_b_c_d");
    EXPECT_EQ(LibraryIndexFile::SafeName(".."), "__");
    EXPECT_EQ(LibraryIndexFile::SafeName(""), "_");
}

TEST(LibraryIndexFile, EntriesOfTheWrongTypeAreSkippedAndNonListsRefused)
{
    const auto entries = LibraryIndexFile::ParseEntries(
        R"([{"index": 2, "path": "a"}, {"index": 1.5, "path": "b"}, {"path": ["c"]}, 7,
            {"path": "d"}, {"index": 3}])",
        "test");
    ASSERT_TRUE(entries);
    EXPECT_EQ(*entries, (LibraryIndexFile::Entries{{"a", 2}, {"d", 0}, {"", 3}}));
    for (const char* text : {"{}", "null", "[]"})
    {
        const auto none = LibraryIndexFile::ParseEntries(text, "test");
        ASSERT_TRUE(none) << text;
        EXPECT_TRUE(none->empty());
    }
    for (const char* text : {"{\"a\": 1}", "\"text\"", "[{", "12"})
        EXPECT_FALSE(LibraryIndexFile::ParseEntries(text, "test")) << text;
    // Nested deeper than the reader goes (a catalogue, a slide show's indices): refused
    // with the reader's reason, never thrown.
    for (const std::string& text :
         {std::string(100000, '['), "[{\"index\": " + std::string(3000, '[')})
    {
        const auto deep = LibraryIndexFile::ParseEntries(text, "test");
        ASSERT_FALSE(deep);
        EXPECT_NE(deep.Reason().find("stackLimit"), std::string::npos) << deep.Reason();
    }
}

TEST(LibraryIndexFile, SavedFilesAreReplacedWholeAndReadBack)
{
    ScopedHome home;
    const LibraryIndexFile::IndexMap indices{{"supplemental/a.png", 1}, {"supplemental/B", 0}};
    ASSERT_TRUE(LibraryIndexFile::Save("lib.json", indices));
    const auto back = LibraryIndexFile::Load("lib.json", "supplemental");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, indices);
    ASSERT_TRUE(LibraryIndexFile::Save("lib.json", {}));
    EXPECT_EQ(ReadFile(home.Root() / "lib.json"), "null\n");
    // Only the file itself is left in the root.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home.Root()))
        ++entries;
    EXPECT_EQ(entries, 1u);
}
