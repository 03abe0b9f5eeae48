#include "datalibraries/ShaderSettingLibrary.h"

#include "datalibraries/detail/ShaderSettingRecords.h"

#include "logging/Print.h"
#include "projectfileio/DBAccessor.h"
#include "qeframework/qefilesystem/FileSystem.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
const char* const kShaderFolder = "shaderSettings";

std::string KeyOf(const std::string& experiment, const char* suffix)
{
    return experiment + "::" + suffix;
}
} // namespace

namespace DataLibraries
{
Ve::Result<std::vector<ShaderSettingRecord>> ParseShaderSettingRecords(const std::string& bytes)
{
    RecordReader reader(bytes.data(), bytes.size());
    size_t count = 0;
    // The least a record holds: version, two string counts, palette and render count.
    if (Ve::Status read = reader.Count(count, 20, "record count"); !read)
        return read;
    std::vector<ShaderSettingRecord> records(count);
    for (ShaderSettingRecord& record : records)
    {
        Ve::Status read = reader.UInt32(record.version, "a record version");
        if (read)
            read = reader.String(record.name, "a preset name");
        if (read)
            read = reader.String(record.activeRenderer, "an active renderer");
        if (read)
            read = reader.Int32(record.palette, "a palette");
        size_t pairs = 0;
        if (read)
            read = reader.Count(pairs, 8, "render count");
        if (read)
            record.renders.resize(pairs);
        for (auto& [key, value] : record.renders)
        {
            if (read)
                read = reader.String(key, "a render key");
            if (read)
                read = reader.String(value, "a render value");
        }
        if (read && record.version > 1)
        {
            size_t colours = 0;
            read = reader.Count(colours, 4, "colour count");
            if (read)
                record.colorSwitch.resize(colours);
            for (int32_t& colour : record.colorSwitch)
                if (read)
                    read = reader.Int32(colour, "a colour switch entry");
        }
        if (!read)
            return read;
    }
    return records;
}

std::string WriteShaderSettingRecords(const std::vector<ShaderSettingRecord>& records)
{
    RecordWriter writer;
    writer.Int32(static_cast<int32_t>(records.size()));
    for (const ShaderSettingRecord& record : records)
    {
        writer.UInt32(record.version);
        writer.String(record.name);
        writer.String(record.activeRenderer);
        writer.Int32(record.palette);
        writer.Int32(static_cast<int32_t>(record.renders.size()));
        for (const auto& [key, value] : record.renders)
        {
            writer.String(key);
            writer.String(value);
        }
        if (record.version > 1)
        {
            writer.Int32(static_cast<int32_t>(record.colorSwitch.size()));
            for (const int32_t colour : record.colorSwitch)
                writer.Int32(colour);
        }
    }
    return writer.Bytes();
}
} // namespace DataLibraries

ShaderSettingLibrary::ShaderSettingLibrary() : m_file("shaderSettings/ShaderSettingRecords.bin") {}

void ShaderSettingLibrary::ReloadLibrary()
{
    m_records.clear();
    if (!Qe::FileSystem::IsDirectory(kShaderFolder, Qe::Location::ProgramData))
    {
        std::error_code error;
        fs::create_directories(
            Qe::FileSystem::GetAbsolutePath(kShaderFolder, Qe::Location::ProgramData), error);
        if (error)
            VE_LOG_ERROR("The shader-setting folder cannot be made: %s", error.message().c_str());
        return;
    }
    if (!m_file.Exists())
        return;
    Ve::Result<std::vector<ShaderSettingRecord>> loaded =
        m_file.Load(DataLibraries::ParseShaderSettingRecords);
    if (!loaded)
    {
        // Kept as it is: the next change moves it aside before writing.
        VE_LOG_WARNING("The shader settings cannot be read, the library is empty: %s",
                       loaded.Reason().c_str());
        return;
    }
    m_records = std::move(*loaded);
}

void ShaderSettingLibrary::Save()
{
    if (Ve::Status written = m_file.Write(DataLibraries::WriteShaderSettingRecords(m_records));
        !written)
        VE_LOG_ERROR("The shader settings could not be saved: %s", written.Reason().c_str());
}

ShaderSettingRecord* ShaderSettingLibrary::Find(const std::string& name)
{
    return DataLibraries::FirstNamed(m_records, name);
}

bool ShaderSettingLibrary::AddShaderSetting(const std::string& name, ProjectIO::Project project)
{
    const ProjectIO::DBAccessor store = project.GetDBAccessor();
    const std::string& experiment = store.GetExperiment();
    ShaderSettingRecord record;
    record.name = name;
    record.activeRenderer =
        store.GetValue<std::string>(KeyOf(experiment, "activeRenderer"), std::string());
    std::string palette;
    if (store.GetRaw(KeyOf(experiment, "palette"), palette) && palette.size() >= 4)
        std::memcpy(&record.palette, palette.data(), 4);
    record.renders = store.GetDirectoryValues<std::string>(KeyOf(experiment, "renders::"));
    record.colorSwitch =
        store.GetValue<std::vector<int32_t>>(KeyOf(experiment, "colorSwitch::"), {});
    m_records.push_back(std::move(record));
    Save();
    return true;
}

void ShaderSettingLibrary::LoadShaderSetting(const std::string& name, ProjectIO::Project project)
{
    const ShaderSettingRecord* record = Find(name);
    if (!record)
        return;
    ProjectIO::DBAccessor store = project.GetDBAccessor();
    const std::string experiment = store.GetExperiment();
    store.SetValue<std::string>(KeyOf(experiment, "activeRenderer"), record->activeRenderer);
    std::string palette(4, '\0');
    std::memcpy(palette.data(), &record->palette, 4);
    store.PutRaw(KeyOf(experiment, "palette"), palette);
    for (const auto& [key, value] : record->renders)
    {
        // The render path after the source's experiment lands under the target's. The cut
        // is at the separator that ends the experiment, so an experiment whose name holds
        // the word "renders" keeps the whole render path.
        const size_t separator = key.find("::renders::");
        const size_t at = separator == std::string::npos ? std::string::npos : separator + 2;
        if (at == std::string::npos)
        {
            VE_LOG_WARNING("The shader setting %s holds the key %s, which names no render; "
                           "it is left out.",
                           name.c_str(), key.c_str());
            continue;
        }
        store.SetValue<std::string>(experiment + "::" + key.substr(at), value);
    }
    if (record->version > 1)
        store.SetValue<std::vector<int32_t>>(KeyOf(experiment, "colorSwitch::"),
                                             record->colorSwitch);
}

void ShaderSettingLibrary::RemoveShaderSetting(const std::string& name)
{
    if (DataLibraries::EraseFirstNamed(m_records, name))
        Save();
}

void ShaderSettingLibrary::Move(const std::string& name, int direction)
{
    if (!DataLibraries::SwapWithNeighbour(m_records, name, direction))
        return;
    Save();
    ReloadLibrary();
}

void ShaderSettingLibrary::IncreasePosition(const std::string& name)
{
    Move(name, +1);
}

void ShaderSettingLibrary::DecreasePosition(const std::string& name)
{
    Move(name, -1);
}

std::vector<std::string> ShaderSettingLibrary::GetShaderSettingNames() const
{
    std::vector<std::string> names;
    names.reserve(m_records.size());
    for (const ShaderSettingRecord& record : m_records)
        names.push_back(record.name);
    return names;
}

bool ShaderSettingLibrary::HasShaderSetting(const std::string& name) const
{
    return std::any_of(m_records.begin(), m_records.end(),
                       [&](const ShaderSettingRecord& record) { return record.name == name; });
}
