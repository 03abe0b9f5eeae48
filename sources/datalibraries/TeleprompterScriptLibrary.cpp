#include "datalibraries/TeleprompterScriptLibrary.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

TeleprompterScriptLibrary::TeleprompterScriptLibrary()
    : ScriptLibraryBase("scripts", ".txt", "scripts/ScriptRecords.bin", true)
{
}

bool TeleprompterScriptLibrary::WriteScriptFile(const std::string& name, const char* text)
{
    DataLibraries::RecordWriter writer;
    writer.String(text ? std::string_view(text) : std::string_view());
    DataLibraries::LibraryFile file(m_catalogue.ScriptFile(name));
    if (Ve::Status written = file.Write(writer.Bytes()); !written)
    {
        VE_LOG_ERROR("The teleprompter script %s could not be written: %s", name.c_str(),
                     written.Reason().c_str());
        return false;
    }
    return true;
}

bool TeleprompterScriptLibrary::CreateScript(const std::string& name, const char* text)
{
    if (Ve::Status named = DataLibraries::CheckName(name, "script name"); !named)
    {
        VE_LOG_ERROR("The teleprompter script is not created: %s", named.Reason().c_str());
        return false;
    }
    // Checked before writing, so that an existing script keeps its text.
    if (m_catalogue.Has(name))
        return false;
    if (!WriteScriptFile(name, text))
        return false;
    m_catalogue.records.push_back({m_catalogue.ScriptFile(name).string(), name, std::string()});
    m_catalogue.Save();
    m_catalogue.dirty = true;
    return true;
}

std::string TeleprompterScriptLibrary::GetScript(const std::string& name) const
{
    if (Ve::Status named = DataLibraries::CheckName(name, "script name"); !named)
    {
        VE_LOG_ERROR("The teleprompter script is not read: %s", named.Reason().c_str());
        return std::string();
    }
    const DataLibraries::LibraryFile file(m_catalogue.ScriptFile(name));
    const Ve::Result<std::string> bytes = file.Read();
    if (!bytes)
    {
        VE_LOG_WARNING("The teleprompter script %s cannot be read: %s", name.c_str(),
                       bytes.Reason().c_str());
        return std::string();
    }
    // A file written here begins with the byte count of the rest.
    int32_t length = -1;
    if (bytes->size() >= sizeof length)
        std::memcpy(&length, bytes->data(), sizeof length);
    if (length >= 0 && size_t(length) == bytes->size() - sizeof length)
        return bytes->substr(sizeof length);
    return *bytes;
}

void TeleprompterScriptLibrary::RenameScript(const std::string& oldName, const std::string& newName)
{
    DataLibraries::ScriptRecordFields* record = m_catalogue.Find(oldName);
    if (!record || oldName == newName)
        return;
    Ve::Status checked = DataLibraries::CheckName(newName, "script name");
    const fs::path from =
        Qe::FileSystem::GetAbsolutePath(m_catalogue.ScriptFile(oldName), Qe::Location::ProgramData);
    const fs::path to =
        Qe::FileSystem::GetAbsolutePath(m_catalogue.ScriptFile(newName), Qe::Location::ProgramData);
    std::error_code error;
    if (checked && m_catalogue.Has(newName))
        checked = Ve::Status::Error("another script is named " + newName);
    if (checked && fs::exists(to, error))
        checked = Ve::Status::Error("the file " + to.string() + " exists");
    if (!checked)
    {
        VE_LOG_ERROR("The teleprompter script %s is not renamed: %s", oldName.c_str(),
                     checked.Reason().c_str());
        return;
    }
    record->name = newName;
    fs::rename(from, to, error);
    m_catalogue.dirty = true;
    m_catalogue.Save();
}

void TeleprompterScriptLibrary::ReplaceScriptText(const std::string& name, const char* text)
{
    if (!m_catalogue.Has(name))
        return;
    WriteScriptFile(name, text);
    m_catalogue.dirty = true;
    m_catalogue.Save();
}
