#include "datalibraries/PythonScriptLibrary.h"

#include "logging/Print.h"

PythonScriptLibrary::PythonScriptLibrary()
    : ScriptLibraryBase("pythonScripts", ".py", "pythonScripts/PythonScriptRecords.bin", false)
{
}

bool PythonScriptLibrary::AddScript(const std::string& name, const std::string& path)
{
    Ve::Status checked = DataLibraries::CheckName(name, "script name");
    if (checked)
        checked = DataLibraries::CheckStoredPath(path);
    if (!checked)
    {
        VE_LOG_ERROR("The Python script is not added: %s", checked.Reason().c_str());
        return false;
    }
    m_catalogue.records.push_back({path, name, std::string()});
    m_catalogue.Save();
    m_catalogue.dirty = true;
    return true;
}
