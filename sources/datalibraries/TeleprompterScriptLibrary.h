#pragma once
#include "common/VeApi.h"
#include "datalibraries/ScriptLibraryBase.h"

#include <string>

// The teleprompter scripts (".txt" files) of the folder "scripts" below the program-data
// root, in the order of "scripts/ScriptRecords.bin", and their texts: each script file
// holds its text as an int32 byte count and the bytes. Names are unique: creating or
// renaming onto a name that a record has is refused. The teleprompter panel polls the
// dirty flag, lists the scripts again when it is set and clears it.
class VE_API TeleprompterScriptLibrary : public ScriptLibraryBase
{
public:
    TeleprompterScriptLibrary();

    // Writes the script's file and adds its record; false, and nothing written, when a
    // record has the name or the name could leave the folder.
    bool CreateScript(const std::string& name, const char* text);
    // The script's text. A file that does not begin with its own byte count (one made by
    // hand) is read as plain text; a missing file gives "" with the reason logged.
    std::string GetScript(const std::string& name) const;
    // Renames the record and the file; refused when another record has the new name or
    // its file exists.
    void RenameScript(const std::string& oldName, const std::string& newName);
    // Rewrites the text of a script that has a record.
    void ReplaceScriptText(const std::string& name, const char* text);

private:
    bool WriteScriptFile(const std::string& name, const char* text);
};
