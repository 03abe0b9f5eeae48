#include "datalibraries/detail/VolumeLibraryDocument.h"

#include <gtest/gtest.h>
#include <json/json.h>

namespace
{
using Entries = std::map<std::string, VolumeLibrary::LibraryEntry>;

// The same library as JsonCpp's styled writer writes it from a document tree.
std::string StyledWriterText(const Entries& entries,
                             const std::map<std::string, std::string>& hashes,
                             const std::vector<std::string>& folders,
                             const std::vector<std::string>& synced,
                             const std::map<std::string, std::string>& citations)
{
    Json::Value root(Json::objectValue);
    root["Projects"] = Json::Value(Json::nullValue);
    root["Version"] = "1.2";
    for (const auto& [hash, name] : hashes)
        root["Hashes"][hash] = name;
    root["Folders"] = Json::Value(Json::arrayValue);
    for (const std::string& folder : folders)
        root["Folders"].append(folder);
    root["SyncedFolders"] = Json::Value(Json::arrayValue);
    for (const std::string& folder : synced)
        root["SyncedFolders"].append(folder);
    for (const auto& [key, entry] : entries)
    {
        Json::Value& project = root["Projects"][key];
        project["name"] = key;
        project["path"] = entry.path;
        project["displayPath"] = entry.displayPath;
        project["type"] = VolumeLibrary::LibraryEntry::GetTypeString(entry.type);
        project["voxelSize"] = entry.voxelSize;
        project["grade"] = entry.grade;
        project["thumbnail"] = entry.thumbnail;
        project["notes"] = entry.notes;
        project["signed"] = entry.isSigned;
        project["mandatory"] = entry.mandatory;
        project["local"] = entry.local;
        project["creationDate"] = entry.creationDate;
        project["dataType"] = entry.dataType;
        if (citations.count(key))
            project["citation"] = citations.at(key);
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
    return writer.write(root);
#pragma GCC diagnostic pop
}

TEST(StyledJsonText, TheLibraryIsWrittenAsTheStyledWriterWritesIt)
{
    const std::string texts[] = {
        "plain",
        "quote \" backslash \\ slash / tab \t line \n cr \r bs \b ff \f",
        std::string("nul \0 bell \a del \x7f", 18),
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
        "",
    };
    Entries entries;
    int i = 0;
    for (const std::string& text : texts)
    {
        VolumeLibrary::LibraryEntry entry;
        entry.name = "p" + std::to_string(i);
        entry.path = text;
        entry.notes = text;
        entry.displayPath = "Lab\\" + text;
        entry.type = i % 3;
        entry.grade = i * 1000 - 3000;
        entry.isSigned = i % 3;
        entry.local = i % 2 == 0;
        entry.mandatory = i % 2 == 1;
        entries[entry.name] = entry;
        ++i;
    }
    entries["\xc3\xa9l\xc3\xa9ment"] = VolumeLibrary::LibraryEntry();
    const std::map<std::string, std::string> hashes = {{"a1", "p0"}, {"\xe2\x82\xac", "p3"}};
    const std::map<std::string, std::string> citations = {{"p1", "cite \"me\""}};
    const std::vector<std::vector<std::string>> lists = {
        {},
        {"A"},
        {"A", "A\\B", "\xc3\xa9"},
        std::vector<std::string>(24, "x"),
        std::vector<std::string>(25, "x"),
        // One line is 4 + 2 + quoted lengths: 73 and 74 characters.
        {std::string(32, 'a'), std::string(33, 'b')},
        {std::string(32, 'a'), std::string(34, 'b')},
    };
    for (const auto& folders : lists)
    {
        for (const bool withEntries : {true, false})
        {
            const Entries used = withEntries ? entries : Entries();
            const auto usedHashes = withEntries ? hashes : std::map<std::string, std::string>();
            EXPECT_EQ(
                DataLibraries::WriteVolumeLibrary(used, usedHashes, folders, folders, citations),
                StyledWriterText(used, usedHashes, folders, folders, citations))
                << folders.size() << " folders";
        }
    }
}
TEST(StyledJsonText, BytesThatAreNoUtf8ComeBackFromASaveAsTheyWere)
{
    // Stray and cut sequences, a lead byte before a plain letter, overlong, surrogate and
    // too large code points, beside well-formed text.
    const std::string texts[] = {
        "bad \xff \x80 cut \xe2\x82",
        "Lib\xd4"
        "ary",
        "\xc0\x80 \xed\xa0\x80 \xf4\x90\x80\x80",
        "\xf8\x88\x80\x80\x80 \xc3\xa9 \xc3",
    };
    for (const std::string& text : texts)
    {
        Entries entries;
        VolumeLibrary::LibraryEntry& entry = entries["p"];
        entry.name = "p";
        entry.notes = text;
        const std::vector<std::string> folders = {text};
        const std::string saved =
            DataLibraries::WriteVolumeLibrary(entries, {{text, "p"}}, folders, {}, {});
        const auto back = DataLibraries::ParseVolumeLibrary(
            saved, DataLibraries::VolumeLibraryGeneration::Current);
        ASSERT_TRUE(back) << back.Reason();
        EXPECT_EQ(back->entries.at("p").notes, text);
        EXPECT_EQ(back->folders, folders);
        EXPECT_EQ(back->hashes.count(text), 1u);
    }
}
} // namespace
