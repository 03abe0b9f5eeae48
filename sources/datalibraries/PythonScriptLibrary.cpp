#include "datalibraries/PythonScriptLibrary.h"

#include "logging/Print.h"

PythonScriptLibrary::PythonScriptLibrary()
    : m_catalogue("pythonScripts", ".py", "pythonScripts/PythonScriptRecords.bin", false)
{
}

void PythonScriptLibrary::ReloadLibrary()
{
    m_catalogue.Reload();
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

void PythonScriptLibrary::RemoveScript(const std::string& name)
{
    m_catalogue.Remove(name);
}

void PythonScriptLibrary::IncreasePosition(const std::string& name)
{
    m_catalogue.Move(name, +1);
}

void PythonScriptLibrary::DecreasePosition(const std::string& name)
{
    m_catalogue.Move(name, -1);
}

std::vector<std::wstring> PythonScriptLibrary::GetScriptNames() const
{
    return m_catalogue.Names();
}

bool PythonScriptLibrary::HasScript(const std::string& name) const
{
    return m_catalogue.Has(name);
}
