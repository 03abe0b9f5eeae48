#include "LibraryTestSupport.h"
#include "datalibraries/PythonScriptLibrary.h"
#include "datalibraries/TeleprompterScriptLibrary.h"

#include <cstring>

namespace
{
using namespace LibraryTests;

// The record bytes a reader of the format expects: count, then name, path (and reserved).
std::string Records(const std::vector<std::pair<std::string, std::string>>& records, bool reserved)
{
    auto add = [](std::string& out, int32_t value)
    { out.append(reinterpret_cast<const char*>(&value), 4); };
    std::string out;
    add(out, int32_t(records.size()));
    for (const auto& [name, path] : records)
    {
        add(out, int32_t(name.size()));
        out += name;
        add(out, int32_t(path.size()));
        out += path;
        if (reserved)
            add(out, 0);
    }
    return out;
}

std::vector<std::wstring> Wide(std::initializer_list<const wchar_t*> names)
{
    return std::vector<std::wstring>(names.begin(), names.end());
}

using ScriptLibrariesTest = LibraryTest;

TEST_F(ScriptLibrariesTest, AFirstStartListsTheFolderAndWritesTheRecords)
{
    const fs::path scripts = Root() / "scripts";
    TeleprompterScriptLibrary library;
    // No folder: it is made, and the library is empty without a record file.
    library.ReloadLibrary();
    EXPECT_TRUE(fs::is_directory(scripts));
    EXPECT_FALSE(fs::exists(scripts / "ScriptRecords.bin"));
    EXPECT_FALSE(library.GetIsDirty());

    WriteBytes(scripts / "b.txt", "two");
    WriteBytes(scripts / "a.txt", "one");
    library.ReloadLibrary();
    EXPECT_EQ(library.GetScriptNames(), Wide({L"a", L"b"}));
    EXPECT_TRUE(library.GetIsDirty());
    EXPECT_EQ(ReadBytes(scripts / "ScriptRecords.bin"),
              Records({{"a", "scripts/a"}, {"b", "scripts/b"}}, true));
    // Hand-made files are read as plain text.
    EXPECT_EQ(library.GetScript("a"), "one");

    // The record file decides from now on: a new file in the folder is not listed.
    WriteBytes(scripts / "c.txt", "three");
    library.ReloadLibrary();
    EXPECT_FALSE(library.HasScript("c"));
    fs::remove(scripts / "ScriptRecords.bin");
    library.ReloadLibrary();
    EXPECT_TRUE(library.HasScript("c"));

    PythonScriptLibrary python;
    WriteBytes(Root() / "pythonScripts/run.py", "print(1)");
    python.ReloadLibrary();
    EXPECT_EQ(python.GetScriptNames(), Wide({L"run"}));
    EXPECT_EQ(ReadBytes(Root() / "pythonScripts/PythonScriptRecords.bin"),
              Records({{"run", "pythonScripts/run"}}, false));
    python.RemoveScript("run");
    EXPECT_FALSE(fs::exists(Root() / "pythonScripts/run.py"));
    // An empty library is four zero bytes.
    EXPECT_EQ(ReadBytes(Root() / "pythonScripts/PythonScriptRecords.bin"), std::string(4, '\0'));
}

TEST_F(ScriptLibrariesTest, TeleprompterScriptsAreCreatedRenamedAndRewrittenWithoutLoss)
{
    TeleprompterScriptLibrary library;
    library.ReloadLibrary();
    library.ReloadLibrary();
    library.SetIsDirty(false);
    EXPECT_TRUE(library.CreateScript("Intro", "Hello"));
    EXPECT_TRUE(library.GetIsDirty());
    std::string stored(4, '\0');
    const int32_t five = 5;
    std::memcpy(stored.data(), &five, 4);
    EXPECT_EQ(ReadBytes(Root() / "scripts/Intro.txt"), stored + "Hello");
    EXPECT_EQ(library.GetScript("Intro"), "Hello");

    // A second script of the name is refused before anything is written.
    EXPECT_FALSE(library.CreateScript("Intro", "Other"));
    EXPECT_EQ(library.GetScript("Intro"), "Hello");
    for (const char* name : {"..", "../x", "a/b", "C:x", "tab\t"})
        EXPECT_FALSE(library.CreateScript(name, "x")) << name;

    EXPECT_TRUE(library.CreateScript("Outro", "Bye"));
    library.RenameScript("Outro", "Intro");
    EXPECT_EQ(library.GetScriptNames(), Wide({L"Intro", L"Outro"}));
    EXPECT_EQ(library.GetScript("Intro"), "Hello");
    library.RenameScript("Outro", "End");
    EXPECT_EQ(library.GetScriptNames(), Wide({L"Intro", L"End"}));
    EXPECT_EQ(library.GetScript("End"), "Bye");
    EXPECT_FALSE(fs::exists(Root() / "scripts/Outro.txt"));
    // The record keeps the path it was stored with.
    EXPECT_EQ(ReadBytes(Root() / "scripts/ScriptRecords.bin"),
              Records({{"Intro", "scripts/Intro.txt"}, {"End", "scripts/Outro.txt"}}, true));

    library.ReplaceScriptText("End", "Goodbye");
    EXPECT_EQ(library.GetScript("End"), "Goodbye");
    library.ReplaceScriptText("None", "ignored");
    EXPECT_FALSE(fs::exists(Root() / "scripts/None.txt"));
    EXPECT_EQ(library.GetScript("None"), "");

    // Moves at the ends change nothing, and leave the flag as it was.
    library.SetIsDirty(false);
    library.DecreasePosition("Intro");
    library.IncreasePosition("End");
    EXPECT_FALSE(library.GetIsDirty());
    library.IncreasePosition("Intro");
    EXPECT_EQ(library.GetScriptNames(), Wide({L"End", L"Intro"}));
    EXPECT_TRUE(library.GetIsDirty());
    TeleprompterScriptLibrary reread;
    reread.ReloadLibrary();
    EXPECT_EQ(reread.GetScriptNames(), Wide({L"End", L"Intro"}));
}

TEST_F(ScriptLibrariesTest, PythonScriptsMayRepeatAndActOnTheFirst)
{
    PythonScriptLibrary library;
    library.ReloadLibrary();
    library.ReloadLibrary();
    EXPECT_TRUE(library.AddScript("run", "pythonScripts/run"));
    EXPECT_TRUE(library.AddScript("other", "pythonScripts/other"));
    EXPECT_TRUE(library.AddScript("run", "pythonScripts/run2"));
    EXPECT_FALSE(library.AddScript("bad/name", "pythonScripts/x"));
    EXPECT_FALSE(library.AddScript("x", "../outside"));
    EXPECT_EQ(library.GetScriptNames(), Wide({L"run", L"other", L"run"}));
    library.IncreasePosition("run");
    EXPECT_EQ(ReadBytes(Root() / "pythonScripts/PythonScriptRecords.bin"),
              Records({{"other", "pythonScripts/other"},
                       {"run", "pythonScripts/run"},
                       {"run", "pythonScripts/run2"}},
                      false));
    library.RemoveScript("run");
    EXPECT_TRUE(library.HasScript("run"));
    library.RemoveScript("run");
    EXPECT_FALSE(library.HasScript("run"));
}

TEST_F(ScriptLibrariesTest, DamagedRecordFilesAreKeptAndTheLibraryOpensEmpty)
{
    const std::string good = Records({{"a", "scripts/a"}}, true);
    auto withCount = [&](int32_t count)
    {
        std::string bytes = good;
        std::memcpy(bytes.data(), &count, 4);
        return bytes;
    };
    const std::string damaged[] = {
        good.substr(0, good.size() - 2),
        withCount(-1),
        withCount(0x7fffffff),
        std::string("\x01\0\0\0", 4),
        Records({{"..", "scripts/a"}}, true),
        Records({{"a", "../../etc/passwd"}}, true),
    };
    for (const std::string& bytes : damaged)
    {
        fs::remove_all(Root());
        WriteBytes(Root() / "scripts/ScriptRecords.bin", bytes);
        m_log.Clear();
        TeleprompterScriptLibrary library;
        library.ReloadLibrary();
        EXPECT_TRUE(library.GetScriptNames().empty());
        EXPECT_TRUE(m_log.Contains("cannot be read"));
        EXPECT_EQ(ReadBytes(Root() / "scripts/ScriptRecords.bin"), bytes);
        EXPECT_TRUE(library.CreateScript("new", "text"));
        EXPECT_EQ(ReadBytes(Root() / "scripts/ScriptRecords.bin.damaged"), bytes);
        EXPECT_EQ(library.GetScriptNames(), Wide({L"new"}));
    }
}
} // namespace
