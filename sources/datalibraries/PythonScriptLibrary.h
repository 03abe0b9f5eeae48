#pragma once
#include "common/VeApi.h"
#include "datalibraries/detail/ScriptCatalogue.h"

#include <string>
#include <vector>

// The Python scripts (".py" files) of the folder "pythonScripts" below the program-data
// root, in the order of "pythonScripts/PythonScriptRecords.bin". A script's file is found
// by its name: "pythonScripts/<name>.py". Names may repeat (AddScript appends); every
// operation acts on the first record of a name. Every change sets the dirty flag, which
// a viewer clears once it listed the scripts again.
class VE_API PythonScriptLibrary
{
public:
    PythonScriptLibrary();

    // Makes the folder when it is missing (the library then is empty); else reads the
    // record file, or lists the folder and writes one when there is none. A record file
    // that cannot be read leaves the library empty (the reason logged) and is kept.
    void ReloadLibrary();
    // Appends a record; no script file is made. False for a name or path that could
    // leave the folder.
    bool AddScript(const std::string& name, const std::string& path);
    // Deletes the script's file and its record.
    void RemoveScript(const std::string& name);
    void IncreasePosition(const std::string& name);
    void DecreasePosition(const std::string& name);
    std::vector<std::wstring> GetScriptNames() const;
    bool HasScript(const std::string& name) const;
    bool GetIsDirty() const { return m_catalogue.dirty; }
    void SetIsDirty(bool dirty) { m_catalogue.dirty = dirty; }

private:
    DataLibraries::ScriptCatalogue m_catalogue;
};
