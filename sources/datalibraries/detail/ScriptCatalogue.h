#pragma once
#include "common/Result.h"
#include "datalibraries/detail/LibraryFiles.h"

#include <filesystem>
#include <string>
#include <vector>

namespace DataLibraries
{
// One record of a script record file: the script's name (its key), the path it was
// stored with (relative to the program-data root, never read back) and, in the
// teleprompter's layout, a reserved text that is always written empty.
struct ScriptRecordFields
{
    std::string path;
    std::string name;
    std::string reserved;
};

// A record file's bytes: an int32 count, then per record its name, its path and, with
// `reserved`, the reserved text, each an int32 byte count and the bytes. Fails with a
// reason for a file cut short, a count that the bytes cannot hold, and a name or path
// that could leave the folder.
Ve::Result<std::vector<ScriptRecordFields>> ParseScriptRecords(const std::string& bytes,
                                                               bool reserved);
std::string WriteScriptRecords(const std::vector<ScriptRecordFields>& records, bool reserved);

// What the Python and the teleprompter script libraries share: a folder of script files
// below the program-data root whose record file fixes the names and their order, and the
// dirty flag that tells a viewer to list them again. The folder is scanned only while no
// record file exists. Where a name occurs twice, the first record is meant.
class ScriptCatalogue
{
public:
    // folder "scripts", extension ".txt", record file "scripts/ScriptRecords.bin".
    ScriptCatalogue(std::string folder, std::string extension, const std::string& recordFile,
                    bool reserved);

    void Reload();
    void Save();
    // +1 towards the end, -1 towards the front; false when nothing moved.
    bool Move(const std::string& name, int direction);
    // Deletes the script file and the record; false when no record has the name.
    bool Remove(const std::string& name);
    bool Has(const std::string& name) const;
    std::vector<std::wstring> Names() const;
    ScriptRecordFields* Find(const std::string& name);

    // The script file of a name, relative to the program-data root.
    std::filesystem::path ScriptFile(const std::string& name) const;
    const std::string& Folder() const { return m_folder; }

    std::vector<ScriptRecordFields> records;
    bool dirty = false;

private:
    std::string m_folder;
    std::string m_extension;
    bool m_reserved;
    LibraryFile m_file;
};
} // namespace DataLibraries
