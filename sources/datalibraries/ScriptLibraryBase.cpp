#include "datalibraries/ScriptLibraryBase.h"

void ScriptLibraryBase::ReloadLibrary()
{
    m_catalogue.Reload();
}

void ScriptLibraryBase::RemoveScript(const std::string& name)
{
    m_catalogue.Remove(name);
}

void ScriptLibraryBase::IncreasePosition(const std::string& name)
{
    m_catalogue.Move(name, +1);
}

void ScriptLibraryBase::DecreasePosition(const std::string& name)
{
    m_catalogue.Move(name, -1);
}

std::vector<std::wstring> ScriptLibraryBase::GetScriptNames() const
{
    return m_catalogue.Names();
}

bool ScriptLibraryBase::HasScript(const std::string& name) const
{
    return m_catalogue.Has(name);
}
