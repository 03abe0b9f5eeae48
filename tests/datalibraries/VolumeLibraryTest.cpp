#include "datalibraries/VolumeLibrary.h"
#include "LibraryTestSupport.h"
#include "generated/support/CSharpCallback.h"

#include <iterator>
#include <json/json.h>
#include <string>
#include <vector>

namespace
{
using namespace LibraryTests;

Json::Value ParseJson(const std::string& text)
{
    Json::Value root;
    std::istringstream in(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) << errors;
    return root;
}

std::vector<std::string> Names(const VolumeLibrary& library)
{
    std::vector<std::string> names;
    for (const VolumeLibrary::LibraryEntry& entry : library.GetLibraryEntries())
        names.push_back(entry.name);
    return names;
}

VolumeLibrary::LibraryEntry Entry(const std::string& name, const std::string& folder,
                                  bool mandatory = false)
{
    VolumeLibrary::LibraryEntry entry;
    entry.name = name;
    entry.path = "/data/" + name + ".veg";
    entry.displayPath = folder;
    entry.mandatory = mandatory;
    return entry;
}

class RecordingCallback : public CSharpCallback
{
public:
    void PerformVoidCallbackStringArg(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class VolumeLibraryTest : public LibraryTest
{
protected:
    fs::path LibraryFile() const { return Root() / "VeltrinProjectsLibrary.json"; }
    Json::Value Saved() const { return ParseJson(ReadBytes(LibraryFile())); }
};

TEST_F(VolumeLibraryTest, FirstStartWritesAnEmptyLibraryOfTheCurrentVersion)
{
    VolumeLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(library.GetLibraryEntries().empty());
    const Json::Value saved = Saved();
    EXPECT_EQ(saved["Version"].asString(), "1.2");
    EXPECT_TRUE(saved.isMember("Projects") && saved["Projects"].isNull());
    EXPECT_TRUE(saved["Folders"].isArray() && saved["Folders"].empty());
    EXPECT_TRUE(saved["SyncedFolders"].isArray() && saved["SyncedFolders"].empty());
    EXPECT_FALSE(saved.isMember("Hashes"));
    EXPECT_EQ(library.GetFilePath(), LibraryFile().string());
}

TEST_F(VolumeLibraryTest, OlderFilesAreTakenOverAndConverted)
{
    const std::string oldest =
        R"({"Mouse": {"name": "Mouse", "path": "/p/Mouse.veg", "displayPath": "Library\\Brains",
                      "grade": 3}})";
    WriteBytes(Root() / "ProjectLibrary.json", oldest);
    VolumeLibrary library;
    library.ReloadLibrary();
    EXPECT_EQ(library.GetEntry("Mouse").displayPath, "Brains");
    EXPECT_EQ(library.GetEntry("Mouse").grade, 3);
    EXPECT_EQ(ReadBytes(Root() / "ProjectLibrary.json"), oldest);
    EXPECT_EQ(Saved()["Version"].asString(), "1.2");
    EXPECT_EQ(Saved()["Projects"]["Mouse"]["displayPath"].asString(), "Brains");

    // The folders of a 1.1 file lose the root "Library"; as 1.0 they stay as they are.
    struct Case
    {
        const char* version;
        std::vector<std::string> folders;
    };
    for (const Case& c : {Case{"1.1", {"A", "B"}}, Case{"1.0", {"Library", "Library\\A", "B"}}})
    {
        fs::remove(LibraryFile());
        fs::remove(Root() / "ProjectLibrary.json");
        WriteBytes(Root() / "VeltrinLibrary.json",
                   std::string(R"({"Version": ")") + c.version +
                       R"(", "Folders": ["Library", "Library\\A", "B"], "Projects": {"m":
                       {"name": "m", "displayPath": "Library\\A"}}})");
        VolumeLibrary older;
        older.ReloadLibrary();
        EXPECT_EQ(older.GetFolders(), c.folders) << c.version;
        EXPECT_EQ(older.GetEntry("m").displayPath,
                  std::string(c.version) == "1.1" ? "A" : "Library\\A");
    }
}

TEST_F(VolumeLibraryTest, AFileThatCannotBeReadIsKeptAndTheNextChangeWritesBesideIt)
{
    const char* const damaged[] = {
        R"({"Version": "1.2", "Projects": {"a": {"name": "a")",
        R"({"Version": "1.2", "Projects": [{"name": "a"}]})",
        R"({"Projects": {"a": {"name": "a", "grade": "good"}}})",
        R"({"Projects": {"a": {"name": "..", "path": "/x.veg"}}})",
        R"({"Projects": {"a": {"name": "../a", "path": "/x.veg"}}})",
        R"({"Projects": {"a": {"name": {"nested": 1}}}})",
        R"({"Projects": {"a": {"name": "a", "local": "yes"}}})",
        R"({"Folders": {"A": 1}})",
        R"({"Hashes": {"h": [1]}})",
        R"(["not", "an", "object"])",
    };
    const std::string deep = R"({"Projects": )" + std::string(100000, '[');
    std::vector<std::string> texts(std::begin(damaged), std::end(damaged));
    texts.push_back(deep);
    for (const std::string& text : texts)
    {
        fs::remove_all(Root());
        WriteBytes(LibraryFile(), text);
        m_log.Clear();
        VolumeLibrary library;
        library.ReloadLibrary();
        EXPECT_TRUE(library.GetLibraryEntries().empty()) << text;
        EXPECT_TRUE(m_log.Contains("Failed to parse volume library")) << text;
        EXPECT_EQ(ReadBytes(LibraryFile()), text);

        library.PutEntry(Entry("new", ""));
        EXPECT_EQ(ReadBytes(Root() / "VeltrinProjectsLibrary.json.damaged"), text);
        EXPECT_TRUE(Saved()["Projects"].isMember("new")) << text;
    }
}

TEST_F(VolumeLibraryTest, EntriesRoundTripWithTheirFieldsAndTypes)
{
    VolumeLibrary library;
    library.ReloadLibrary();
    VolumeLibrary::LibraryEntry entry = Entry("Brain", "Lab");
    entry.type = 1;
    entry.notes = "n";
    entry.voxelSize = "0.5 0.5 2";
    entry.grade = 4;
    entry.isSigned = 0;
    entry.local = false;
    entry.creationDate = "2024";
    entry.dataType = "16-Bit";
    library.PutEntry(entry, "h1");
    // The opener's placeholder type has no name in the file and reads back as dense.
    VolumeLibrary::LibraryEntry opened = Entry("Opened", "");
    opened.type = 2;
    library.PutEntry(opened);
    EXPECT_EQ(Saved()["Projects"]["Opened"]["type"].asString(), "");

    VolumeLibrary again;
    again.ReloadLibrary();
    const VolumeLibrary::LibraryEntry back = again.GetEntry("Brain");
    EXPECT_EQ(back.type, 1);
    EXPECT_EQ(back.path, entry.path);
    EXPECT_EQ(back.displayPath, "Lab");
    EXPECT_EQ(back.notes, "n");
    EXPECT_EQ(back.voxelSize, "0.5 0.5 2");
    EXPECT_EQ(back.grade, 4);
    EXPECT_EQ(back.isSigned, 0);
    EXPECT_FALSE(back.local);
    EXPECT_EQ(back.creationDate, "2024");
    EXPECT_EQ(back.dataType, "16-Bit");
    EXPECT_EQ(again.GetEntry("Opened").type, 0);
    EXPECT_EQ(again.GetProjectByHash("h1").name, "Brain");
    EXPECT_TRUE(again.HasProjectFile(entry.path));
    EXPECT_TRUE(again.GetEntryFromPath("/DATA/Brain.veg").name.empty());

    // Names that could leave a folder are refused; an empty one is ignored.
    for (const char* name : {"", "..", "a/b", "a\\b", "C:x", "bell\a"})
        library.PutEntry(Entry(name, ""));
    EXPECT_EQ(Names(library), (std::vector<std::string>{"Brain", "Opened"}));
    EXPECT_EQ(VolumeLibrary::LibraryEntry::GetTypeString(0), "dense");
    EXPECT_EQ(VolumeLibrary::LibraryEntry::GetTypeString(1), "sparse");
    EXPECT_EQ(VolumeLibrary::LibraryEntry::GetTypeString(2), "");
}

TEST_F(VolumeLibraryTest, HashesNameProjectsAndTheFirstGoesWithTheEntry)
{
    VolumeLibrary library;
    library.ReloadLibrary();
    library.PutEntry(Entry("Brain", ""), "A");
    library.PutEntry(Entry("Brain", ""), "B");
    EXPECT_EQ(library.GetHashByProject("Brain"), "A");
    EXPECT_EQ(library.GetProjectByHash("B").name, "Brain");
    library.DeleteEntry("Brain");
    EXPECT_FALSE(library.HasEntry("Brain"));
    EXPECT_EQ(library.GetHashByProject("Brain"), "B");
    EXPECT_TRUE(library.GetProjectByHash("B").name.empty());
    EXPECT_EQ(Saved()["Hashes"]["B"].asString(), "Brain");
    EXPECT_FALSE(Saved()["Hashes"].isMember("A"));
}

TEST_F(VolumeLibraryTest, FolderOperationsFollowTheFolderPrefix)
{
    struct Case
    {
        bool removeEntries;
        bool synced;
        std::vector<std::string> left;
    };
    for (const Case& c :
         {Case{true, false, {"AB", "mandatory", "top"}}, Case{true, true, {"AB", "top"}},
          Case{false, false, {"A", "AB", "AB2", "mandatory", "top"}}})
    {
        fs::remove_all(Root());
        VolumeLibrary library;
        library.ReloadLibrary();
        for (const char* folder : {"A", "A\\B", "AB"})
            library.AddFolder(folder, c.synced);
        library.PutEntry(Entry("A", "A"));
        library.PutEntry(Entry("AB2", "A\\B"));
        library.PutEntry(Entry("AB", "AB"));
        library.PutEntry(Entry("mandatory", "A", true));
        library.PutEntry(Entry("top", ""));
        library.DeleteFolder("A", c.removeEntries, c.synced);
        EXPECT_EQ(library.GetFolders(c.synced), std::vector<std::string>{"AB"});
        EXPECT_EQ(Names(library), c.left) << c.removeEntries << c.synced;
        if (c.removeEntries && !c.synced)
        {
            EXPECT_EQ(library.GetEntry("mandatory").displayPath, "");
        }
    }

    VolumeLibrary library;
    for (const char* folder : {"A", "A\\B", "C"})
        library.AddFolder(folder);
    library.AddFolder("A");
    EXPECT_EQ(library.GetFolders(), (std::vector<std::string>{"C", "A"}));

    fs::remove_all(Root());
    library.ReloadLibrary();
    for (const char* folder : {"A", "A\\B", "AB"})
        library.AddFolder(folder);
    library.PutEntry(Entry("inA", "A"));
    library.PutEntry(Entry("inAB", "A\\B"));
    library.PutEntry(Entry("inAB2", "AB"));
    library.UpdateFolder("A", "Z");
    EXPECT_EQ(library.GetFolders(), (std::vector<std::string>{"Z", "Z\\B", "AB"}));
    EXPECT_EQ(library.GetEntry("inA").displayPath, "Z");
    EXPECT_EQ(library.GetEntry("inAB").displayPath, "Z\\B");
    EXPECT_EQ(library.GetEntry("inAB2").displayPath, "AB");
    library.UpdateFolder("AB", "Z");
    EXPECT_EQ(library.GetFolders(), (std::vector<std::string>{"Z", "Z\\B", "AB"}));
    EXPECT_EQ(Saved()["Folders"][1].asString(), "Z\\B");

    const VolumeLibrary::LibraryEntry made = library.CreateEntryFromPath("/p/x.veg", "x", "Lab");
    EXPECT_EQ(made.displayPath, "Lab");
    EXPECT_FALSE(library.HasEntry("x"));
    EXPECT_EQ(library.GetFolders().back(), "Lab");
    library.CreateEntryFromPath("/p/y.veg", "y", "Synced", true);
    EXPECT_EQ(library.GetFolders(true), std::vector<std::string>{"Synced"});
}

TEST_F(VolumeLibraryTest, RenameMovesTheProjectWithItsFilesAndRefusesTakenNames)
{
    const fs::path projects = m_sandbox.Home() / "projects";
    const fs::path old = MakeProject(projects, "Old", {"exp2"});
    const fs::path dir = old.parent_path();
    for (const char* file : {"Old.vek", "Old.mib", "Old_exp2.vek", "Old_exp2.mib"})
        WriteBytes(dir / file, file);
    VolumeLibrary library;
    library.ReloadLibrary();
    library.PutEntry(Entry("Other", ""));
    VolumeLibrary::LibraryEntry entry = Entry("Old", "Lab");
    entry.path = old.string();
    entry.notes = "kept";
    entry.mandatory = true;
    library.PutEntry(entry, "hash");

    EXPECT_EQ(library.RenameEntry("Other", old.string()), "");
    EXPECT_EQ(library.RenameEntry("../x", old.string()), "");
    EXPECT_TRUE(fs::exists(old));

    const std::string renamed = library.RenameEntry("New", old.string());
    EXPECT_EQ(renamed, dir.string() + "/New.veg");
    for (const char* file :
         {"New.veg", "New.vem", "New.vek", "New.mib", "New_exp2.vek", "New_exp2.mib", "New_meta"})
        EXPECT_TRUE(fs::exists(dir / file)) << file;
    for (const char* file : {"Old.veg", "Old.vem", "Old.vek", "Old_exp2.vek", "Old_meta"})
        EXPECT_FALSE(fs::exists(dir / file)) << file;
    EXPECT_EQ(ReadBytes(dir / "New_exp2.vek"), "Old_exp2.vek");
    const VolumeLibrary::LibraryEntry moved = library.GetEntry("New");
    EXPECT_FALSE(library.HasEntry("Old"));
    EXPECT_EQ(moved.path, renamed);
    EXPECT_EQ(moved.notes, "kept");
    EXPECT_EQ(moved.displayPath, "Lab");
    EXPECT_FALSE(moved.mandatory);
    EXPECT_EQ(library.GetProjectByHash("hash").name, "New");
    // The renamed project opens with its store.
    ProjectIO::Project project = ProjectIO::OpenProject(renamed);
    EXPECT_NE(project.GetStatus(), ProjectIO::PS_CLOSED);
    EXPECT_EQ(project.GetDBAccessor().GetDirectories(),
              (std::vector<std::string>{"default", "exp2"}));
    project.Close();

    // A file of the new name in the folder refuses the rename.
    WriteBytes(dir / "Taken.vek", "another project's masks");
    EXPECT_EQ(library.RenameEntry("Taken", renamed), "");
    EXPECT_TRUE(library.HasEntry("New"));
    EXPECT_TRUE(fs::exists(dir / "New.veg"));
    EXPECT_EQ(library.RenameEntry("Any", "/no/such.veg"), "");

    // An Imaris file keeps its name and path; only the entry is renamed.
    const fs::path ims = projects / "cells.ims";
    WriteBytes(ims, "imaris");
    VolumeLibrary::LibraryEntry imaris = Entry("cells", "");
    imaris.path = ims.string();
    library.PutEntry(imaris);
    EXPECT_EQ(library.RenameEntry("Cells2", ims.string()), ims.string());
    EXPECT_EQ(library.GetEntry("Cells2").path, ims.string());
    EXPECT_TRUE(fs::exists(ims));
}

TEST_F(VolumeLibraryTest, LoadingDeterminesSignaturesAndMovesCitationsIntoTheirProjects)
{
    const fs::path project = MakeProject(m_sandbox.Home() / "projects", "Cited");
    const std::string missing = (m_sandbox.Home() / "gone/Gone.veg").string();
    WriteBytes(LibraryFile(),
               R"({"Version": "1.2", "Projects": {
                   "Cited": {"name": "Cited", "path": ")" +
                   project.string() + R"(", "signed": 2, "citation": "Cite me"},
                   "Gone": {"name": "Gone", "path": ")" +
                   missing + R"(", "signed": 2, "citation": "Keep me"},
                   "Unknown": {"name": "Unknown", "mandatory": true, "type": "Sparse"}}})");
    VolumeLibrary library;
    library.ReloadLibrary();
    EXPECT_EQ(library.GetEntry("Cited").isSigned, 0);
    EXPECT_EQ(library.GetEntry("Gone").isSigned, 0);
    EXPECT_EQ(library.GetEntry("Unknown").isSigned, 2);
    EXPECT_TRUE(library.GetEntry("Unknown").mandatory);
    EXPECT_TRUE(library.GetEntry("Unknown").local);
    EXPECT_EQ(library.GetEntry("Unknown").type, 0);
    // The citation is in the store and gone from the file; the one its project could not
    // take stays.
    EXPECT_FALSE(Saved()["Projects"]["Cited"].isMember("citation"));
    EXPECT_EQ(Saved()["Projects"]["Gone"]["citation"].asString(), "Keep me");
    ProjectIO::Project opened = ProjectIO::OpenProject(project);
    EXPECT_EQ(opened.GetCitation(), "Cite me");
}

TEST_F(VolumeLibraryTest, MandatoryProjectsJoinUnlessTheirNameIsTaken)
{
    const fs::path mandatory = Root() / "mandatory";
    VolumeLibrary library;
    library.ReloadLibrary();
    library.PutEntry(Entry("a", "Lab"));
    MakeProject(m_sandbox.Home() / "made", "a");
    MakeProject(m_sandbox.Home() / "made", "b");
    for (const char* name : {"a", "b"})
        fs::copy(m_sandbox.Home() / "made" / name, mandatory, fs::copy_options::recursive);
    library.ReloadLibrary();
    EXPECT_FALSE(library.GetEntry("a").mandatory);
    const VolumeLibrary::LibraryEntry b = library.GetEntry("b");
    EXPECT_TRUE(b.mandatory);
    EXPECT_EQ(b.isSigned, 1);
    EXPECT_EQ(b.grade, 0);
    EXPECT_EQ(b.path, mandatory.string() + "/b.veg");
    EXPECT_EQ(b.dataType, "8-Bit");
}

TEST_F(VolumeLibraryTest, ImportKeepsWhatTheUserWroteAndTheCallbackHearsRemoteProjects)
{
    const fs::path brain = MakeProject(m_sandbox.Home() / "p", "Brain");
    const fs::path other = MakeProject(m_sandbox.Home() / "q", "Brain");
    VolumeLibrary library;
    library.ReloadLibrary();
    EXPECT_TRUE(library.ImportProject(brain.string()));
    VolumeLibrary::LibraryEntry written = library.GetEntry("Brain");
    EXPECT_EQ(written.path, brain.string());
    EXPECT_EQ(written.displayPath, "");
    EXPECT_EQ(written.isSigned, 0);
    written.displayPath = "Lab";
    written.notes = "stained twice";
    written.grade = 5;
    library.PutEntry(written);
    // The same project again keeps its folder, notes and grade.
    EXPECT_TRUE(library.ImportProject(brain.string()));
    // Another project of that name is listed beside it.
    EXPECT_TRUE(library.ImportProject(other.string()));
    EXPECT_TRUE(library.ImportProject(other.string()));
    VolumeLibrary reloaded;
    reloaded.ReloadLibrary();
    for (VolumeLibrary* read : {&library, &reloaded})
    {
        const VolumeLibrary::LibraryEntry kept = read->GetEntry("Brain");
        EXPECT_EQ(kept.path, brain.string());
        EXPECT_EQ(kept.displayPath, "Lab");
        EXPECT_EQ(kept.notes, "stained twice");
        EXPECT_EQ(kept.grade, 5);
        EXPECT_EQ(read->GetEntry("Brain2").path, other.string());
        EXPECT_FALSE(read->HasEntry("Brain3"));
    }
    EXPECT_FALSE(library.ImportProject(std::string("/p/notes.txt")));

    RecordingCallback callback;
    library.TriggerRemoteProjectOpenedCallback("nobody listens");
    library.SetRemoteProjectOpenedCallback(&callback);
    library.TriggerRemoteProjectOpenedCallback("Brain");
    library.SetRemoteProjectOpenedCallback(nullptr);
    library.TriggerRemoteProjectOpenedCallback("gone");
    EXPECT_EQ(callback.texts, std::vector<std::string>{"Brain"});
}
} // namespace
