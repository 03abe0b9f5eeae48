#include "aboutjsonparser/AboutJSONParser.h"
#include "support/ProjectPaths.h"

#include "qeframework/qefilesystem/FileSystem.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
// One resource folder for the whole process (search paths cannot be removed), removed
// when the process ends; each test puts its own licenses.json there, or none.
const fs::path& ResourceFolder()
{
    static const VeTest::TempDir dir;
    static const bool added = (Qe::FileSystem::AddResourcesSearchPath(dir.Path()), true);
    (void)added;
    return dir.Path();
}

void PutLicenses(const std::string& text)
{
    std::ofstream(ResourceFolder() / "licenses.json", std::ios::binary) << text;
}

void RemoveLicenses()
{
    fs::remove(ResourceFolder() / "licenses.json");
}

using Entry = AboutJSONParser::AboutLicenseEntry;

bool Same(const Entry& a, const Entry& b)
{
    return a.name == b.name && a.license == b.license && a.website == b.website;
}
} // namespace

TEST(AboutJSONParser, MissingFileWarnsOnceAndLeavesTheListEmpty)
{
    RemoveLicenses();
    VeTest::LogCapture log;
    AboutJSONParser parser;
    parser.ParseAboutInfo();
    EXPECT_TRUE(parser.GetLicenseList().empty());
    EXPECT_TRUE(Same(parser.GetLicenseEntry("zlib"), Entry{}));
    const std::vector<std::string> calls = log.Calls();
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[0] + calls[1] + calls[2], "I: Reading Licenses JSON file: licenses.json\n");
    EXPECT_EQ(calls[3] + calls[4] + calls[5], "W: Missing About JSON file: licenses.json\n");
    EXPECT_EQ(calls[6].rfind("File:", 0), 0u);
}

TEST(AboutJSONParser, ReadsTheEntriesInFileOrder)
{
    PutLicenses(R"({
        "version": "3", "revisionDate": "2026-01-01",
        // comments are allowed and dropped
        "VeltrinLibs": [
            {"name": "zlib", "license": "zlib License", "website": "https://zlib.net"},
            {"name": "NoSite", "license": "MIT"},
            {"name": "zlib", "license": "second", "website": "x"},
            "not an object",
            {"name": 42, "license": true, "website": ["no"]}
        ]})");
    AboutJSONParser parser;
    parser.ParseAboutInfo();
    const std::vector<Entry> list = parser.GetLicenseList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(Same(list[0], {"zlib", "zlib License", "https://zlib.net"}));
    EXPECT_TRUE(Same(list[1], {"NoSite", "MIT", ""}));
    EXPECT_TRUE(Same(list[3], {"42", "true", ""}));
    EXPECT_TRUE(Same(parser.GetLicenseEntry("zlib"), list[0])); // the first of two
    EXPECT_TRUE(Same(parser.GetLicenseEntry("ZLIB"), Entry{}));

    // Parsing again starts from an empty list.
    PutLicenses(R"({"VeltrinLibs": {"b": {"name": "B"}, "a": {"name": "A"}}})");
    parser.ParseAboutInfo();
    ASSERT_EQ(parser.GetLicenseList().size(), 2u);
    EXPECT_EQ(parser.GetLicenseEntry("B").name, "B");
}

TEST(AboutJSONParser, MalformedOrOddlyShapedFilesGiveNoEntries)
{
    AboutJSONParser parser;
    {
        PutLicenses(R"({"VeltrinLibs": [ {"name": "cut off" )");
        VeTest::LogCapture log;
        parser.ParseAboutInfo();
        EXPECT_TRUE(parser.GetLicenseList().empty());
        EXPECT_TRUE(log.Contains("W: Failed to parse licenses.json: * Line 1, Column"));
        EXPECT_TRUE(log.Contains("File:"));
    }
    for (const char* text : {"[1, 2, 3]", "\"text\"", "{}", R"({"VeltrinLibs": 5})", ""})
    {
        PutLicenses(text);
        parser.ParseAboutInfo();
        EXPECT_TRUE(parser.GetLicenseList().empty()) << text;
    }
}

TEST(AboutJSONParser, TheShippedListNamesEveryLibraryFully)
{
    std::ifstream shipped(fs::path(VE_PROJECT_DIR) / "data/licenses.json", std::ios::binary);
    ASSERT_TRUE(shipped);
    PutLicenses(
        std::string((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>()));
    AboutJSONParser parser;
    parser.ParseAboutInfo();
    const std::vector<Entry> list = parser.GetLicenseList();
    EXPECT_GE(list.size(), 5u);
    for (const Entry& entry : list)
    {
        EXPECT_FALSE(entry.name.empty());
        EXPECT_FALSE(entry.license.empty()) << entry.name;
        EXPECT_EQ(entry.website.rfind("https://", 0), 0u) << entry.name;
    }
    for (const char* linked : {"zlib", "LZ4", "xxHash", "JsonCpp"})
        EXPECT_EQ(parser.GetLicenseEntry(linked).name, linked);
}
