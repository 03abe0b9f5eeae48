#include "datalibraries/detail/ScriptCatalogue.h"

#include "logging/Print.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utf8.h>

namespace fs = std::filesystem;

namespace DataLibraries
{
Ve::Result<std::vector<ScriptRecordFields>> ParseScriptRecords(const std::string& bytes,
                                                               bool reserved)
{
    RecordReader reader(bytes.data(), bytes.size());
    size_t count = 0;
    // Each record holds at least the byte counts of its strings.
    if (Ve::Status read = reader.Count(count, reserved ? 12 : 8, "record count"); !read)
        return read;
    std::vector<ScriptRecordFields> records(count);
    for (ScriptRecordFields& record : records)
    {
        Ve::Status read = reader.String(record.name, "a script name");
        if (read)
            read = reader.String(record.path, "a script path");
        if (read && reserved)
            read = reader.String(record.reserved, "a reserved text");
        if (read)
            read = CheckName(record.name, "script name");
        if (read)
            read = CheckStoredPath(record.path);
        if (!read)
            return read;
    }
    return records;
}

std::string WriteScriptRecords(const std::vector<ScriptRecordFields>& records, bool reserved)
{
    RecordWriter writer;
    writer.Int32(static_cast<int32_t>(records.size()));
    for (const ScriptRecordFields& record : records)
    {
        writer.String(record.name);
        writer.String(record.path);
        if (reserved)
            writer.String(record.reserved);
    }
    return writer.Bytes();
}

ScriptCatalogue::ScriptCatalogue(std::string folder, std::string extension,
                                 const std::string& recordFile, bool reserved)
    : m_folder(std::move(folder)), m_extension(std::move(extension)), m_reserved(reserved),
      m_file(recordFile)
{
}

fs::path ScriptCatalogue::ScriptFile(const std::string& name) const
{
    return fs::path(m_folder) / fs::path(name + m_extension);
}

void ScriptCatalogue::Reload()
{
    records.clear();
    if (!Qe::FileSystem::IsDirectory(m_folder, Qe::Location::ProgramData))
    {
        std::error_code error;
        fs::create_directories(Qe::FileSystem::GetAbsolutePath(m_folder, Qe::Location::ProgramData),
                               error);
        if (error)
            VE_LOG_ERROR("The script folder %s cannot be made: %s", m_folder.c_str(),
                         error.message().c_str());
        return;
    }
    if (m_file.Exists())
    {
        Ve::Result<std::vector<ScriptRecordFields>> loaded = m_file.Load(
            [this](const std::string& bytes) { return ParseScriptRecords(bytes, m_reserved); });
        if (!loaded)
        {
            // Kept as it is: the next change moves it aside before writing.
            VE_LOG_WARNING("The script records %s cannot be read, the library is empty: %s",
                           m_file.Relative().string().c_str(), loaded.Reason().c_str());
            return;
        }
        records = std::move(*loaded);
    }
    else
    {
        // In name order, the same on every file system.
        std::vector<std::string> files;
        const fs::path folder =
            Qe::FileSystem::GetAbsolutePath(m_folder, Qe::Location::ProgramData);
        Qe::FileSystem::GetFileList((folder / ("*" + m_extension)).string(), files);
        std::sort(files.begin(), files.end());
        for (const std::string& file : files)
        {
            const std::string stem = fs::path(file).stem().string();
            if (Ve::Status named = CheckName(stem, "script name"); !named)
            {
                VE_LOG_WARNING("A script is left out: %s", named.Reason().c_str());
                continue;
            }
            records.push_back({m_folder + "/" + stem, stem, std::string()});
        }
        Save();
    }
    dirty = true;
}

void ScriptCatalogue::Save()
{
    if (Ve::Status written = m_file.Write(WriteScriptRecords(records, m_reserved)); !written)
        VE_LOG_ERROR("The script records could not be saved: %s", written.Reason().c_str());
}

ScriptRecordFields* ScriptCatalogue::Find(const std::string& name)
{
    return FirstNamed(records, name);
}

bool ScriptCatalogue::Has(const std::string& name) const
{
    return std::any_of(records.begin(), records.end(),
                       [&](const ScriptRecordFields& record) { return record.name == name; });
}

std::vector<std::wstring> ScriptCatalogue::Names() const
{
    std::vector<std::wstring> names;
    names.reserve(records.size());
    for (const ScriptRecordFields& record : records)
    {
        // Bytes that are no UTF-8 show as the replacement character, never as an error.
        std::string valid;
        utf8::replace_invalid(record.name.begin(), record.name.end(), std::back_inserter(valid));
        std::wstring wide;
        utf8::utf8to32(valid.begin(), valid.end(), std::back_inserter(wide));
        names.push_back(std::move(wide));
    }
    return names;
}

bool ScriptCatalogue::Move(const std::string& name, int direction)
{
    if (!SwapWithNeighbour(records, name, direction))
        return false;
    Save();
    dirty = true;
    Reload();
    return true;
}

bool ScriptCatalogue::Remove(const std::string& name)
{
    if (!Find(name))
        return false;
    std::error_code error;
    fs::remove(Qe::FileSystem::GetAbsolutePath(ScriptFile(name), Qe::Location::ProgramData), error);
    EraseFirstNamed(records, name);
    dirty = true;
    Save();
    return true;
}
} // namespace DataLibraries
