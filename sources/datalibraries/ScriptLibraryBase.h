#pragma once
#include "common/VeApi.h"
#include "datalibraries/detail/ScriptCatalogue.h"

#include <string>
#include <vector>

// What the Python and the teleprompter script libraries share: the scripts of one folder
// below the program-data root in the order of its record file, found by name, and the
// dirty flag that every change sets and a viewer clears once it listed them again.
class VE_API ScriptLibraryBase
{
public:
    // Makes the folder when it is missing (the library then is empty); else reads the
    // record file, or lists the folder in name order and writes one when there is none. A
    // record file that cannot be read leaves the library empty (the reason logged) and is
    // kept.
    void ReloadLibrary();
    // Deletes the script's file and its record.
    void RemoveScript(const std::string& name);
    // One place towards the end or the front; nothing at that end already.
    void IncreasePosition(const std::string& name);
    void DecreasePosition(const std::string& name);
    std::vector<std::wstring> GetScriptNames() const;
    bool HasScript(const std::string& name) const;
    bool GetIsDirty() const { return m_catalogue.dirty; }
    void SetIsDirty(bool dirty) { m_catalogue.dirty = dirty; }

protected:
    ScriptLibraryBase(std::string folder, std::string extension, const std::string& recordFile,
                      bool reserved)
        : m_catalogue(std::move(folder), std::move(extension), recordFile, reserved)
    {
    }
    ~ScriptLibraryBase() = default;

    DataLibraries::ScriptCatalogue m_catalogue;
};
